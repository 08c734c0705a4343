#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>

namespace nx::meter {

// The file's bytes as text: a UTF-8 or UTF-16 byte-order mark gives the encoding; without
// one, bytes that are valid UTF-8 (a file from a Linux editor) are read as UTF-8, others in
// the 8-bit charset named (a file from a Windows editor). An unknown charset reads as
// Latin-1.
QString decodeText(const QByteArray& bytes, const QByteArray& eightBitCharset);
// The 8-bit charset of a locale name such as "pl_PL.UTF-8" or "ru_RU.KOI8-R": the one it
// names, unless that is UTF-8 or none, then the Windows code page of its language, as a
// file written on a PC of that language has it.
QByteArray eightBitCharsetOf(const QString& localeName);
// The same for the user's locale (LC_ALL, LC_CTYPE, LANG).
QByteArray localeEightBitCharset();

// Species names by language and species number, from the text file "GatunkiNXMc.txt"
// beside the program: one line per species, "number#English#Polish#German#French#
// Spanish#Russian#". Cells are addressed by (column, row) where the row is the number
// written at the head of the line and column k >= 1 holds the line's k-th name.
class SpeciesTable {
public:
    static constexpr int kColumns = 30;
    // A sample keeps this many characters of its species name; longer names are cut as
    // the file is read.
    static constexpr int kLongestName = 50;

    // Reads the file (see decodeText; `eightBitCharset` is the locale's by default); lines
    // end with CR LF, LF or CR. Errors (nx::Exception): "Cannot open file "<full name>".
    // <reason>" leaves the table as it was; "'<text>' is not a valid integer value" stops
    // at that line and keeps the lines before it.
    void load(const QString& path, const QByteArray& eightBitCharset = localeEightBitCharset());

    // The name for a language number (0 English ... 5 Russian); empty when none is set.
    QString name(int languageNumber, int speciesNumber) const;
    // A cell as loaded; column 0 is the number text exactly as written.
    QString cell(int column, int row) const;
    // The table's nominal height: lines of the file plus 5.
    int nominalRows() const { return nominalRows_; }

private:
    QHash<int, std::array<QString, kColumns>> rows_;
    int nominalRows_ = 0;
};

// The text split into lines the way the file is read: a break after the last line does
// not add a line, every further one does.
QStringList splitLines(const QString& text);

}  // namespace nx::meter
