#pragma once

#include <QStringList>

namespace nx::app {

// The texts of controls shown together, each with an access key ("&" before its letter)
// where a letter of its own is left: no two share a key. Texts with fewer letters choose
// first, the first letter of a word before the others; a text already holding a "&" has
// its "&&" kept and its key chosen again.
QStringList withAccessKeys(const QStringList& texts);

}  // namespace nx::app
