// The contact dialog offscreen: what it shows for a language number, what each link hands
// to the desktop, and its opening from the main window's "Contact us".

#include "app/contact_form.h"
#include "app/dialogs.h"
#include "app/error_handler.h"
#include "app/main_form.h"
#include "lang/lang_flags_combo.h"
#include "lang/language_codes.h"
#include "lang/language_manager.h"
#include "program_folder.h"
#include "support/find_child.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace nx::app;
using nx::test::child;

namespace {

// Index i is the object name of the logo for language number i, in the order contactLogo returns.
constexpr const char* logoNames[6] = {"imgEN", "imgPL", "imgDE", "imgFR", "imgES", "imgRU"};
// National and international labels are listed in matching order; each set is shown only when the
// other is hidden.
constexpr const char* nationalLabels[3] = {"LabelPL", "LabelPLtel", "Label3pl"};
constexpr const char* internationalLabels[3] = {"LabelINT", "LabelINTtel", "Label3int"};

// Stands in for the desktop: every address handed over is kept, none is opened.
class DesktopCatcher final : public QObject {
    Q_OBJECT
public:
    // Each registration sends QDesktopServices::openUrl for that scheme to the open slot, named by
    // string, instead of to the desktop.
    DesktopCatcher()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Removes the handlers so none of them is left pointing at this object after it is destroyed.
    ~DesktopCatcher() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // Addresses in the order they were handed over.
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }

private:
    static constexpr const char* kSchemes[] = {"https", "http", "mailto"};
};

// The dialog with a language number the test sets, shown as the main window shows it.
struct ShownDialog {
    // Members are initialised in declaration order, so languageNumber is set before the form; the
    // form's lambda reads the field at each call, so a test can change the number while the dialog
    // is open.
    explicit ShownDialog(int number) : languageNumber(number)
    {
        form.show();
        // An inactive window only gives a warning; the focus checks that follow rely on the window
        // being active.
        if (!QTest::qWaitForWindowActive(&form))
            qWarning("the contact dialog did not become active");
    }
    QWidget* widget(const char* name) const { return child<QWidget>(&form, name); }

    int languageNumber;
    TFormKontakt form{[this] { return languageNumber; }};
};

// Runs `answer` on the modal window once it is open and active; one it left open is
// cancelled, so a failed check does not hang the test.
void whenModalOpens(std::function<void(QWidget*)> answer)
{
    // A zero timer fires once an event loop runs, which here is inside the blocking exec or modal
    // opening the caller starts next, so this must be called before that call.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // QFAIL records the failure and returns from this lambda only.
            QFAIL("no modal window opened");
            return;
        }
        if (!QTest::qWaitForWindowActive(modal))
            qWarning("the modal window did not become active");
        answer(modal);
        // Only a QDialog that is still visible after answer has run is rejected.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
            dialog->reject();
    });
}

// Empty when no widget has focus.
QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

}  // namespace

class ContactFormTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheVariantsOfTheLanguageNumber_data();
    void showsTheVariantsOfTheLanguageNumber();
    void everyLinkHandsItsAddress_data();
    void everyLinkHandsItsAddress();
    void tabReachesEveryLinkAndEnterOpensIt_data();
    void tabReachesEveryLinkAndEnterOpensIt();
    void webSiteFollowsTheLanguageAtTheClick();
    void escapeAndEnterClose();
    void contactUsOpensItInTheLanguageChosen();
};

void ContactFormTest::showsTheVariantsOfTheLanguageNumber_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("logo");
    QTest::addColumn<bool>("national");
    QTest::newRow("English") << 0 << 0 << false;
    QTest::newRow("Polish") << 1 << 1 << true;
    QTest::newRow("German") << 2 << 2 << false;
    QTest::newRow("French") << 3 << 3 << false;
    QTest::newRow("Spanish") << 4 << 4 << false;
    QTest::newRow("Russian") << 5 << 5 << false;
    QTest::newRow("beyond the six") << 9 << 0 << false;
}

