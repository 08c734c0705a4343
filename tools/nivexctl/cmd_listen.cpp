// nivexctl listen: opens the first meter with the line a download uses, starts receive
// events and prints every notice with its time, for looking at a meter's line. A meter
// speaks only when asked, so it is asked for its identity once.

#include "base/clock.h"
#include "base/text8.h"
#include "commands.h"
#include "meter/meter_link.h"
#include "meter/records.h"
#include "options.h"
#include "session/termination.h"
#include "usb/notice_queue.h"
#include "usb/tftdichip.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace nivexctl {
namespace {

void notice(const QString& text)
{
    const QString time = nx::clock().wallNow().toString(QStringLiteral("hh:mm:ss.zzz"));
    std::printf("%s  %s\n", qPrintable(time), text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// "49 0d  I." : the bytes in hex, then as text with a dot for each unprintable one.
QString shown(std::string_view bytes)
{
    QString hex;
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!hex.isEmpty())
            hex += QLatin1Char(' ');
        hex += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
        text += byte >= 0x20 && byte < 0x7F ? QLatin1Char(char(byte)) : QLatin1Char('.');
    }
    return hex + QStringLiteral("  ") + text;
}

std::optional<int> secondsOf(const Options& options)
{
    if (!options.has("seconds"))
        return std::nullopt;
    bool whole = false;
    const QString text = options.value("seconds");
    const int seconds = text.toInt(&whole);
    if (!whole || seconds <= 0 || seconds > 24 * 3600)
        throw UsageError(QStringLiteral("--seconds is a whole number from 1 to 86400, not \"%1\"")
                             .arg(text)
                             .toStdString());
    return seconds;
}

}  // namespace

int runListen(const QStringList& args)
{
    const Options options(args, {"seconds"}, {});
    const std::optional<int> seconds = secondsOf(options);

    const nx::usb::NoticeQueue notices;
    nx::usb::tftdichip link;
    const LinkCloser closer(link);
    nx::meter::MeterLink meters(
        link, [] { QCoreApplication::processEvents(); }, nx::meter::MeterLink::defaultReplyLimit,
        [] { return nx::session::terminationSignal() != 0; });
    if (meters.FindMeters() == 0) {
        std::puts("Device not connected");
        return kNoMeterStatus;
    }
    meters.USBPortSerial = meters.ListaPPDev[1];
    meters.configureLink();
    if (!link.fconnected) {
        std::puts("Device not connected");
        return kNoMeterStatus;
    }
    notice(QStringLiteral("listening to %1").arg(nx::fromText8(meters.USBPortSerial)));

    QEventLoop loop;
    int status = 0;
    link.setupCommEvents(
        [](nx::usb::tftdichip* chip, std::int32_t waiting) {
            // Read, or the same bytes would be reported again at every pass.
            std::string bytes(std::size_t(waiting), '\0');
            std::int32_t got = 0;
            chip->read(bytes.data(), waiting, got);
            bytes.resize(std::size_t(got));
            notice(QStringLiteral("received %1 bytes: %2").arg(waiting).arg(shown(bytes)));
        },
        [](nx::usb::tftdichip*) { notice(QStringLiteral("send queue empty")); },
        [&](nx::usb::tftdichip*) {
            // It would come again every 10 ms for as long as the driver fails.
            notice(QStringLiteral("error: the driver's status cannot be read"));
            status = 1;
            loop.quit();
        });
    link.startCommEvents();

    const std::string_view command = nx::meter::identityCommand;
    std::int32_t written = 0;
    if (link.write(command.data(), std::int32_t(command.size()), written))
        notice(QStringLiteral("sent %1 bytes: %2")
                   .arg(written)
                   .arg(shown(command.substr(0, std::size_t(written)))));
    else
        notice(QStringLiteral("could not send the identity command"));

    if (seconds)
        QTimer::singleShot(*seconds * 1000, &loop, &QEventLoop::quit);
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&] {
        if (nx::session::terminationSignal() != 0)
            loop.quit();
    });
    stopWatch.start(50);
    loop.exec();
    link.stopCommEvents();
    return status;
}

}  // namespace nivexctl
