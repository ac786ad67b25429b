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
    // Whether anybody hears the result.
    bool hasProcessor() const
    {
        for (const _struResultUserData &item : items)
            if (item.pfn)
                return true;
        return false;
    }
};

struct _struProcessCallback
{
    std::function<QMap<QString, QByteArray>(ZDDeviceCommandPtr)> task;
    std::function<void(ZDDeviceCommandPtr, QMap<QString, QByteArray>)> callback;
};

// One element of a worker's task queue: frames to send with their processors (a command task), or a
// small function run on the worker (a function task).
struct CmdTask
{
    using TaskFn = bool (*)(void *context, const QVariant &arg);
    enum Kind { Command = 0, Function = 1 };
    // Type 2 frames are sent raw: their replies are not checked for acknowledgements.
    static constexpr int RawType = 2;

    int kind = Command;
    QString cmdText; // the code of a task made from text; the key of the uniqueness rule
    QList<QByteArray> packets;
    int type = 0;
    _struResultUserDatas userDatas;
    TaskFn fn = nullptr;
    void *context = nullptr;
    QVariant arg;
    PFUNResultProcessing pfn = nullptr;
    QPointer<QObject> receiver;
    QVariant userData;

    // 7E 01 "0000", the prefix, the code, the payload, ';' 03. Empty for an empty code and payload.
    static QByteArray frame7E01(QChar prefix, const QString &code, const QByteArray &payload);
    // Sets the code (the uniqueness key) and the one frame made from it.
    void setCommand(QChar prefix, const QString &code, const QByteArray &payload);
    void addPacket(QChar prefix, const QString &code, const QByteArray &payload);
};

Q_DECLARE_METATYPE(PFUNResultProcessing)
Q_DECLARE_METATYPE(_struResultUserData)
Q_DECLARE_METATYPE(_struResultUserDatas)
Q_DECLARE_METATYPE(_struProcessCallback)

// Registers the names above with the meta-type system (idempotent).
void registerCommandTaskTypes();
