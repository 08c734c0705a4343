/*
 * Reads the species name file into a table keyed by species number. readFileWhole brings the
 * bytes, decodeText settles their encoding (byte-order mark, then strict UTF-8, then an 8-bit
 * charset that eightBitCharsetOf derives from the locale), splitLines breaks the text into lines,
 * and load parses each line into a fixed array of cells. Lookups go through cell, which answers
 * empty for an unknown row or a column outside 0..kColumns-1.
 */
#include "meter/species_table.h"

#include "base/exception.h"
#include "base/read_file.h"
#include "base/text8.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace nx::meter {

namespace {

// 512 species in six languages take a few tens of kilobytes.
constexpr qint64 kMaxFileSize = 4 << 20;

// Decimal digits with an optional sign, within 32 bits; anything else (an empty text
// included) is not a species number.
bool toInteger(const QString& text, int& value)
{
    static constexpr auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const qsizetype start = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (text.size() == start || !std::all_of(text.begin() + start, text.end(), isDigit))
        return false;
    // The digit check cannot catch overflow, toInt does: "99999999999" gives ok false, "-12" gives
    // -12.
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

// A name cut to a number of characters, never inside one.
QString cutToCharacters(const QString& text, int characters)
{
    // Counting code points, not UTF-16 units, keeps a surrogate pair whole; a 60-character name
    // keeps its first 50.
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() <= characters)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), characters);
}

// The code page a PC of each language writes text files in; the others write Western.
struct CodePage {
    const char* languages;  // ISO 639-1 codes separated by blanks
    const char* charset;
};
constexpr CodePage kCodePages[] = {
    {"pl cs sk hu sl hr bs ro sq", "windows-1250"},
    {"ru uk be bg sr mk", "windows-1251"},
    {"el", "windows-1253"},
    {"tr az", "windows-1254"},
    {"he yi", "windows-1255"},
    {"ar fa ur", "windows-1256"},
    {"lt lv et", "windows-1257"},
    {"vi", "windows-1258"},
    {"th", "windows-874"},
};
constexpr char kWesternCodePage[] = "windows-1252";

}  // namespace

// "ru_RU.KOI8-R" returns "KOI8-R"; "pl_PL.UTF-8" names UTF-8, so its language "pl" gives
// windows-1250; "C" matches no entry and gives windows-1252.
QByteArray eightBitCharsetOf(const QString& localeName)
{
    // language[_territory][.codeset][@modifier]
    const QString withoutModifier = localeName.section(QLatin1Char('@'), 0, 0);
    const QString codeset = withoutModifier.section(QLatin1Char('.'), 1);
    const QString normalised = codeset.toLower().remove(QLatin1Char('-'));
    if (!codeset.isEmpty() && normalised != QLatin1String("utf8"))
        return codeset.toLatin1();
    const QString language = withoutModifier.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('_'), 0, 0);
    for (const CodePage& page : kCodePages)
        if (!language.isEmpty() &&
            QString::fromLatin1(page.languages).split(QLatin1Char(' ')).contains(language))
            return page.charset;
    return kWesternCodePage;
}

QByteArray localeEightBitCharset()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const QString value = qEnvironmentVariable(variable); !value.isEmpty())
            return eightBitCharsetOf(value);
    return kWesternCodePage;
}

QString decodeText(const QByteArray& bytes, const QByteArray& eightBitCharset)
{
    struct Mark {
        const char* bytes;
        qsizetype size;
        QStringConverter::Encoding encoding;
    };
    static constexpr Mark kMarks[] = {
        {"\xEF\xBB\xBF", 3, QStringConverter::Utf8},
        {"\xFF\xFE", 2, QStringConverter::Utf16LE},
        {"\xFE\xFF", 2, QStringConverter::Utf16BE},
    };
    for (const Mark& mark : kMarks) {
        if (bytes.startsWith(QByteArrayView(mark.bytes, mark.size))) {
            QStringDecoder decoder(mark.encoding, QStringConverter::Flag::Default);
            return decoder(QByteArrayView(bytes).sliced(mark.size));
        }
    }
    // Stateless over the whole input, so hasError covers every byte; ASCII-only text is valid
    // UTF-8 and returns here whatever charset is passed.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString asUtf8 = utf8(bytes);
    if (!utf8.hasError())
        return asUtf8;
    QStringDecoder eightBit(eightBitCharset.constData());
    if (eightBit.isValid())
        return eightBit(bytes);
    return fromText8(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    // "a\r\nb\n" gives "a" and "b", the CR LF being one break; "a\n\n" gives "a" and ""; an empty
    // text gives no lines.
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        lines.append(text.mid(start, end - start));
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return lines;
}

void SpeciesTable::load(const QString& path, const QByteArray& eightBitCharset)
{
    QString error;
    const QByteArray bytes = readFileWhole(path, kMaxFileSize, &error);
    // A null error means the read succeeded; the throw comes before rows_ is touched, so the old
    // table stays.
    if (!error.isNull())
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), error));
    const QStringList lines = splitLines(decodeText(bytes, eightBitCharset));

    rows_.clear();
    // Set before parsing, so it counts every line of the file even when a later line throws.
    nominalRows_ = int(lines.size()) + 5;
    for (const QString& line : lines) {
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        // A line without "#", an empty line included, yields an empty number text and stops the
        // load.
        const QString numberText = hash < 0 ? QString() : line.left(hash);
        int row = 0;
        if (!toInteger(numberText, row))
            throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(numberText));
        // A repeated number reuses its row: the later line overwrites the columns it reaches, and
        // columns past its end keep the earlier line's names.
        auto& cells = rows_[row];
        cells[0] = numberText;
        // Each name ends with "#"; the step that finds no further "#" empties its column,
        // so text after the last "#" is not taken.
        QString rest = line.mid(hash + 1);
        // "7#Oak#Eiche#" sets column 1 to "Oak", column 2 to "Eiche", then finds no "#", empties
        // column 3 and stops; names past kColumns-1 are consumed but not stored.
        for (int column = 1;; ++column) {
            const qsizetype next = rest.indexOf(QLatin1Char('#'));
            if (column < kColumns)
                cells[column] = next < 0 ? QString() : cutToCharacters(rest.left(next), kLongestName);
            if (next < 0)
                break;
            rest.remove(0, next + 1);
        }
    }
}

QString SpeciesTable::cell(int column, int row) const
{
    if (column < 0 || column >= kColumns)
        return {};
    const auto found = rows_.constFind(row);
    return found == rows_.constEnd() ? QString() : (*found)[column];
}

QString SpeciesTable::name(int languageNumber, int speciesNumber) const
{
    // Language 0 reads column 1, column 0 holding the number text; a negative language gives an
    // empty name, a too-large one is refused by cell.
    return languageNumber < 0 ? QString() : cell(languageNumber + 1, speciesNumber);
}

}  // namespace nx::meter
