/*
 * Turns the JSON text of a meter image into a MeterImage, refusing anything outside the fixed
 * format with an nx::Exception that names the file and the place of the bad value. loadMeterImage
 * reads the file whole, with a 256 MiB limit, and hands the bytes to parseMeterImage, which builds
 * an ImageParser for the file name and calls parse once. parse checks the top-level keys, then
 * reads each section through small helpers that share one pattern: look the key up, check its JSON
 * type and range, and otherwise call fail with a dotted place such as "moisture[2].time". The
 * parser keeps only the file name, and the first fault ends parsing.
 */
#include "emulator/meter_image.h"

#include "base/exception.h"
#include "base/read_file.h"
#include "base/text8.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <initializer_list>

namespace nx::emulator {
namespace {

// A meter's whole memory written out as JSON is far smaller.
constexpr qint64 maxImageSize = qint64(256) << 20;

class ImageParser {
public:
    explicit ImageParser(QString fileName) : fileName_(std::move(fileName)) {}

    [[noreturn]] void fail(const QString& where, const QString& what) const
    {
        const QString place = where.isEmpty() ? QString() : where + QLatin1String(": ");
        throw Exception((fileName_ + QLatin1String(": ") + place + what));
    }

    MeterImage parse(const QByteArray& json) const
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        // The offset reported is the byte offset into the raw JSON, as QJsonParseError gives it.
        if (error.error != QJsonParseError::NoError)
            fail(
                {},
                QStringLiteral("not valid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
        if (!document.isObject())
            fail({}, QStringLiteral("the image must be a JSON object"));
        const QJsonObject top = document.object();
        // Unknown keys are checked first, so a misspelled key such as "byteGap" is refused instead
        // of silently leaving its default in place.
        onlyKeys(top, {},
                 {"usbSerial", "usbDescription", "identity", "moisture", "temperatureObjects", "replies",
                  "bytesPerSecond", "pauses", "byteGapMs", "unplug", "fallSilent", "babble", "access"});

        MeterImage image;
        // text8 would report a missing key too, but as "usbSerial: is missing"; this check gives
        // the top-level wording instead.
        if (!top.contains(QLatin1String("usbSerial")))
            fail({}, QStringLiteral("usbSerial is missing"));
        // An empty serial is refused: 1 to 16 characters.
        image.usbSerial = text8(top, "usbSerial", {}, 1, 16);
        if (top.contains(QLatin1String("usbDescription")))
            image.usbDescription = text8(top, "usbDescription", {}, 0, 63);
        if (top.contains(QLatin1String("identity")))
            image.identity = identity(object(top, "identity", {}), QStringLiteral("identity"));
        if (top.contains(QLatin1String("moisture"))) {
            const QJsonArray list = array(top, "moisture", {});
            for (qsizetype i = 0; i < list.size(); ++i)
                image.moisture.push_back(moisture(list[i], QStringLiteral("moisture[%1]").arg(i)));
        }
        if (top.contains(QLatin1String("temperatureObjects"))) {
            const QJsonArray list = array(top, "temperatureObjects", {});
            // Numbers are already 0-255 here, so the set never holds more than 256 entries.
            QSet<int> numbers;
            for (qsizetype i = 0; i < list.size(); ++i) {
                const QString where = QStringLiteral("temperatureObjects[%1]").arg(i);
                TempObject object = tempObject(list[i], where);
                // The results command names an object by its number, so two objects
                // with one number could not both be read.
                if (numbers.contains(object.number))
                    fail(where, QStringLiteral("object number %1 is used twice").arg(object.number));
                numbers.insert(object.number);
                image.temperatureObjects.push_back(std::move(object));
            }
        }
        if (top.contains(QLatin1String("replies"))) {
            // Set as soon as the key exists, so "replies": {} makes answers() true although no
            // command has a reply.
            image.hasReplies = true;
            const QJsonObject replies = object(top, "replies", {});
            for (auto it = replies.begin(); it != replies.end(); ++it) {
                const QString where = QStringLiteral("replies.") + it.key();
                // Keys are upper-cased, so "m0a" and "M0A" land on one key and one of the two
                // values overwrites the other.
                const std::string key = commandKeyOf(it.key(), where);
                if (!it.value().isString())
                    fail(where, QStringLiteral("must be a string of hex bytes"));
                image.replies[key] = hexBytes(it.value().toString(), where);
            }
        }
        if (top.contains(QLatin1String("bytesPerSecond")))
            image.bytesPerSecond = std::uint32_t(integer(top, "bytesPerSecond", {}, 1, 100'000'000));
        if (top.contains(QLatin1String("byteGapMs")))
            image.byteGap = std::chrono::milliseconds(integer(top, "byteGapMs", {}, 0, 60'000));
        if (top.contains(QLatin1String("pauses"))) {
            const QJsonArray list = array(top, "pauses", {});
            for (qsizetype i = 0; i < list.size(); ++i)
                image.pauses.push_back(pause(list[i], QStringLiteral("pauses[%1]").arg(i)));
        }
        // Each fault is optional; an absent key leaves nullopt and that fault never happens.
        image.unplug = fault(top, "unplug");
        image.fallSilent = fault(top, "fallSilent");
        image.babble = fault(top, "babble");
        if (top.contains(QLatin1String("access"))) {
            const QString access = string(top, "access", {});
            if (access != QLatin1String("granted") && access != QLatin1String("denied"))
                fail(QStringLiteral("access"), QStringLiteral("must be \"granted\" or \"denied\""));
            image.accessDenied = access == QLatin1String("denied");
        }
        return image;
    }

private:
    static QString join(const QString& where, const char* key)
    {
        // For example join("", "time") gives "time" and join("moisture[0]", "time") gives
        // "moisture[0].time".
        return where.isEmpty() ? QString::fromLatin1(key) : where + QLatin1Char('.') + QLatin1String(key);
    }

    void onlyKeys(const QJsonObject& object, const QString& where,
                  std::initializer_list<const char*> keys) const
    {
        // Only unknown keys are caught here; missing required keys are left to required() when
        // each value is read.
        for (const QString& key : object.keys()) {
            bool known = false;
            for (const char* k : keys)
                known = known || key == QLatin1String(k);
            if (!known)
                fail(where, QStringLiteral("unknown key \"%1\"").arg(key));
        }
    }

    // Every typed reader below goes through this, so a missing key always reads "<place>: is
    // missing".
    QJsonValue required(const QJsonObject& object, const char* key, const QString& where) const
    {
        if (!object.contains(QLatin1String(key)))
            fail(join(where, key), QStringLiteral("is missing"));
        return object.value(QLatin1String(key));
    }

    QJsonObject object(const QJsonObject& parent, const char* key, const QString& where) const
    {
        return asObject(required(parent, key, where), join(where, key));
    }

    QJsonObject asObject(const QJsonValue& value, const QString& where) const
    {
        if (!value.isObject())
            fail(where, QStringLiteral("must be an object"));
        return value.toObject();
    }

    QJsonArray array(const QJsonObject& parent, const char* key, const QString& where) const
    {
        const QJsonValue value = required(parent, key, where);
        if (!value.isArray())
            fail(join(where, key), QStringLiteral("must be an array"));
        return value.toArray();
    }

    QString string(const QJsonObject& parent, const char* key, const QString& where) const
    {
        const QJsonValue value = required(parent, key, where);
        if (!value.isString())
            fail(join(where, key), QStringLiteral("must be a string"));
        return value.toString();
    }

    // 8-bit text: every character must exist in the meter's code page.
    std::string text8(const QJsonObject& parent, const char* key, const QString& where, int minLength,
                      int maxLength) const
    {
        const QString text = string(parent, key, where);
        // Characters outside the Basic Multilingual Plane arrive as surrogate pairs above 0xFF, so
        // they are refused too.
        for (QChar c : text) {
            if (c.unicode() > 0xFF)
                fail(join(where, key), QStringLiteral("character '%1' is not 8-bit text").arg(c));
        }
        // The length is checked after the 8-bit test, so the character count here is also the
        // count of 8-bit characters the field receives.
        if (text.size() < minLength || text.size() > maxLength) {
            fail(join(where, key),
                 minLength == maxLength
                     ? QStringLiteral("must be %1 characters long").arg(minLength)
                     : QStringLiteral("must be %1 to %2 characters long").arg(minLength).arg(maxLength));
        }
        return toText8(text);
    }

    double number(const QJsonObject& parent, const char* key, const QString& where) const
    {
        const QJsonValue value = required(parent, key, where);
        if (!value.isDouble())
            fail(join(where, key), QStringLiteral("must be a number"));
        return value.toDouble();
    }

    qint64 integer(const QJsonObject& parent, const char* key, const QString& where, qint64 min,
                   qint64 max) const
    {
        const double value = number(parent, key, where);
        // JSON numbers are doubles, so 2.0 passes as 2 while 1.5 is refused.
        if (value != std::floor(value))
            fail(join(where, key), QStringLiteral("must be a whole number"));
        // The bounds are compared as doubles; every bound used here, up to 0xFFFFFFFF, is exact in
        // a double.
        if (value < double(min) || value > double(max))
            fail(join(where, key),
                 QStringLiteral("%1 is outside %2 to %3").arg(value, 0, 'f', 0).arg(min).arg(max));
        return qint64(value);
    }

    // A value stored in tenths in a 16-bit field.
    int tenths(const QJsonObject& parent, const char* key, const QString& where, int min, int max) const
    {
        const double value = number(parent, key, where);
        // The value is rounded to tenths before the range check, so the limits are in tenths:
        // 12.34 is stored as 123, and a temperature of 3276.8 scales to 32768 and is refused.
        const double scaled = std::round(value * 10.0);
        if (scaled < min || scaled > max)
            fail(join(where, key), QStringLiteral("%1 is outside %2 to %3 (stored in tenths, 16 bits)")
                                       .arg(value)
                                       .arg(min / 10.0, 0, 'f', 1)
                                       .arg(max / 10.0, 0, 'f', 1));
        return int(scaled);
    }

    std::pair<QDate, QTime> dateTime(const QJsonObject& parent, const char* key, const QString& where) const
    {
        // Date and time are kept apart: a local time need not exist in the PC's zone
        // (a daylight-saving gap), yet the meter can hold it.
        static const QRegularExpression format(
            QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})$"));
        const QString text = string(parent, key, where);
        const QRegularExpressionMatch m = format.match(text);
        const QString place = join(where, key);
        if (!m.hasMatch())
            fail(place,
                 QStringLiteral("\"%1\" is not a date-time of the form yyyy-MM-ddTHH:mm:ss").arg(text));
        // The pattern guarantees digits but not sense: QDate refuses 2023-02-30 and QTime refuses
        // 24:00:00, caught just below.
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!date.isValid() || !time.isValid())
            fail(place, QStringLiteral("\"%1\" is not a valid date-time").arg(text));
        // The meter packs years as an offset from 1999, so only 1999 to 2126 fit.
        if (date.year() < firstPackedYear || date.year() > lastPackedYear)
            fail(place, QStringLiteral("\"%1\" is outside the meter's years %2 to %3")
                            .arg(text)
                            .arg(firstPackedYear)
                            .arg(lastPackedYear));
        // 12:00:03 is refused outright rather than rounded to 12:00:02 or 12:00:04.
        if (time.second() % 2 != 0)
            fail(place, QStringLiteral("\"%1\" has an odd second; the meter stores seconds in 2-second steps")
                            .arg(text));
        return {date, time};
    }

    Identity identity(const QJsonObject& object, const QString& where) const
    {
        onlyKeys(object, where, {"serialText", "firmware"});
        Identity identity;
        identity.serialText = text8(object, "serialText", where, 8, 8);
        // rfind with position 0 can only match at the start, so this is a prefix test.
        if (identity.serialText.rfind("TC", 0) != 0)
            fail(join(where, "serialText"), QStringLiteral("must begin with \"TC\""));
        identity.firmware = text8(object, "firmware", where, 4, 4);
        return identity;
    }

    MoistureResult moisture(const QJsonValue& value, const QString& where) const
    {
        const QJsonObject object = asObject(value, where);
        onlyKeys(object, where, {"record", "time", "moisture", "temperature", "species", "sample"});
        MoistureResult result;
        // The record number is a 24-bit field: 0 to 16777215.
        result.record = std::uint32_t(integer(object, "record", where, 0, 0xFFFFFF));
        std::tie(result.date, result.time) = dateTime(object, "time", where);
        result.moistureTenths = std::uint16_t(tenths(object, "moisture", where, 0, 0xFFFF));
        // In tenths, so the accepted temperatures run from -3276.8 to 3276.7.
        result.temperatureTenths = std::int16_t(tenths(object, "temperature", where, -32768, 32767));
        result.species = std::uint16_t(integer(object, "species", where, 1, 512));
        result.sample = std::uint8_t(integer(object, "sample", where, 0, 127));
        return result;
    }

    TempObject tempObject(const QJsonValue& value, const QString& where) const
    {
        const QJsonObject object = asObject(value, where);
        onlyKeys(object, where, {"number", "name", "records"});
        TempObject result;
        result.number = std::uint8_t(integer(object, "number", where, 0, 255));
        result.name = text8(object, "name", where, 0, tempObjectNameSize);
        // Shorter names are padded with zero bytes, so a zero inside a name could not be told
        // apart from the padding.
        if (result.name.find('\0') != std::string::npos)
            fail(join(where, "name"), QStringLiteral("must not contain a zero character"));
        // records may be left out; the object is then listed with no results.
        if (object.contains(QLatin1String("records"))) {
            const QJsonArray list = array(object, "records", where);
            for (qsizetype i = 0; i < list.size(); ++i) {
                // Places read like "temperatureObjects[1].records[0]", nested under the object's
                // own place.
                const QString at = where + QStringLiteral(".records[%1]").arg(i);
                const QJsonObject record = asObject(list[i], at);
                onlyKeys(record, at, {"record", "time", "temperature"});
                TempResult r;
                r.record = std::uint32_t(integer(record, "record", at, 0, 0xFFFFFF));
                std::tie(r.date, r.time) = dateTime(record, "time", at);
                r.temperatureTenths = std::int16_t(tenths(record, "temperature", at, -32768, 32767));
                result.records.push_back(r);
            }
        }
        return result;
    }

    ReplyPause pause(const QJsonValue& value, const QString& where) const
    {
        const QJsonObject object = asObject(value, where);
        onlyKeys(object, where, {"command", "afterByte", "ms"});
        ReplyPause result;
        result.command = commandKeyOf(string(object, "command", where), join(where, "command"));
        // afterByte takes the whole 32-bit range, including 0, the first byte of the reply.
        result.afterByte = std::uint32_t(integer(object, "afterByte", where, 0, 0xFFFFFFFF));
        // A pause may last up to one day, 86,400,000 ms.
        result.duration = std::chrono::milliseconds(integer(object, "ms", where, 0, 24 * 3600 * 1000));
        return result;
    }

    std::optional<ReplyFault> fault(const QJsonObject& top, const char* key) const
    {
        if (!top.contains(QLatin1String(key)))
            return std::nullopt;
        const QString where = QString::fromLatin1(key);
        // this-> is needed because the local being declared, also named object, is already in
        // scope inside its own initializer.
        const QJsonObject object = this->object(top, key, {});
        onlyKeys(object, where, {"command", "afterByte"});
        ReplyFault result;
        result.command = commandKeyOf(string(object, "command", where), join(where, "command"));
        result.afterByte = std::uint32_t(integer(object, "afterByte", where, 0, 0xFFFFFFFF));
        return result;
    }

    // "I", "H", "L" or "M" and two hex digits, as a command key.
    std::string commandKeyOf(const QString& text, const QString& where) const
    {
        // Lower-case hex is accepted, and toUpper below turns "m0a" into "M0A", the upper-case
        // form commandKey produces.
        static const QRegularExpression format(QStringLiteral("^(I|H|L|M[0-9A-Fa-f]{2})$"));
        if (!format.match(text).hasMatch())
            fail(where,
                 QStringLiteral("\"%1\" is not a command (I, H, L or M and two hex digits)").arg(text));
        return text.toUpper().toStdString();
    }

    QByteArray hexBytes(const QString& text, const QString& where) const
    {
        const auto digit = [](QChar c) {
            const char16_t u = c.unicode();
            // Returns -1 for any character that is not a hex digit, which the caller treats as a
            // fault.
            return u >= '0' && u <= '9'   ? u - '0'
                   : u >= 'a' && u <= 'f' ? u - 'a' + 10
                   : u >= 'A' && u <= 'F' ? u - 'A' + 10
                                          : -1;
        };
        QByteArray bytes;
        qsizetype i = 0;
        // Blanks are skipped only between bytes, so "4A 2a" gives 0x4A 0x2A, while "4 A" fails
        // because both digits of a byte must be adjacent; an empty string gives an empty reply.
        while (i < text.size()) {
            if (text[i].isSpace()) {
                ++i;
                continue;
            }
            const int high = digit(text[i]);
            // A lone digit at the end has no partner, so low is -1 and the text is refused.
            const int low = i + 1 < text.size() ? digit(text[i + 1]) : -1;
            if (high < 0 || low < 0)
                fail(where, QStringLiteral("bad hex at character %1: bytes are two hex digits each").arg(i));
            bytes.append(char(high * 16 + low));
            i += 2;
        }
        return bytes;
    }

    QString fileName_;
};

}  // namespace

MeterImage parseMeterImage(const QByteArray& json, const QString& fileName)
{
    // A new parser per call; it keeps no state beyond the file name used in messages.
    return ImageParser(fileName).parse(json);
}

MeterImage loadMeterImage(const QString& path)
{
    QString error;
    // A null error string is taken as success; any error text turns into an exception naming the
    // path, before parsing starts.
    const QByteArray json = readFileWhole(path, maxImageSize, &error);
    if (!error.isNull())
        throw Exception((path + QLatin1String(": cannot be read: ") + error));
    // The path itself serves as the file name in every parse message.
    return parseMeterImage(json, path);
}

}  // namespace nx::emulator
