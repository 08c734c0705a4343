/*
 * Lets the user choose between the database file beside the program and a database on a server,
 * and check the server login before accepting. setServer fills the fields and the radio choice
 * from stored settings, and server() reads them back, giving an empty ServerDatabase for the local
 * file. choiceChanged enables the server fields only while the server is chosen.
 * serverFieldsUsable gates both OK and Test. btnTestClick runs the connection check on a QThread
 * held in test_ and reports through say into LabOutcome once that thread finishes.
 */
#include "app/database_form.h"

#include "session/database_settings.h"
#include "store/schema.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

namespace nx::app {

// Builds a nine-row grid: the title, the two radio buttons, three labelled fields, Test with its
// outcome, the next-start note and the OK/Cancel row. Column 1 stretches so the edits and the
// outcome take the spare width.
TFormDatabase::TFormDatabase(QWidget* parent) : FramedDialog(QSize(680, 400), brownColour, parent)
{
    setObjectName(QStringLiteral("FormDatabase"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 14, 20, 14);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);

    LabTitle = new QLabel(this);
    LabTitle->setFont(tahomaFont(19, true));
    grid->addWidget(LabTitle, 0, 0, 1, 2);
    rbOwnFile = new QRadioButton(this);
    rbOwnFile->setObjectName(QStringLiteral("rbOwnFile"));
    rbServer = new QRadioButton(this);
    rbServer->setObjectName(QStringLiteral("rbServer"));
    for (QRadioButton* radio : {rbOwnFile, rbServer})
        radio->setFont(tahomaFont(16));
    // The group makes the two radio buttons exclusive, so a switch in either direction toggles
    // rbOwnFile.
    auto* choice = new QButtonGroup(this);
    choice->addButton(rbOwnFile);
    choice->addButton(rbServer);
    grid->addWidget(rbOwnFile, 1, 0, 1, 2);
    grid->addWidget(rbServer, 2, 0, 1, 2);

    // Puts a label and its edit on one row, the label in column 0 and the edit in the stretching
    // column 1; setBuddy ties the label to its edit.
    const auto field = [&](QLabel*& label, QLineEdit*& edit, const char* name, int row) {
        label = new QLabel(this);
        label->setFont(tahomaFont(16));
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setFont(tahomaFont(16));
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    };
    field(LabLocation, edLocation, "edLocation", 3);
    field(LabUser, edUser, "edUser", 4);
    field(LabPassword, edPassword, "edPassword", 5);
    edPassword->setEchoMode(QLineEdit::Password);
    edLocation->setPlaceholderText(QStringLiteral("labserver:/var/lib/firebird/data/nivex.fdb"));

    btnTest = new QPushButton(this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnTest->setAutoDefault(true);
    btnTest->setMinimumSize(120, 36);
    LabOutcome = new QLabel(this);
    LabOutcome->setObjectName(QStringLiteral("LabOutcome"));
    LabOutcome->setFont(tahomaFont(15));
    LabOutcome->setWordWrap(true);
    LabOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(btnTest, 6, 0, Qt::AlignTop);
    grid->addWidget(LabOutcome, 6, 1);
    // Row 6 takes any spare height, so a long wrapped outcome has room without pushing the rows
    // above it.
    grid->setRowStretch(6, 1);

    LabNextStart = new QLabel(this);
    LabNextStart->setObjectName(QStringLiteral("LabNextStart"));
    LabNextStart->setFont(tahomaFont(15));
    LabNextStart->setWordWrap(true);
    grid->addWidget(LabNextStart, 7, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(true);
    BitBtn1->setDefault(true);
    BitBtn1->setMinimumSize(160, 40);
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(true);
    BitBtn2->setMinimumSize(160, 40);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 8, 0, 1, 2);

    // Only rbOwnFile's toggled is connected: in the exclusive group it fires on every change of
    // choice.
    connect(rbOwnFile, &QRadioButton::toggled, this, &TFormDatabase::choiceChanged);
    connect(btnTest, &QPushButton::clicked, this, &TFormDatabase::btnTestClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormDatabase::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // rbOwnFile starts unchecked, so checking it here emits toggled and choiceChanged disables the
    // server fields from the start.
    rbOwnFile->setChecked(true);
    retranslateUi();
}

TFormDatabase::~TFormDatabase()
{
    // The test's outcome has nowhere to go now; its connection is closed in its thread.
    if (test_)
        test_->wait();
}

// An empty location stands for the local file. choiceChanged is called directly because setChecked
// emits toggled only when the state actually changes. Any earlier outcome text is cleared.
void TFormDatabase::setServer(const store::ServerDatabase& server)
{
    edLocation->setText(server.location);
    edUser->setText(server.user);
    edPassword->setText(server.password);
    (server.location.isEmpty() ? rbOwnFile : rbServer)->setChecked(true);
    choiceChanged();
    say(QString());
}

// The local file is returned as an empty ServerDatabase, the same form setServer reads as the own
// file. Location and user are trimmed; the password is kept exactly as typed.
store::ServerDatabase TFormDatabase::server() const
{
    if (rbOwnFile->isChecked())
        return {};
    return {edLocation->text().trimmed(), edUser->text().trimmed(), edPassword->text()};
}

// The location, user and password fields and the Test button are usable only while the server is
// chosen.
void TFormDatabase::choiceChanged()
{
    const bool onServer = rbServer->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{LabLocation, edLocation, LabUser, edUser, LabPassword,
                                                      edPassword, btnTest})
        w->setEnabled(onServer);
}

// Checks the location's form first and then that a user is given. On the first failure it says
// why, focuses that field and returns false. An empty password passes.
bool TFormDatabase::serverFieldsUsable()
{
    if (!store::isServerLocation(edLocation->text().trimmed())) {
        say(tr("Write the database as server:path or server/port:path, or server:alias"));
        edLocation->setFocus();
        return false;
    }
    if (edUser->text().trimmed().isEmpty()) {
        say(tr("A user of the server is needed"));
        edUser->setFocus();
        return false;
    }
    return true;
}

// The own-file choice needs no checks; with a server chosen, the dialog stays open until its
// fields pass.
void TFormDatabase::accept()
{
    if (rbServer->isChecked() && !serverFieldsUsable())
        return;
    FramedDialog::accept();
}

void TFormDatabase::btnTestClick()
{
    // A second click while a test runs does nothing, because test_ is still set.
    if (test_ || !serverFieldsUsable())
        return;
    say(tr("Connecting..."));
    btnTest->setEnabled(false);
    // The settings are copied into the thread's lambda, so the thread reads no widget. check is
    // shared between the thread, which fills it, and the finished handler, which reads it.
    const store::ServerDatabase server = this->server();
    auto check = std::make_shared<session::ServerCheck>();
    test_.reset(QThread::create([server, check] { *check = session::checkServerDatabase(server); }));
    // finished is emitted in the test thread but handled in this object's thread. There the thread
    // is joined and released, and the now-empty test_ lets a new test start.
    connect(test_.get(), &QThread::finished, this, [this, check] {
        test_->wait();
        test_.reset();
        // Test is re-enabled only if the server is still the choice, since the user may have
        // switched during the test.
        btnTest->setEnabled(rbServer->isChecked());
        // Four outcomes: not reached (with the server's error), schema version 0 (an empty
        // database), a version below store::kSchemaVersion, or up to date.
        if (!check->reached)
            say(tr("Cannot connect: %1").arg(check->error));
        else if (check->schemaVersion == 0)
            say(tr("Connected. The database is empty: \"nivexctl db create\" makes its tables"));
        else if (check->schemaVersion < store::kSchemaVersion)
            say(tr("Connected. The database is brought up to date when the program opens it"));
        else
            say(tr("Connected. The database is ready"));
        // tested is emitted only after the outcome text is shown.
        emit tested();
    });
    test_->start();
}

void TFormDatabase::say(const QString& text) { LabOutcome->setText(text); }

// Sets every translated text; the location placeholder is not among them.
void TFormDatabase::retranslateUi()
{
    LabTitle->setText(tr("Database"));
    rbOwnFile->setText(tr("The database file beside the program"));
    rbServer->setText(tr("A database on a Firebird server, shared with other PCs"));
    LabLocation->setText(tr("Server and database:"));
    LabUser->setText(tr("User:"));
    LabPassword->setText(tr("Password:"));
    btnTest->setText(tr("Test"));
    LabNextStart->setText(tr("The program opens the chosen database at its next start."));
    BitBtn1->setText(tr("OK"));
    BitBtn2->setText(tr("Cancel"));
    edLocation->setToolTip(
        tr("The server's name or address, its port after a / if not the usual one, then : and "
           "the database's path or alias on the server"));
    btnTest->setToolTip(tr("Try to log in to the database now"));
    BitBtn1->setToolTip(tr("Store the choice"));
    BitBtn2->setToolTip(tr("Keep the database as it was"));
}

}  // namespace nx::app
