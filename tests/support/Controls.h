#pragma once
// A control found by its objectName. A missing one stops the suite at once, naming it, instead of
// failing later on a null pointer.
#include <QObject>
#include <QString>

template <class T> T* findControl(const QObject* parent, const QString& name) {
    T* control = parent->findChild<T*>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}
