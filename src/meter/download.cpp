#include "meter/download.h"

#include "base/clock.h"
#include "base/text8.h"
#include "meter/meter_link.h"
#include "meter/records.h"
#include "meter/species_table.h"

#include <QDateTime>

#include <string_view>

namespace nx::meter {

namespace {

using Ms = std::chrono::milliseconds;

// One program, one meter link: a second download started at a pumping point of the
// first would interleave commands on the same line.
bool running = false;

class RunningFlag {
public:
    RunningFlag() { running = true; }
    ~RunningFlag() { running = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
};

// The progress is closed on every way out, errors included.
class OpenProgress {
public:
    explicit OpenProgress(DownloadProgress& progress) : progress_(progress) { progress_.openProgress(); }
    ~OpenProgress() { progress_.closeProgress(); }
    OpenProgress(const OpenProgress&) = delete;
    OpenProgress& operator=(const OpenProgress&) = delete;

private:
    DownloadProgress& progress_;
};

class BusyCursor {
public:
    explicit BusyCursor(DownloadProgress& progress) : progress_(progress) { progress_.setBusy(true); }
    ~BusyCursor() { progress_.setBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    DownloadProgress& progress_;
};

// One stretch of storing. Whatever way it is left, what was stored in it is committed:
// an error leaving the download must not take the stored records with it.
class StoringStretch {
public:
    StoringStretch(DownloadSink& sink, std::function<void()> betweenSlices) : sink_(sink)
    {
        sink_.begin(std::move(betweenSlices));
    }
    ~StoringStretch()
    {
        if (finished_)
            return;
        try {
            sink_.finish();
        } catch (...) {
            // The error that is leaving is the one to show; the sink gave up the stretch.
        }
    }
    void finish()
    {
        finished_ = true;
        sink_.finish();
    }
    StoringStretch(const StoringStretch&) = delete;
    StoringStretch& operator=(const StoringStretch&) = delete;

private:
    DownloadSink& sink_;
    bool finished_ = false;
};

// The meter's clock has no zone. As local time, a reading from the hour the clocks skip
// would be an invalid date-time and reach the database as NULL; as UTC it keeps its
// numbers exactly, and the column stores no zone either way.
QDateTime toDateTime(const DateTime& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC);
}

// A reply the download can use: complete and, for the listing replies, ended by "*".
bool acceptedList(const ExchangeResult& r)
{
    return !r.cutShort && !r.linkFailed && isTerminatedReply(r.reply);
}

// A results reply has no terminator to check, but one that ends inside a record (after
// anything but whole records and perhaps a "*") was cut short: the meter stopped sending.
bool acceptedResults(const ExchangeResult& r)
{
    const std::size_t tail = r.reply.size() % TempRecord::size;
    return !r.cutShort && !r.linkFailed && (tail == 0 || (tail == 1 && r.reply.back() == '*'));
}

class Download {
public:
    explicit Download(const DownloadRequest& request)
        : r_(request), meters_(
                           request.link, [this] { pump(); }, request.replyLimit,
                           [&progress = request.progress] { return progress.stopRequested(); })
    {
    }

    DownloadSummary run()
    {
        try {
            return steps();
        } catch (const Stopped&) {
            summary_.outcome = DownloadOutcome::Stopped;
            return summary_;
        } catch (const StoreLost& lost) {
            summary_.outcome = DownloadOutcome::StoreLost;
            summary_.storeError = lost.message();
            return summary_;
        }
    }

private:
    DownloadSummary steps()
    {
        DownloadProgress& progress = r_.progress;
        const OpenProgress window(progress);
        pump();

        const int found = meters_.FindMeters();
        progress.showText(ProgressText::Searching);
        progress.setMeterAnswered(false);
        if (found == 0)
            return noDevice();

        const BusyCursor busy(progress);
        meters_.USBPortSerial = meters_.ListaPPDev[1];
        meters_.configureLink();

        const ExchangeResult identity = meters_.CommandExchange(identityCommand, identityExpectedLength);
        progress.showText(ProgressText::None);
        pump();
        const Decoded<IdentReply> ident = checkIdentity(identity.reply);
        if (identity.cutShort || !ident)
            return noDevice();

        progress.showText(ProgressText::Importing);
        pump();
        progress.setMeterAnswered(true);
        summary_.meterSerial = fromText8(ident->serialText);
        progress.meterIdentified(
            {meters_.USBPortSerial, summary_.meterSerial, fromText8(ident->firmware), r_.deviceName});
        progress.setBar(20);

        const ExchangeResult moisture = meters_.CommandExchange(moistureCommand, 0);
        pump();
        if (!acceptedList(moisture))
            return importError();
        progress.setBar(40);
        storeMoisture(moisture.reply);

        progress.setBar(60);
        const ExchangeResult objects = meters_.CommandExchange(tempObjectsCommand, 0);
        pump();
        if (!acceptedList(objects))
            return importError();
        progress.setBar(80);
        for (std::string_view bytes : splitRecords(objects.reply, TempObjectRecord::size)) {
            if (!storeTempObject(bytes))
                return importError();
        }

        progress.setBar(100);
        progress.dataChanged();
        return summary_;
    }

