// libFuzzer target: arbitrary bytes as a report template. A fault must be an nx::Exception,
// never a crash; a template that loads must also lay out, with no data.

#include "base/exception.h"
#include "reports/report.h"
#include "reports/template_loader.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Text objects that grow measure their text: fonts need the application object.
QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "template_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    application();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        nx::reports::Report report;
        report.setDefinition(nx::reports::parseTemplate(bytes, QStringLiteral("/fuzz/report.fr3")));
        report.prepare();
    } catch (const nx::Exception&) {
    }
    return 0;
}
