#pragma once

#include "app/framed_dialog.h"
#include "store/database.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QThread;

namespace nx::app {

// "Database": which database the program works in, the file beside it or a database on
// a Firebird server that several PCs share, with the user and password to log in with.
// "Test" tries the server without closing the window. The choice takes effect at the
// next start; the caller stores it.
class TFormDatabase final : public FramedDialog {
    Q_OBJECT
public:
    explicit TFormDatabase(QWidget* parent = nullptr);
    ~TFormDatabase() override;

    // The setting shown; an empty location chooses the program's own file.
    void setServer(const store::ServerDatabase& server);
    // The setting chosen; an empty location for the program's own file.
    store::ServerDatabase server() const;

    QRadioButton* ownFileChoice() const { return rbOwnFile; }
    QRadioButton* serverChoice() const { return rbServer; }
    QLineEdit* locationEdit() const { return edLocation; }
    QLineEdit* userEdit() const { return edUser; }
    QLineEdit* passwordEdit() const { return edPassword; }
    QPushButton* testButton() const { return btnTest; }
    // What the last test or refusal said.
    QLabel* outcomeLabel() const { return LabOutcome; }
    QPushButton* okButton() const { return BitBtn1; }
    QPushButton* cancelButton() const { return BitBtn2; }

public slots:
    // OK: a server choice is taken only with a location of the right form and a user.
    void accept() override;

signals:
    // A test has ended and its outcome is shown.
    void tested();

protected:
    void retranslateUi() override;

private:
    void choiceChanged();
    void btnTestClick();
    // Whether the server fields can be taken; says why not when they cannot.
    bool serverFieldsUsable();
    void say(const QString& text);

    QLabel* LabTitle;
    QRadioButton* rbOwnFile;
    QRadioButton* rbServer;
    QLabel* LabLocation;
    QLineEdit* edLocation;
    QLabel* LabUser;
    QLineEdit* edUser;
    QLabel* LabPassword;
    QLineEdit* edPassword;
    QPushButton* btnTest;
    QLabel* LabOutcome;
    QLabel* LabNextStart;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    // The test runs here: a server that does not answer keeps the client waiting.
    std::unique_ptr<QThread> test_;
};

}  // namespace nx::app
