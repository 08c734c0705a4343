// The main window's database choice and Refresh, against real copies of the program folder.

#include "app/database_form.h"
#include "app/dialogs.h"
#include "app/error_handler.h"
#include "app/main_form.h"
#include "app/measurement_views.h"
#include "lang/language_manager.h"
#include "program_folder.h"
#include "session/database_settings.h"
#include "store/database.h"
#include "support/find_child.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace nx::app;
using nx::test::child;

namespace {

// Group and others may neither read nor write it.
bool ownerOnly(const QString& file)
{
    // Zero-initialised so nothing stale is read, and stat must succeed for true. The mask 077
    // keeps the group and others permission bits: a 0600 file gives 0 and passes, a 0644 file
    // gives 044 and fails.
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 && (info.st_mode & 077) == 0;
}

// Runs `answer` on the modal window as soon as it is open.
void whenModalOpens(std::function<void(QWidget*)> answer)
{
    // A zero-delay single shot runs only when an event loop next turns, which is the loop of the
    // modal window the caller opens right after; so this is called before the trigger, never after
    // it. The lambda owns the moved answer.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        // Null here means the trigger opened no modal window, so there is nothing to answer.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // Inside the lambda QFAIL records the failure and leaves the lambda, not the test
            // function.
            QFAIL("no modal window opened");
            return;
        }
        answer(modal);
        // A dialog still open after the answer, for instance because a check in it failed and
        // returned early, is rejected so its loop ends and the code that triggered it can go on.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
            dialog->reject();
    });
}

// The three dialogs are declared before the window, so they are built first and destroyed after
// the window that uses them.
struct Window {
    // Each Window is one start of the program on the given folder; a second Window on the same
    // folder is the next start.
    explicit Window(const ProgramFolder& folder) : window(std::make_unique<TMainUniNXFormCF>(folder.path()))
    {
        // The dialogs live as members here; the window only gets their addresses.
        window->setForms({&editName, &pytForm, &infoForm});
        window->show();
        // qFatal stops the whole run: nothing after this can work without a shown window.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the main window did not show");
    }
    QAction* action(const char* name) const { return child<QAction>(window.get(), name); }

    TFormEditName editName;
    TPytForm pytForm;
    TInfoForm infoForm;
    std::unique_ptr<TMainUniNXFormCF> window;
};

}  // namespace

// Exercises the database choice on the main window, the server test of the database form, the
// form's layout in each language and Refresh after another connection's changes.
class DatabaseWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, so each one starts with no recorded errors.
    void init() { errors_.clear(); }
    void serverChoiceIsStoredForTheUserAloneAndUsedAtTheNextStart();
    void testSaysWhyAServerCannotBeReached();
    void dialogTextsFitInEveryLanguage();
    void refreshShowsWhatOthersChangedAndStaysOnTheRows();

private:
    // The texts reported through the error presenter, in order; tests count and read them.
    QStringList errors_;
    // The lambda appends each reported text to errors_, so an error shows up as an entry here.
    ScopedErrorPresenter recorder_{[this](const QString& text) { errors_ << text; }};
};

