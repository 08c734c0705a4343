#pragma once

#include "app/download_session.h"
#include "app/framed_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace nx::app {

// The download's progress: one line of text, a bar and "Cancel", centred over its parent
// (the main window), never modal. It shows what the download session tells it.
class TProgresForm final : public FramedDialog, public DownloadView {
    Q_OBJECT
public:
    explicit TProgresForm(QWidget* parent);
    ~TProgresForm() override;

    void openProgress() override;
    void showText(meter::ProgressText text) override;
    void setBar(int position) override;
    void setBusy(bool busy) override;
    void closeProgress() override;

    QPushButton* cancelButton() const { return ButtonCancel; }

signals:
    // "Cancel" or Escape: the download is to end at its next chance.
    void cancelRequested();

public slots:
    // Escape asks to cancel; the window closes when the download has ended.
    void reject() override;

protected:
    void retranslateUi() override;

private:
    void showOnly(QLabel* label);

    // The texts, each a label of its own at the same place.
    QLabel* LabSearch = nullptr;
    QLabel* LabNodevice = nullptr;
    QLabel* LabImport = nullptr;
    QLabel* LabError = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* ButtonCancel = nullptr;
    bool busy_ = false;
};

}  // namespace nx::app
