// Finds a window's widget the way a tool or a screen reader would: by its object name. A widget
// that is not there ends the test program with its name, rather than a null dereference later.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

template <typename T> T* FindWidget(const QObject& root, const char* name) {
    T* widget = root.findChild<T*>(QString::fromLatin1(name));
    if (!widget) {
        qFatal("no widget named %s", name);
    }
    return widget;
}