void ContactFormTest::showsTheVariantsOfTheLanguageNumber()
{
    QFETCH(int, number);
    QFETCH(int, logo);
    QFETCH(bool, national);
    ShownDialog d(number);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(d.widget(logoNames[i])->isVisible() == (i == logo), logoNames[i]);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(d.widget(nationalLabels[i])->isVisible() == national, nationalLabels[i]);
        QVERIFY2(d.widget(internationalLabels[i])->isVisible() == !national, internationalLabels[i]);
    }
    // When the dialog opens, focus is on BitBtn1.
    QCOMPARE(focusName(), QStringLiteral("BitBtn1"));

    // Every picture is drawn; everything shown lies inside the client area, whole, and
    // nothing covers anything else.
    const QWidget* client = d.widget("LabelPL")->parentWidget();
    QCOMPARE(client->size(), QSize(347, 362));
    QList<const QWidget*> shown;
    // Only direct children of the client area are checked, not widgets nested inside them.
    for (const QWidget* w : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            shown << w;
    for (const QWidget* w : shown) {
        QVERIFY2(client->rect().contains(w->geometry()), qPrintable(w->objectName()));
        // A label without text is a picture and must carry a pixmap; a label with text must be at
        // least as wide as its size hint, so none of the text is cut.
        if (const auto* label = qobject_cast<const QLabel*>(w); label && label->text().isEmpty())
            QVERIFY2(!label->pixmap().isNull(), qPrintable(w->objectName()));
        else if (label)
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        // Every pair is compared, and each widget is skipped only against itself.
        for (const QWidget* other : shown)
            QVERIFY2(w == other || !w->geometry().intersects(other->geometry()),
                     qPrintable(w->objectName() + QStringLiteral(" covers ") + other->objectName()));
    }
}

void ContactFormTest::everyLinkHandsItsAddress_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("url");
    QTest::newRow("international domain") << "Label3int" << 0 << "https://velmar.example/";
    QTest::newRow("web icon, English") << "imgWeb" << 0 << "https://velmar.example/";
    QTest::newRow("national domain") << "Label3pl" << 1 << "https://velmar.pl.example/";
    QTest::newRow("web icon, Polish") << "imgWeb" << 1 << "https://velmar.pl.example/";
    QTest::newRow("international domain, Russian") << "Label3int" << 5 << "https://velmar.ru.example/";
    QTest::newRow("mail address") << "Label4" << 0 << "mailto:contact@velmar.example";
    QTest::newRow("mail icon, Polish") << "imgMail" << 1 << "mailto:contact@velmar.example";
    QTest::newRow("Facebook") << "Image4" << 1 << "https://www.facebook.example/velmar.sa";
    QTest::newRow("LinkedIn") << "Image5" << 2 << "https://www.linkedin.example/company/velmar-sa";
    QTest::newRow("YouTube") << "Image8" << 3 << "https://www.youtube.example/@velmar-sa";
    QTest::newRow("Instagram") << "Image1" << 4 << "https://www.instagram.example/velmar.sa";
}

void ContactFormTest::everyLinkHandsItsAddress()
{
    QFETCH(QString, widget);
    QFETCH(int, number);
    QFETCH(QString, url);
    DesktopCatcher desktop;
    ShownDialog d(number);
    QWidget* link = d.widget(qPrintable(widget));
    // A pointing-hand cursor marks each link.
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl(url)});
    // A press that leaves the link before it is released opens nothing.
    QTest::mousePress(link, Qt::LeftButton);
    // The release lands 5 pixels past the right edge, outside the widget.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 5, 1));
    QCOMPARE(desktop.urls.size(), 1);
    // Following a link leaves the dialog open.
    QVERIFY(d.form.isVisible());
}

void ContactFormTest::tabReachesEveryLinkAndEnterOpensIt_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("site");
    // A Polish number shows the national domain label; a German one shows the international label,
    // with the German site behind it.
    QTest::newRow("Polish") << 1 << "Label3pl"
                            << "https://velmar.pl.example/";
    QTest::newRow("German") << 2 << "Label3int"
                            << "https://velmar.de.example/";
}

void ContactFormTest::tabReachesEveryLinkAndEnterOpensIt()
{
    QFETCH(int, number);
    QFETCH(QString, domain);
    QFETCH(QString, site);
    DesktopCatcher desktop;
    ShownDialog d(number);
    QCOMPARE(focusName(), QStringLiteral("BitBtn1"));
    // The order Tab must follow after BitBtn1.
    const QStringList links = {domain, "Label4", "Image4", "Image5", "Image8", "Image1"};
    for (const QString& expected : links) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusName(), expected);
        // Return on each link in turn must open that link's address.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QCOMPARE(desktop.urls, (QList<QUrl>{QUrl(site), QUrl("mailto:contact@velmar.example"),
                                        QUrl("https://www.facebook.example/velmar.sa"),
                                        QUrl("https://www.linkedin.example/company/velmar-sa"),
                                        QUrl("https://www.youtube.example/@velmar-sa"),
                                        QUrl("https://www.instagram.example/velmar.sa")}));
    QVERIFY2(d.form.isVisible(), "Enter on a link closed the dialog");
    // From the last link, Tab wraps back to BitBtn1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("BitBtn1"));
}

