/*
 * Turns a language file's bytes into a LanguageFile, or throws nx::Exception naming the fault.
 * parseLanguageFile decodes UTF-8, requires the signature line, then reads key=value lines: before
 * the first [section] they fill the name, code and flag settings, and after it they become
 * translations stored under that section. Keys of the lexicon section are numbers, replaced by the
 * English text they stand for. The header is checked only once every line is read.
 * readLanguageFile reads the file under a size cap and puts the file name before any message.
 */
#include "lang/language_file.h"

#include "base/exception.h"
#include "base/read_file.h"
#include "lang/runtime_texts.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace nx::lang {

namespace {

// Language files are small hand-edited texts; anything far bigger is not one.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

[[noreturn]] void fail(int line, const QString& what)
{
    throw nx::Exception(QStringLiteral("line %1: %2").arg(line).arg(what));
}

// Position of the first '=' not preceded by an escaping backslash; -1 when none.
qsizetype findSeparator(const QString& line)
{
    // The character after a backslash is stepped over, so an escaped '=' never splits; in "a\=b=c"
    // the separator is at index 4.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\') {
            ++i;
        } else if (line[i] == u'=') {
            return i;
        }
    }
    return -1;
}

QString unescape(const QString& text, int line)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        // A trailing backslash has nothing to escape.
        if (++i == text.size()) {
            fail(line, QStringLiteral("a backslash ends the line"));
        }
        switch (text[i].unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u'=':
            out += u'=';
            break;
        case u'#':
            out += u'#';
            break;
        case u'[':
            out += u'[';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        default:
            // Any escape not listed is an error rather than being kept as written.
            fail(line, QStringLiteral("unknown escape \\%1").arg(text[i]));
        }
    }
    return out;
}

bool isBareSvgName(const QString& name)
{
    // Accepts only a plain file name: "pl.svg" passes, while "../pl.svg" (leading dot) and
    // "flags/pl.svg" (slash) fail.
    return name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) && !name.startsWith(u'.') &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':');
}

// Lexicon keys are numbers; each becomes the English design text the engine is asked for.
// Numbers this program does not know (a file for a later version) are left out.
QString lexiconSource(const QString& key, int line)
{
    // One to six digits keeps toInt() in range; "007" is read as 7.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(key).hasMatch()) {
        fail(line, QStringLiteral("run-time text key \"%1\" is not a number").arg(key));
    }
    // An empty result is dropped before storing, below.
    return runtimeTextEnglish(key.toInt());
}

void setHeader(LanguageFile& file, const QString& key, const QString& value, int line)
{
    QString* target = nullptr;
    if (key == QLatin1String("name")) {
        target = &file.name;
    } else if (key == QLatin1String("code")) {
        target = &file.code;
    } else if (key == QLatin1String("flag")) {
        target = &file.flagFile;
    } else {
        fail(line, QStringLiteral("unknown setting \"%1\" before the first [section]").arg(key));
    }
    if (!target->isEmpty()) {
        fail(line, QStringLiteral("\"%1\" given twice").arg(key));
    }
    *target = value;
}

void checkHeader(const LanguageFile& file)
{
    // Two lower-case letters and nothing more: "pl" passes, "PL" and "pol" fail.
    static const QRegularExpression code(QStringLiteral("^[a-z]{2}$"));
    if (file.name.trimmed().isEmpty()) {
        throw nx::Exception("no display name (name=...)");
    }
    if (!code.match(file.code).hasMatch()) {
        throw nx::Exception("the code (code=...) must be two lower-case letters");
    }
    if (!isBareSvgName(file.flagFile)) {
        throw nx::Exception("the flag (flag=...) must be the file name of an SVG picture beside the file");
    }
}

}  // namespace

// Empty when either the section or the English text is absent; an empty translation is never
// stored, so empty means untranslated.
QString LanguageFile::find(const QString& context, const QString& source) const
{
    const auto ctx = texts.constFind(context);
    if (ctx == texts.constEnd()) {
        return {};
    }
    return ctx->value(source);
}

LanguageFile parseLanguageFile(const QByteArray& content)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(content);
    if (decoder.hasError()) {
        throw nx::Exception("the file is not UTF-8 text");
    }
    // The byte-order mark goes first so the signature comparison sees the text.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    // Lines split on '\n' alone; a '\r' before it is chopped per line below and trimmed away on
    // the signature line.
    const QStringList lines = text.split(u'\n');
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(kLanguageFileSignature)) {
        throw nx::Exception("the first line is not LANGUAGE_FILE");
    }

    LanguageFile file;
    QString context;  // empty while in the header
    QHash<QString, QSet<QString>> seen;
    for (int i = 1; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // Only a '#' in the first column starts a comment; an indented one is parsed as an entry.
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            const QString header = line.trimmed();
            if (!header.endsWith(u']') || header.size() < 3) {
                fail(lineNo, QStringLiteral("a section must look like [WindowClass]"));
            }
            // Spaces inside the brackets are dropped: "[ MainWindow ]" gives the section
            // "MainWindow".
            context = header.mid(1, header.size() - 2).trimmed();
            continue;
        }
        const qsizetype sep = findSeparator(line);
        if (sep < 0) {
            fail(lineNo, QStringLiteral("no '=' between English text and translation"));
        }
        const QString key = unescape(line.left(sep), lineNo);
        const QString value = unescape(line.mid(sep + 1), lineNo);
        if (key.isEmpty()) {
            fail(lineNo, QStringLiteral("empty English text before '='"));
        }
        if (context.isEmpty()) {
            setHeader(file, key, value, lineNo);
            continue;
        }
        // Duplicates are checked on the key as written, before a lexicon number becomes its
        // English text.
        const QString source = context == QLatin1String(kLexiconContext) ? lexiconSource(key, lineNo) : key;
        auto& keys = seen[context];
        // Lines with an empty translation are recorded here too, so a later line with the same key
        // still fails.
        if (keys.contains(key)) {
            fail(lineNo, QStringLiteral("\"%1\" translated twice in [%2]").arg(key, context));
        }
        keys.insert(key);
        // An empty translation is no translation: the English text stays.
        if (!source.isEmpty() && !value.isEmpty()) {
            file.texts[context].insert(source, value);
        }
    }
    // Header faults carry no line number, since they are found after the last line.
    checkHeader(file);
    return file;
}

LanguageFile readLanguageFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QString error;
    // A null error string means the read succeeded.
    const QByteArray content = readFileWhole(path, kMaxFileSize, &error);
    if (!error.isNull()) {
        throw nx::Exception(QStringLiteral("%1: cannot be read: %2").arg(name, error));
    }
    try {
        return parseLanguageFile(content);
    } catch (const nx::Exception& e) {
        throw nx::Exception(QStringLiteral("%1: %2").arg(name, e.message()));
    }
}

}  // namespace nx::lang
