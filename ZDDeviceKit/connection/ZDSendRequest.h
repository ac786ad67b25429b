#pragma once
// One queued message and its outcome, shared by the waiting caller and the connector thread, so
// neither writes into memory the other may already have left.

#include "ZDDeviceKitTypes.h"

#include <QByteArray>
#include <QEventLoop>
#include <QString>

#include <mutex>

namespace zdkit {

struct ZDSendRequest
{
    QString msgId;
    QByteArray data;
    int timeout = 0;

    // Ends the wait with this outcome; only the first completion counts. Thread-safe.
    bool complete(int code, const QByteArray &replyBytes)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (done)
            return false;
        done = true;
        result = code;
        // A copy of its own: the two threads never share the bytes' storage.
        reply = QByteArray(replyBytes.constData(), replyBytes.size());
        if (waiter)
            QMetaObject::invokeMethod(waiter, "quit", Qt::QueuedConnection);
        return true;
    }
    bool isDone()
    {
        std::lock_guard<std::mutex> guard(lock);
        return done;
    }
    bool isAbandoned()
    {
        std::lock_guard<std::mutex> guard(lock);
        return abandoned;
    }

    std::mutex lock;
    bool done = false;
    bool abandoned = false;  // the caller left without an answer (application quit)
    int result = SendResult_NoConnection;
    QByteArray reply;
    QEventLoop *waiter = nullptr;  // the caller's loop; cleared by the caller before it goes
};

} // namespace zdkit
