#pragma once

// Reading a file the program is given (species list, language file, template, saved
// report, meter image) without trusting what lies in its place.

#include <QByteArray>
#include <QString>

namespace nx {

// The whole of a plain file of at most maxBytes. A FIFO, a device or a folder in the
// file's place is refused before anything is read from it (reading one may wait for ever
// or never end), and so is a bigger file. On failure the bytes are empty and *error
// holds the reason, a sentence for the user; on success *error is null.
QByteArray readFileWhole(const QString& path, qint64 maxBytes, QString* error);

}  // namespace nx
