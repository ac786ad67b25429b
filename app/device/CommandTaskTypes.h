#pragma once
// The records that carry work and results between a device's command model (GUI thread) and its
// worker thread: result processors with their receivers and data, and jobs made of a task run on
// the worker and a callback run in the GUI thread afterwards. Plain values, copied across threads
// through queued signals.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class ZDDeviceCommand;
using ZDDeviceCommandPtr = QPointer<ZDDeviceCommand>;

// Called in the GUI thread with a send's outcome; the result is not used by the caller.
using PFUNResultProcessing = int (*)(bool bRet, const QByteArray &byteResponse, QPointer<QObject> receiver,
                                     const QVariant &userData);

struct _struResultUserData
{
    PFUNResultProcessing pfn = nullptr;
    QPointer<QObject> receiver;
    QVariant userData;
    bool addToHistory = false;
};

struct _struResultUserDatas
{
    QList<_struResultUserData> items;
    QPointer<QObject> owner;

    void append(QPointer<QObject> receiver, PFUNResultProcessing pfn, const QVariant &userData,
                bool addToHistory)
    {
        owner = receiver;
        items.append({pfn, receiver, userData, addToHistory});
    }
};

struct _struProcessCallback
{
    std::function<QMap<QString, QByteArray>(ZDDeviceCommandPtr)> task;
    std::function<void(ZDDeviceCommandPtr, QMap<QString, QByteArray>)> callback;
};

Q_DECLARE_METATYPE(PFUNResultProcessing)
Q_DECLARE_METATYPE(_struResultUserData)
Q_DECLARE_METATYPE(_struResultUserDatas)
Q_DECLARE_METATYPE(_struProcessCallback)

// Registers the names above with the meta-type system (idempotent).
void registerCommandTaskTypes();
