// Finds a window's widget or action the way a tool or a screen reader would: by its object name.
// One that is not there ends the test program with its name, rather than a null dereference later.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

template <typename T> T* FindNamed(const QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("nothing named %s", name);
    }
    return found;
}