// Three starts on one folder: the first picks a server and saves it, the second finds the server
// silent and switches back to the own file, the third opens the own file with no error.
void DatabaseWindowTest::serverChoiceIsStoredForTheUserAloneAndUsedAtTheNextStart()
{
    ProgramFolder folder;
    // A server location whose server does not answer, used both as the choice typed in and as the
    // value expected back from the settings file.
    const QString nowhere = QStringLiteral("127.0.0.1/1:/srv/nivex/lab.fdb");
    {
        Window w(folder);
        // On a new folder the own database opens and the database label is empty.
        QVERIFY(w.window->database());
        QCOMPARE(child<QLabel>(w.window.get(), "LabDatabase")->text(), QString());
        // Reached from the top band's context menu.
        QWidget* band = child<QWidget>(w.window.get(), "Panel1");
        QCOMPARE(band->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(band->actions().contains(w.action("actDatabase")));
        QVERIFY(band->actions().contains(w.action("actRefresh")));

        // Set inside the dialog callback and read only after trigger returns, when the modal loop
        // has ended.
        bool refusedFirst = false;
        whenModalOpens([&](QWidget* modal) {
            auto* form = qobject_cast<TFormDatabase*>(modal);
            QVERIFY(form);
            // The own file is the default choice, and the location field stays disabled until the
            // server choice is taken.
            QVERIFY(form->ownFileChoice()->isChecked());
            QVERIFY(!form->locationEdit()->isEnabled());
            form->serverChoice()->click();
            QVERIFY(form->locationEdit()->isEnabled());
            // Not a server database: said, and the window stays.
            form->locationEdit()->setText(QStringLiteral("/srv/nivex/lab.fdb"));
            // A location without a host part is refused: the form stays visible and its outcome
            // text starts with Write, which refusedFirst records.
            form->okButton()->click();
            refusedFirst =
                form->isVisible() && form->outcomeLabel()->text().startsWith(QStringLiteral("Write"));
            form->locationEdit()->setText(nowhere);
            form->userEdit()->setText(QStringLiteral("LAB"));
            form->passwordEdit()->setText(QStringLiteral("secret pass"));
            // The password field masks what is typed.
            QCOMPARE(form->passwordEdit()->echoMode(), QLineEdit::Password);
            form->okButton()->click();
        });
        // The callback queued above runs inside this trigger's modal loop.
        w.action("actDatabase")->trigger();
        QVERIFY(refusedFirst);
        // The choice is read back straight from the settings file, not from the window.
        const nx::store::ServerDatabase stored =
            nx::session::DatabaseSettingsFile(folder.settingsFile()).load();
        QCOMPARE(stored.location, nowhere);
        QCOMPARE(stored.user, QStringLiteral("LAB"));
        QCOMPARE(stored.password, QStringLiteral("secret pass"));
        // The file holding the password must be readable and writable by its owner only.
        QVERIFY(ownerOnly(folder.settingsFile()));
        QVERIFY(child<QLabel>(w.window.get(), "LabStatus")->text().contains(QStringLiteral("next start")));
        // This run goes on in the database it opened.
        QVERIFY(w.window->database() && !w.window->database()->onServer());
        // Closing writes the window's own settings into the same file, which the checks after this
        // block rely on.
        w.window->close();
    }
    // The window's own settings were written over the file: it stays the user's alone.
    QVERIFY(ownerOnly(folder.settingsFile()));
    QSettings file(folder.settingsFile(), QSettings::IniFormat);
    // Both the window's Width entry and the stored location are present, so the window's write
    // kept the database choice.
    QVERIFY(file.contains(QStringLiteral("MainUniNXFormCF/Width")));
    QCOMPARE(file.value(QStringLiteral("Database/Location")).toString(), nowhere);

    {
        // The next start goes to the server, which does not answer: said, and the window
        // stays usable without data; the choice can be changed back.
        Window w(folder);
        // The silent server gives exactly one error at start, beginning with the location it could
        // not open; the password must not appear in it.
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_.first().startsWith(QStringLiteral("Cannot open the database \"%1\".").arg(nowhere)),
                 qPrintable(errors_.first()));
        QVERIFY(!errors_.first().contains(QStringLiteral("secret pass")));
        QVERIFY(!w.window->database());
        // Refresh tries again, and says so again.
        QTest::keyClick(w.window.get(), Qt::Key_F5);
        QCOMPARE(errors_.size(), 2);
        // The form reopens on the stored server choice; taking the own file and OK drops the
        // server.
        whenModalOpens([](QWidget* modal) {
            auto* form = qobject_cast<TFormDatabase*>(modal);
            QVERIFY(form && form->serverChoice()->isChecked());
            QCOMPARE(form->locationEdit()->text(), QStringLiteral("127.0.0.1/1:/srv/nivex/lab.fdb"));
            form->ownFileChoice()->click();
            form->okButton()->click();
        });
        w.action("actDatabase")->trigger();
        w.window->close();
    }
    QCOMPARE(nx::session::DatabaseSettingsFile(folder.settingsFile()).load().location, QString());
    // The two errors of the second start are cleared so the third start is judged alone.
    errors_.clear();
    Window again(folder);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
    QVERIFY(again.window->database() && !again.window->database()->onServer());
}

