#pragma once

// Windows keep their controls to themselves; tests find them by object name, as a user
// finds them by their place.

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace nx::test {

// The descendant of `parent` of type T with this object name. None is a failure of the
// test (an exception both test frameworks report), never a null to trip over later.
template <typename T> T* child(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no ") + name + " in " + parent->objectName().toStdString());
    return found;
}

}  // namespace nx::test
