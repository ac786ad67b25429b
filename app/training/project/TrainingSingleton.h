#pragma once
// Creation of the training project's process-wide objects: made on first use under a mutex with
// a second check inside the lock, never destroyed (callers keep plain pointers to them for the
// whole run, also from the worker thread that opens a project).

#include <QAtomicPointer>
#include <QMutex>
#include <QMutexLocker>

template <class T, class Make>
T *trainingSingleton(QAtomicPointer<T> &slot, QMutex &lock, Make make)
{
    T *object = slot.loadAcquire();
    if (object)
        return object;
    QMutexLocker locker(&lock);
    object = slot.loadRelaxed();
    if (!object) {
        object = make();
        slot.storeRelease(object);
    }
    return object;
}