void DatabaseWindowTest::testSaysWhyAServerCannotBeReached()
{
    TFormDatabase form;
    form.setServer(
        {QStringLiteral("127.0.0.1/1:/srv/nivex/lab.fdb"), QStringLiteral("LAB"), QStringLiteral("pw")});
    form.show();
    // The spy counts tested signals and lets the test wait, since the outcome comes later than the
    // click.
    QSignalSpy tested(&form, &TFormDatabase::tested);
    form.testButton()->click();
    // Right after the click the form shows Connecting... and disables its button until the outcome
    // is known.
    QCOMPARE(form.outcomeLabel()->text(), QStringLiteral("Connecting..."));
    QVERIFY(!form.testButton()->isEnabled());
    // Waits up to 30 seconds for the signal; the outcome then names the failed open.
    QVERIFY(tested.wait(30000));
    QVERIFY2(
        form.outcomeLabel()->text().startsWith(QStringLiteral("Cannot connect: Cannot open the database")),
        qPrintable(form.outcomeLabel()->text()));
    QVERIFY(form.testButton()->isEnabled());
    // Without a user there is nothing to test.
    form.userEdit()->clear();
    // With the user cleared, the click asks for a user and emits no tested signal, so the count
    // stays at one.
    form.testButton()->click();
    QCOMPARE(form.outcomeLabel()->text(), QStringLiteral("A user of the server is needed"));
    QCOMPARE(tested.count(), 1);
}

// Shows the database form over the main window in each language and checks that no button or label
// is cut.
void DatabaseWindowTest::dialogTextsFitInEveryLanguage()
{
    ProgramFolder folder;
    Window w(folder);
    TFormDatabase form(w.window.get());
    form.setServer(
        {QStringLiteral("labserver/3051:/var/lib/firebird/data/nivex.fdb"), QStringLiteral("LAB"), {}});
    form.show();
    for (const nx::lang::LanguageEntry& entry : w.window->languages().entries()) {
        QVERIFY(w.window->languages().switchToCode(entry.code));
        // The longest of the outcomes it may show.
        form.outcomeLabel()->setText(
            form.tr("Connected. The database is brought up to date when the program opens it"));
        // Lets the layouts take the new texts before sizes are measured.
        QCoreApplication::processEvents();
        QStringList cut;
        for (const QAbstractButton* button : form.findChildren<QAbstractButton*>())
            if (button->width() < button->sizeHint().width())
                cut << button->text();
        for (const QLabel* label : form.findChildren<QLabel*>()) {
            // A wrapping label fits when its height covers what heightForWidth needs at its
            // present width; any other label needs its full size hint width.
            const bool fits = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                                : label->width() >= label->sizeHint().width();
            if (!fits)
                cut << label->text();
        }
        QVERIFY2(cut.isEmpty(),
                 qPrintable(entry.name + QStringLiteral(": ") + cut.join(QStringLiteral(" | "))));
    }
}

// Another connection changes the data; F5 shows the change while keeping the current sample and
// result.
void DatabaseWindowTest::refreshShowsWhatOthersChangedAndStaysOnTheRows()
{
    ProgramFolder folder;
    SampleData::fill(folder.path());
    Window w(folder);
    MeasurementViews& views = *w.window->views();
    // The third sample, with two results, and its second result.
    views.setCurrentObjectRow(2);
    views.setCurrentResultRow(1);
    // The sample and result are kept by key, since rows can move after a reload.
    const int idob = views.currentObjectId();
    const int idwyn = views.results().key(1);

    // Another program's connection stores a sample and a result and deletes one.
    {
        // A second Database on the same folder stands for another program; it is closed at the end
        // of the block, before the refresh.
        nx::store::Database other;
        other.open(folder.path());
        other.updateObiekt({1, 1, {}, QStringLiteral("Arabica"), {}, 5});
        other.wynikiUi({idob, SampleData::day(28), 12.5f, 22.0f, 999, 0, 0, {}});
        // Reloads the moisture objects in this connection, then deletes its first row.
        other.objects().reload(nx::store::kMoistureDevice);
        other.objects().deleteRow(0);
    }
    // One sample added and one deleted leave three rows both before and after F5, so the current
    // id and the results are what show the refresh.
    QCOMPARE(views.objects().rowCount(), 3);
    QTest::keyClick(w.window.get(), Qt::Key_F5);
    QCOMPARE(views.objects().rowCount(), 3);
    QCOMPARE(views.currentObjectId(), idob);
    // The third sample had two results; the one added makes three.
    QCOMPARE(views.results().rowCount(), 3);
    QCOMPARE(views.results().key(views.currentResultRow()), idwyn);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join('\n')));
}

QTEST_MAIN(DatabaseWindowTest)
#include "database_window_test.moc"
