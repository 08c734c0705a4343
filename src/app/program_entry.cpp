#include "app/program_entry.h"

#include "app/contact_form.h"
#include "app/dialogs.h"
#include "app/error_handler.h"
#include "app/main_form.h"
#include "app/single_instance.h"
#include "session/database_settings.h"
#include "session/program.h"
#include "session/termination.h"
#include "usb/notice_queue.h"

#include <QIcon>

#include <cstdio>

namespace nx::app {

void bringToFront(QWidget& window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.raise();
    window.activateWindow();
    // A dialog open over the window is what the user has to answer first.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
    // Where the desktop keeps the focus where it is, the task bar entry asks for attention.
    QApplication::alert(&window);
}

int runProgram(int argc, char** argv, const std::function<void(TMainUniNXFormCF&)>& shown)
{
    // Before any thread exists: SIGINT and SIGTERM are taken by the watch alone.
    session::blockTerminationSignals();
    NxApplication app(argc, argv);
    // No display name: the window system would add it to every caption.
    QApplication::setApplicationName(QStringLiteral("NivexDataCoff"));
    QApplication::setDesktopFileName(QStringLiteral(NX_DESKTOP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/nivexdatacoff.svg")));

    // The database takes one program at a time: a second start of the same one brings
    // the running window to the front instead.
    SingleInstance instance(
        session::databaseName(session::executableProgramPath(), session::DatabaseSettingsFile().load()));
    if (instance.handedOver()) {
        std::fputs(
            "NivexDataCoff is already running with this database; its window is brought to the front.\n",
            stderr);
        return 0;
    }

    // SIGINT and SIGTERM end every event loop; a download under way stops at its next
    // wait, and the windows go as at any other end, their settings saved.
    session::TerminationWatch watch;
    QObject::connect(&watch, &session::TerminationWatch::requested, &app,
                     [](int signal) { QApplication::exit(session::exitStatusFor(signal)); });

    // Receive events of a link reach the windows through it, from before the first window
    // until after the last.
    const usb::NoticeQueue ftdiNotices;

    // The main window first: it is the one whose closing ends the program. The others
    // are created hidden and reused.
    TMainUniNXFormCF MainUniNXFormCF;
    TFormEditName FormEditName;
    TPytForm PytForm;
    TInfoForm InfoForm;
    TFormKontakt FormKontakt([&MainUniNXFormCF] { return MainUniNXFormCF.GetActLangNbr(); });
    MainUniNXFormCF.setForms({&FormEditName, &PytForm, &InfoForm, &FormKontakt});
    QObject::connect(&instance, &SingleInstance::activationRequested, &MainUniNXFormCF,
                     [&MainUniNXFormCF] { bringToFront(MainUniNXFormCF); });

    MainUniNXFormCF.show();
    if (shown)
        shown(MainUniNXFormCF);
    // A signal during start-up (a message box's loop may have taken it) ends it here.
    const int status = session::terminationSignal() == 0 ? QApplication::exec() : 0;
    const int signal = session::terminationSignal();
    return signal != 0 ? session::exitStatusFor(signal) : status;
}

}  // namespace nx::app
