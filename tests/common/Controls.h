#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>

// A window's control by the object name tests and scripts know it by
// (Edit6, SpeedButton3, N14, ...). A missing control fails the test.
template <class T>
T* control(const QObject* window, const QString& name) {
    T* found = window->findChild<T*>(name);
    if (!found)
        throw std::runtime_error("no control named " + name.toStdString() + " of type " +
                                 T::staticMetaObject.className());
    return found;
}

template <class T, class W>
T* control(const std::unique_ptr<W>& window, const QString& name) {
    return control<T>(window.get(), name);
}

template <class T, class W>
T* control(const W& window, const QString& name) requires(!std::is_pointer_v<W>) {
    return control<T>(&window, name);
}