void ContactFormTest::webSiteFollowsTheLanguageAtTheClick()
{
    DesktopCatcher desktop;
    ShownDialog d(3);
    // The dialog was shown for 3 and is switched to 4 before the click, so the Spanish site is
    // expected.
    d.languageNumber = 4;
    QTest::mouseClick(d.widget("Label3int"), Qt::LeftButton);
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl("https://velmar.es.example/")});
}

void ContactFormTest::escapeAndEnterClose()
{
    int languageNumber = 0;
    // The form is not shown beforehand; exec shows it and blocks until it closes.
    TFormKontakt form([&] { return languageNumber; });
    struct Case {
        const char* name;
        Qt::Key key;
        int result;
    };
    for (const Case& c : {Case{"Escape", Qt::Key_Escape, QDialog::Rejected},
                          Case{"Enter", Qt::Key_Return, QDialog::Accepted}}) {
        // The answer is set up before exec, which blocks until the key press closes the dialog.
        whenModalOpens([&](QWidget* modal) {
            QCOMPARE(modal, static_cast<QWidget*>(&form));
            QTest::keyClick(QApplication::focusWidget(), c.key);
        });
        // Escape must reject the dialog, and Return, with focus on the default button, must accept
        // it.
        QVERIFY2(form.exec() == c.result, c.name);
        QVERIFY2(!form.isVisible(), c.name);
    }
}

void ContactFormTest::contactUsOpensItInTheLanguageChosen()
{
    ProgramFolder folder;
    TMainUniNXFormCF window(folder.path());
    TFormEditName editName;
    TPytForm pytForm;
    TInfoForm infoForm;
    // The dialog asks the window for its current language each time it needs one.
    TFormKontakt kontakt([&window] { return window.GetActLangNbr(); });
    window.setForms({&editName, &pytForm, &infoForm, &kontakt});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* contactUs = child<QPushButton>(&window, "btnKontakt");
    auto* list = child<nx::lang::LangFlagsCombo>(&window, "LangFlagsCombo1");
    QVERIFY(contactUs->isEnabled());
    DesktopCatcher desktop;

    // Returns the index of a language code in the window's list; a missing code ends the whole run
    // through qFatal.
    const auto entryOf = [&](const char* code) {
        const auto& entries = window.languages().entries();
        for (int i = 0; i < static_cast<int>(entries.size()); ++i)
            if (entries[i].code == QLatin1String(code))
                return i;
        qFatal("no %s language file in the program folder", code);
    };
    struct Case {
        const char* code;
        const char* logo;
        const char* domain;
        const char* site;
    };
    // The language is switched while the dialog is closed; each opening follows it.
    for (const Case& c : {Case{"en", "imgEN", "Label3int", "https://velmar.example/"},
                          Case{"pl", "imgPL", "Label3pl", "https://velmar.pl.example/"},
                          Case{"de", "imgDE", "Label3int", "https://velmar.de.example/"}}) {
        qInfo("case: %s", c.code);
        const int entry = entryOf(c.code);
        // Entry 0 needs no key; any other entry is reached as a user would reach it, by selecting
        // the one before and pressing Down.
        if (entry > 0) {
            list->setFocus();
            list->setCurrentIndex(entry - 1);
            QTest::keyClick(list, Qt::Key_Down);
        }
        QCOMPARE(list->currentIndex(), entry);
        desktop.urls.clear();
        bool opened = false;
        whenModalOpens([&](QWidget* modal) {
            // opened stays false unless the contact dialog is the modal window.
            opened = modal == &kontakt;
            QVERIFY(opened);
            QVERIFY(child<QWidget>(&kontakt, c.logo)->isVisible());
            // The two centres may differ by at most one pixel, summed over both axes.
            const QPoint offCentre = kontakt.frameGeometry().center() - window.frameGeometry().center();
            QVERIFY2(offCentre.manhattanLength() <= 1, "not centred over the main window");
            QTest::mouseClick(child<QWidget>(&kontakt, c.domain), Qt::LeftButton);
            // Escape closes the dialog, so the click on Contact us can return.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        // The click opens the dialog modally and returns only after it closes; the checks above
        // run while it is open.
        QTest::mouseClick(contactUs, Qt::LeftButton);
        QVERIFY2(opened, c.code);
        QCOMPARE(desktop.urls, QList<QUrl>{QUrl(QLatin1String(c.site))});
    }
}

int main(int argc, char** argv)
{
    // The program's own application object is built here, not the one a QTEST_MAIN macro would
    // create, before the tests run.
    NxApplication app(argc, argv);
    ContactFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "contact_form_test.moc"