    // The window events, then a request to stop is honoured: never with anything uncommitted.
    void pump()
    {
        r_.progress.pumpEvents();
        if (r_.progress.stopRequested())
            throw Stopped();
    }

    DownloadSummary endWith(ProgressText text, DownloadOutcome outcome)
    {
        r_.progress.showText(text);
        pump();
        meters_.pause(Ms(kMessagePauseMs));
        summary_.outcome = outcome;
        return summary_;
    }

    DownloadSummary noDevice()
    {
        summary_.hint = meters_.whyNotConnected();
        return endWith(ProgressText::NoDevice, DownloadOutcome::NoDevice);
    }

    DownloadSummary importError()
    {
        DownloadSummary summary = endWith(ProgressText::ImportError, DownloadOutcome::ImportError);
        r_.progress.setMeterAnswered(false);
        return summary;
    }

    void count(bool stored, int& counter)
    {
        if (stored)
            ++counter;
        else
            ++summary_.skipped;
    }

    void storeMoisture(std::string_view reply)
    {
        StoringStretch stretch(r_.sink, [this] { pump(); });
        for (std::string_view bytes : splitRecords(reply, MoistureRecord::size)) {
            const Decoded<MoistureRecord> m = decodeMoistureRecord(bytes);
            if (!m) {
                ++summary_.skipped;
                continue;
            }
            SampleToStore sample;
            sample.species = m->speciesNumber;
            sample.speciesName = r_.species.name(r_.languageNumber, m->speciesNumber);
            sample.sampleNumber = m->sampleNumber;
            sample.measured = toDateTime(m->timestamp);
            sample.moisture = static_cast<float>(m->moisture);
            sample.temperature = static_cast<float>(m->temperature);
            sample.recordNumber = static_cast<int>(m->recordNumber);
            count(r_.sink.storeSample(sample), summary_.moistureResults);
        }
        stretch.finish();
    }

    // False when the object's results reply was cut short or the link failed.
    bool storeTempObject(std::string_view bytes)
    {
        const Decoded<TempObjectRecord> t = decodeTempObjectRecord(bytes);
        if (!t) {
            ++summary_.skipped;
            return true;
        }
        // Its own commit: a refusal here ends the download with the database's message.
        const int idob = r_.sink.storeTemperatureObject({t->objectNumber, fromText8(t->name)});
        ++summary_.temperatureObjects;

        const ExchangeResult results = meters_.CommandExchange(tempResultsCommand(t->objectNumber), 0);
        pump();
        if (!acceptedResults(results))
            return false;
        StoringStretch stretch(r_.sink, [this] { pump(); });
        for (std::string_view record : splitRecords(results.reply, TempRecord::size)) {
            const Decoded<TempRecord> tr = decodeTempRecord(record);
            if (!tr) {
                ++summary_.skipped;
                continue;
            }
            const TempReadingToStore reading{idob, toDateTime(tr->timestamp),
                                             static_cast<float>(tr->temperature),
                                             static_cast<int>(tr->recordNumber)};
            count(r_.sink.storeTemperatureResult(reading), summary_.temperatureResults);
        }
        stretch.finish();
        return true;
    }

    const DownloadRequest& r_;
    MeterLink meters_;
    DownloadSummary summary_;
};

}  // namespace

DownloadSummary runDownload(const DownloadRequest& request)
{
    if (running) {
        DownloadSummary none;
        none.outcome = DownloadOutcome::AlreadyRunning;
        return none;
    }
    const RunningFlag flag;
    return Download(request).run();
}

bool downloadRunning() { return running; }

}  // namespace nx::meter
