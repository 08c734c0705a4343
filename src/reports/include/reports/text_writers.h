#pragma once

// The two text exports: "Text file", the data rows separated by semicolons, and the plain
// text page export, the pages laid out in characters. Both write the system's 8-bit
// character set (textEncoding()).

#include "reports/prepared.h"

#include <QByteArray>
#include <QString>

namespace nx::reports {

// The encoding text files are written in: the locale's character set; UTF-8 where the
// locale names none but ASCII (the C locale), which would lose every other letter.
QByteArray textEncoding();
// `text` in `encoding`; a character the encoding cannot hold becomes its nearest
// transliteration or "?". An encoding iconv does not know is an nx::Exception.
QByteArray encodeText(const QString& text, const QByteArray& encoding);

// One line per data row, CR LF after each; cells separated by ";" with none after the
// last; control characters inside a value dropped; a value holding ";" or a double quote
// enclosed in double quotes, inner double quotes doubled; an empty cell nothing between
// its separators.
QString separatedText(const PreparedReport& report);
void writeSeparatedText(const PreparedReport& report, const QString& path,
                        const QByteArray& encoding = textEncoding());

struct TextPageOptions {
    bool frames = false;             // frame lines drawn with - | +
    bool emptyLines = false;         // keep lines with nothing on them
    bool removeEmptyColumns = true;  // runs of empty columns shrink to one
    bool pageBreaks = true;          // a form feed between pages
    bool operator==(const TextPageOptions&) const = default;
};

// Every page as lines of characters: each text at the character place of its box,
// aligned in it as on the page.
QString textPages(const PreparedReport& report, const TextPageOptions& options);
void writeTextPages(const PreparedReport& report, const QString& path, const TextPageOptions& options,
                    const QByteArray& encoding = textEncoding());

}  // namespace nx::reports
