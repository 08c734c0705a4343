/*
 * These tests cover how SpeciesTable loads a text file whose lines hold a species number, then
 * names separated by '#'. Column 0 keeps the number's text, and a line fills the row of that
 * number. name(language, species) reads column language + 1. They check how the file's encoding is
 * chosen from a byte-order mark, from valid UTF-8 or from a locale's eight-bit charset, and how
 * eightBitCharsetOf picks that charset. Also covered are cutting over-long names, the errors for
 * bad numbers and missing files, and that the shipped species file fills six names in every row.
 */
#include "base/exception.h"
#include "meter/species_table.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nx::meter {
namespace {

class SpeciesFileTest : public ::testing::Test {
protected:
    // Every call writes the same path with Truncate, so each load reads only the bytes given.
    // EXPECT rather than ASSERT lets the helper still return the path.
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("GatunkiNXMc.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // Returns the load's error message, or an empty string when the load succeeds.
    std::string loadError(const QByteArray& bytes)
    {
        try {
            table.load(write(bytes));
        } catch (const Exception& e) {
            return e.what();
        }
        return {};
    }
    QTemporaryDir dir;
    SpeciesTable table;
};

TEST_F(SpeciesFileTest, FieldSplittingAndItsConsequences)
{
    struct Cell {
        int column;
        int row;
        const char* text;
    };
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<Cell> cells;
    };
    // The UTF-8 literal for á is split before "bica" because a hex escape would otherwise take b
    // as a digit.
    const Case cases[] = {
        {"six names",
         "1#Arabica#Arabika#Arabica#Arabica#Arábica#Арабика#",
         {{0, 1, "1"},
          {1, 1, "Arabica"},
          {5, 1,
           "Ar\xC3\xA1"
           "bica"},
          {6, 1, "Арабика"},
          {7, 1, ""}}},
        {"leading zero keeps its text", "07#A#", {{0, 7, "07"}, {1, 7, "A"}, {2, 7, ""}}},
        {"number only", "12#", {{0, 12, "12"}, {1, 12, ""}}},
        {"text after the last mark is lost", "3#A#B", {{1, 3, "A"}, {2, 3, ""}}},
        {"last mark empties the next column", "3#A#B#", {{1, 3, "A"}, {2, 3, "B"}, {3, 3, ""}}},
        {"later line overwrites what it sets", "4#A#B#\n4#X#", {{1, 4, "X"}, {2, 4, ""}, {3, 4, ""}}},
        {"later line leaves further cells",
         "4#A#B#C#D#\n4#X#",
         {{1, 4, "X"}, {2, 4, ""}, {3, 4, "C"}, {4, 4, "D"}}},
        {"empty names and no trimming", "5## b ##", {{1, 5, ""}, {2, 5, " b "}, {3, 5, ""}, {4, 5, ""}}},
        {"rows by number, not position", "9#Nine#\n2#Two#", {{1, 9, "Nine"}, {1, 2, "Two"}, {1, 1, ""}}},
        {"a species number beyond the lines", "512#Last#", {{1, 512, "Last"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a UTF-8 byte-order mark in front, so the encoding is not in question.
        table.load(write("\xEF\xBB\xBF" + c.file));
        for (const Cell& cell : c.cells)
            EXPECT_EQ(table.cell(cell.column, cell.row), QString::fromUtf8(cell.text))
                << "column " << cell.column << " row " << cell.row;
    }
}

TEST_F(SpeciesFileTest, NameLooksUpColumnLanguagePlusOne)
{
    table.load(write(
        "\xEF\xBB\xBF"
        "1#Arabica#Arabika#Arabica#Arabica#Arábica#Арабика#\r\n2#Robusta#Robusta#Robusta#Robusta#\r\n"));
    struct Case {
        int language;
        int species;
        const char* expected;
    };
    // Language 6 reads column 7, which is past every line's last name, and language -1 also gives
    // an empty name rather than throwing.
    const Case cases[] = {
        {0, 1, "Arabica"}, {1, 1, "Arabika"}, {5, 1, "Арабика"}, {5, 2, ""},  // a line of only four names
        {3, 2, "Robusta"}, {0, 3, ""},        {6, 1, ""},        {-1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language) + " species " + std::to_string(c.species));
        EXPECT_EQ(table.name(c.language, c.species), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(table.nominalRows(), 7);
}

TEST_F(SpeciesFileTest, EncodingsAndLineEnds)
{
    const QString russian = QStringLiteral("Робуста");
    struct Case {
        const char* name;
        QByteArray file;
    };
    // UTF-16 files are built by hand from the text's 16-bit units in both byte orders. Each starts
    // with the matching byte-order mark, given with an explicit length of 2.
    QByteArray utf16le("\xFF\xFE", 2);
    QByteArray utf16be("\xFE\xFF", 2);
    for (QChar ch : QStringLiteral("1#Arabica#\r\n2#x#x#x#x#x#Робуста#\r\n")) {
        utf16le.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
        utf16be.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
    }
    const Case cases[] = {
        {"UTF-8 with BOM, CR LF", "\xEF\xBB\xBF"
                                  "1#Arabica#\r\n2#x#x#x#x#x#Робуста#\r\n"},
        {"UTF-8 with BOM, LF", "\xEF\xBB\xBF"
                               "1#Arabica#\n2#x#x#x#x#x#Робуста#\n"},
        {"UTF-8 with BOM, CR only", "\xEF\xBB\xBF"
                                    "1#Arabica#\r2#x#x#x#x#x#Робуста#"},
        {"UTF-16 little-endian with BOM", utf16le},
        {"UTF-16 big-endian with BOM", utf16be},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.load(write(c.file));
        EXPECT_EQ(table.name(0, 1), QStringLiteral("Arabica"));
        EXPECT_EQ(table.name(5, 2), russian);
        // nominalRows is the same whichever encoding and line end the file uses.
        EXPECT_EQ(table.nominalRows(), 7);
    }
}

// Without a byte-order mark, bytes that are valid UTF-8 are read as UTF-8. Any other bytes are
// read in the charset passed to load.
TEST_F(SpeciesFileTest, WithoutAMarkUtf8OrElseTheLocalesCodePage)
{
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray charset;
        const char* polish;
        const char* russian;
    };
    const Case cases[] = {
        {"UTF-8 from a Linux editor",
         "1#Arabica#Kawa \xC5\xBC\xC3\xB3\xC5\x82ta#x#x#x#\xD0\x90\xD1\x80\xD0\xB0#\n", "windows-1250",
         "Kawa żółta", "Ара"},
        {"code page 1250 from a Polish PC", "1#Arabica#Kawa \xBF\xF3\xB3ta \xB9\xEA\x9C#\n", "windows-1250",
         "Kawa żółta ąęś", ""},
        {"code page 1251 from a Russian PC", "1#Arabica#x#x#x#x#\xD0\xEE\xE1\xF3\xF1\xF2\xE0#\n",
         "windows-1251", "x", "Робуста"},
        {"ISO 8859-2 named by the locale", "1#Arabica#\xBF\xF3\xB3ty#\n", "ISO-8859-2", "żółty", ""},
        {"a charset nobody knows reads as Latin-1",
         "1#Arabica#Ar\xE1"
         "bica#\n",
         "no-such-charset", "Arábica", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the charset used when the file is not UTF-8. An unknown name
        // falls back to Latin-1, as the last case shows.
        table.load(write(c.file), c.charset);
        EXPECT_EQ(table.name(0, 1), QStringLiteral("Arabica"));
        EXPECT_EQ(table.name(1, 1), QString::fromUtf8(c.polish));
        EXPECT_EQ(table.name(5, 1), QString::fromUtf8(c.russian));
    }
}

TEST(LocaleCharset, TheOneNamedOrElseTheCodePageOfTheLanguage)
{
    struct Case {
        const char* locale;
        const char* charset;
    };
    // A charset named after the dot is used unless it is UTF-8 in any spelling. In that case, and
    // when none is named, the language decides: pl gives 1250, ru and uk give 1251, and every
    // other gives 1252. A trailing @ modifier is ignored.
    const Case cases[] = {
        {"pl_PL.UTF-8", "windows-1250"},
        {"pl_PL", "windows-1250"},
        {"ru_RU.utf8", "windows-1251"},
        {"uk_UA.UTF-8@euro", "windows-1251"},
        {"de_DE.UTF-8", "windows-1252"},
        {"es_ES", "windows-1252"},
        {"C.UTF-8", "windows-1252"},
        {"", "windows-1252"},
        {"pl_PL.ISO-8859-2", "ISO-8859-2"},
        {"ru_RU.KOI8-R", "KOI8-R"},
        {"fr_FR.ISO-8859-15@euro", "ISO-8859-15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eightBitCharsetOf(QString::fromLatin1(c.locale)), QByteArray(c.charset)) << c.locale;
}

TEST_F(SpeciesFileTest, NamesLongerThanASampleKeepsAreCutAsTheFileIsRead)
{
    // The first name is exactly kLongestName characters and the next has three more, which are
    // dropped on load.
    const QString longest(SpeciesTable::kLongestName, QLatin1Char('a'));
    // A character outside the basic plane takes two UTF-16 units; it is never cut in half.
    const QString wide =
        QString(SpeciesTable::kLongestName - 1, QLatin1Char('b')) + QStringLiteral("\U0001F331");
    table.load(write("\xEF\xBB\xBF"
                     "1#" +
                     (longest + QStringLiteral("xyz#") + wide + QStringLiteral("c#")).toUtf8() + "\n2#" +
                     longest.toUtf8() + "#\n"));
    EXPECT_EQ(table.name(0, 1), longest);
    EXPECT_EQ(table.name(1, 1), wide);
    EXPECT_EQ(table.name(0, 2), longest);
}

TEST_F(SpeciesFileTest, NumberErrorsStopAtTheLineAndKeepTheLinesBefore)
{
    struct Case {
        const char* name;
        QByteArray file;
        const char* message;
        int loadedRow;
    };
    // Each message quotes the number field exactly as read, blanks included. An empty line or a
    // line without '#' gives ''.
    const Case cases[] = {
        {"one empty line after the last", "1#Arabica#\r\n2#Robusta#\r\n\r\n",
         "'' is not a valid integer value", 2},
        {"a line without a mark", "1#Arabica#\nArabica\n", "'' is not a valid integer value", 1},
        {"a name where the number goes", "1#Arabica#\nx#Robusta#\n", "'x' is not a valid integer value", 1},
        {"a number with a blank", "1#Arabica#\n 2#Robusta#\n", "' 2' is not a valid integer value", 1},
        {"a number beyond 32 bits", "1#Arabica#\n99999999999#B#\n",
         "'99999999999' is not a valid integer value", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadError("\xEF\xBB\xBF" + c.file), c.message);
        // Rows loaded before the bad line keep their names.
        EXPECT_FALSE(table.cell(1, c.loadedRow).isEmpty()) << "the line before the error stays loaded";
    }
    // A single line break at the end adds no line.
    EXPECT_EQ(loadError("1#A#\r\n"), "");
}

TEST_F(SpeciesFileTest, MissingFileNamesTheFileAndTheReason)
{
    // A first load fills the table, so the failed load below can be shown to leave it untouched.
    table.load(write("1#Arabica#"));
    const QString path = dir.filePath(QStringLiteral("absent.txt"));
    try {
        table.load(path);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message quotes the full path and the reason given by the open.
        EXPECT_EQ(QString::fromStdString(e.what()),
                  QStringLiteral("Cannot open file \"%1\". The file does not exist.").arg(path));
    }
    EXPECT_EQ(table.name(0, 1), QStringLiteral("Arabica")) << "a failed open leaves the table as it was";
}

TEST(ShippedSpeciesFile, EveryRowHasSixNamesAndNoEmptyLine)
{
    // NX_SOURCE_DIR, when set, names the source tree. Otherwise it is taken two folders above this
    // test's source file.
    QString folder = qEnvironmentVariable("NX_SOURCE_DIR");
    if (folder.isEmpty())
        folder = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../..");
    QFile file(folder + QStringLiteral("/resources/GatunkiNXMc.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // A blank last line would fail the load with the '' error shown above.
    EXPECT_FALSE(bytes.endsWith("\n\n") || bytes.endsWith("\r\n\r\n"));
    SpeciesTable table;
    table.load(file.fileName());
    // The lines are split only to count rows, so the fallback charset does not matter for a file
    // that starts with a UTF-8 mark.
    const QStringList lines = splitLines(decodeText(bytes, "windows-1252"));
    ASSERT_GE(lines.size(), 12);
    // Row n is checked as species n, so the shipped lines must number 1 up to the line count with
    // no gap.
    for (int row = 1; row <= int(lines.size()); ++row) {
        SCOPED_TRACE(row);
        for (int language = 0; language < 6; ++language)
            EXPECT_FALSE(table.name(language, row).isEmpty()) << "language " << language;
        // Column 7 stays empty, so each line ends with its sixth name followed by '#'.
        EXPECT_TRUE(table.name(6, row).isEmpty());
    }
}

}  // namespace
}  // namespace nx::meter
