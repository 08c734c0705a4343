/*
 * Turns a finished download's summary into the status text. Done and NoDevice each return at once,
 * NoDevice with a hint line when one is known; ImportError, Stopped and StoreLost start a list of
 * sentences, then a sentence for new results and one for skipped records may follow, joined by ".
 * ". connectionHintText picks the hint's text by its cause and fills in the chip's name.
 */
#include "session/download_status.h"

#include "base/text8.h"
#include "lang/runtime_texts.h"

#include <QStringList>

namespace nx::session {

using lang::RuntimeText;
using lang::runtimeText;

QString downloadStatus(const DownloadResult& result)
{
    const meter::DownloadSummary& s = result.summary;
    QStringList sentences;
    switch (s.outcome) {
    case meter::DownloadOutcome::AlreadyRunning:
        // An empty text is what callers get for a download that never started.
        return {};
    case meter::DownloadOutcome::Done:
        // The skipped records are part of the one sentence here.
        if (s.skipped > 0)
            return runtimeText(RuntimeText::DownloadedSkipping)
                .arg(s.results())
                .arg(s.meterSerial)
                .arg(result.newResults)
                .arg(s.skipped);
        // The placeholders are filled in order: results read from the meter, the meter's serial,
        // then the results new to the database.
        return runtimeText(RuntimeText::Downloaded)
            .arg(s.results())
            .arg(s.meterSerial)
            .arg(result.newResults);
    case meter::DownloadOutcome::NoDevice:
        // The hint is empty for Cause::None, so then only the NoDevice text is returned.
        if (const QString hint = connectionHintText(s.hint); !hint.isEmpty())
            return runtimeText(RuntimeText::NoDevice) + QLatin1Char('\n') + hint;
        return runtimeText(RuntimeText::NoDevice);
    case meter::DownloadOutcome::ImportError:
        sentences << runtimeText(RuntimeText::ImportError);
        break;
    case meter::DownloadOutcome::Stopped:
        sentences << runtimeText(RuntimeText::DownloadCancelled);
        break;
    case meter::DownloadOutcome::StoreLost:
        sentences << runtimeText(RuntimeText::DatabaseLost);
        break;
    }
    // Without a serial no stored-results sentence is added, even with new results. Example:
    // Stopped with 3 new results from serial S gives the cancel sentence, then the stored sentence
    // with 3 and S.
    if (!s.meterSerial.isEmpty() && result.newResults > 0)
        sentences << runtimeText(RuntimeText::NewResultsStored).arg(result.newResults).arg(s.meterSerial);
    if (s.skipped > 0)
        sentences << runtimeText(RuntimeText::SkippedRecords).arg(s.skipped);
    return sentences.join(QStringLiteral(". "));
}

QString connectionHintText(const meter::ConnectionHint& hint)
{
    using Cause = meter::ConnectionHint::Cause;
    const QString chip = fromText8(hint.chip);
    switch (hint.cause) {
    case Cause::None:
        return {};
    case Cause::NoPermission:
        // A kernel port names the chip in its text; the USB text takes no argument.
        return hint.kernelPort ? runtimeText(RuntimeText::PortNotPermitted).arg(chip)
                               : runtimeText(RuntimeText::UsbNotPermitted);
    case Cause::Busy:
        return runtimeText(RuntimeText::MeterBusy).arg(chip);
    case Cause::NotAMeter:
        return runtimeText(RuntimeText::NotAMeter).arg(chip);
    }
    // Reached only for a cause value outside the listed ones.
    return {};
}

}  // namespace nx::session
