/*
 * Sends error texts to one replaceable presenter, by default a critical message box over the
 * active window. ScopedErrorPresenter swaps the presenter for its own lifetime and puts the
 * previous one back. NxApplication shows the message of any std::exception that escapes event
 * delivery.
 */
#include "app/error_handler.h"

#include "app/framed_dialog.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace nx::app {

namespace {

void messageBox(const QString& text)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
}

ErrorPresenter& presenter()
{
    static ErrorPresenter current = messageBox;
    return current;
}

}  // namespace

void showError(const QString& text) { presenter()(text); }

ScopedErrorPresenter::ScopedErrorPresenter(ErrorPresenter replacement) : previous_(std::move(presenter()))
{
    presenter() = std::move(replacement);
}

ScopedErrorPresenter::~ScopedErrorPresenter() { presenter() = std::move(previous_); }

NxApplication::NxApplication(int& argc, char** argv) : QApplication(argc, argv) { installTahoma(); }

bool NxApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
    // An event whose handler threw counts as not handled.
    return false;
}

}  // namespace nx::app
