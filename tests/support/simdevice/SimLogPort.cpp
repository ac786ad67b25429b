/*
 * Runs a loopback TCP server whose sockets, stream queue and timers live in the object's thread,
 * while a QMutex guards the settings and counters the test reads or sets from elsewhere.
 * onNewConnection registers each socket, and onReadyRead cuts command frames from the input and
 * either answers the stored-log query or hands the stream switch to takeSwitch. Stream bytes reach
 * the sockets only through writeAll: queued pieces via writeQueued and generated frames via
 * autoTick, both only while switched on, and pushed bytes via pushLog at any time. Cross-thread
 * calls post their work with queued invocations, or wait for it through runIn.
 */
#include "SimLogPort.h"

#include "SimFrames.h"
#include "TestSupport.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace zdsim {

namespace {
// Runs fn in the port's thread and returns once it ran.
template <typename F> void runIn(QObject *object, F fn)
{
    // Called from the object's own thread, a blocking queued call would wait on itself forever, so
    // fn runs directly there.
    if (QThread::currentThread() == object->thread())
        fn();
    else
        QMetaObject::invokeMethod(object, fn, Qt::BlockingQueuedConnection);
}
}

QByteArray SimLogPort::logFrame(const QByteArray &payload)
{
    QByteArray frame("QOMRAX\x10\x35");
    const quint32 n = quint32(payload.size());
    // Example: a 300-byte payload appends 00 00 01 2C after the eight prefix bytes.
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(char((n >> shift) & 0xFF));
    return frame + payload;
}

void SimLogPort::stopListening()
{
    runIn(this, [this] {
        m_server->close();
        // QPointer skips sockets already deleted after a disconnect.
        for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets))
            if (socket)
                socket->abort();
    });
}

bool SimLogPort::listenAgain()
{
    bool ok = false;
    // m_port holds the port the first listen got, so the server comes back on the same one even
    // when that listen asked for port 0.
    runIn(this, [this, &ok] { ok = m_server->isListening() || m_server->listen(QHostAddress::LocalHost, m_port); });
    return ok;
}

void SimLogPort::setSwitchReply(SwitchReply mode)
{
    QMutexLocker locker(&m_lock);
    m_switchReply = mode;
}

void SimLogPort::queueStream(const QByteArray &piece)
{
    {
        QMutexLocker locker(&m_lock);
        m_stream.append(piece);
    }
    // Posted, so the write happens in the owner thread; while switched off writeQueued does
    // nothing and the piece waits for the switch.
    QMetaObject::invokeMethod(this, [this] { writeQueued(); }, Qt::QueuedConnection);
}

void SimLogPort::setStreamGap(int gapMs)
{
    QMutexLocker locker(&m_lock);
    m_gapMs = qMax(0, gapMs);
}

void SimLogPort::setAutoStream(int intervalMs)
{
    {
        QMutexLocker locker(&m_lock);
        m_autoMs = qMax(0, intervalMs);
    }
    QMetaObject::invokeMethod(this, [this] {
        if (!m_autoTimer) {
            // Created lazily inside the posted call, so the timer belongs to the owner thread that
            // runs it.
            m_autoTimer = new QTimer(this);
            connect(m_autoTimer, &QTimer::timeout, this, &SimLogPort::autoTick);
        }
        QMutexLocker locker(&m_lock);
        // m_autoMs is read again here, so of several quick calls the latest value decides.
        if (m_autoMs > 0)
            m_autoTimer->start(m_autoMs);
        else
            m_autoTimer->stop();
    }, Qt::QueuedConnection);
}

QStringList SimLogPort::switchCommands() const
{
    QMutexLocker locker(&m_lock);
    return m_switches;
}

bool SimLogPort::streaming() const
{
    QMutexLocker locker(&m_lock);
    return m_on;
}

int SimLogPort::queuedPieces() const
{
    QMutexLocker locker(&m_lock);
    return m_stream.size();
}

void SimLogPort::autoTick()
{
    QByteArray frame;
    {
        QMutexLocker locker(&m_lock);
        if (!m_on)
            return;
        const int n = m_autoCount++;
        frame = logFrame("Log Lvl=" + QByteArray::number(n % 8) + ";Log Data=sim log line " + QByteArray::number(n) + "\n;");
    }
    writeAll(frame);
}

void SimLogPort::writeQueued(bool fromChain)
{
    // One chain of timed writes at a time, so the pieces keep their gaps.
    if (m_chainRunning && !fromChain)
        return;
    // Reached only with no chain pending or from the chain's own timer, so the flag is cleared and
    // set again below if another gap follows.
    m_chainRunning = false;
    for (;;) {
        QByteArray piece;
        int gap = 0;
        {
            QMutexLocker locker(&m_lock);
            // Switched off or drained: the chain ends, and the next queueStream or switch-on
            // starts it again.
            if (!m_on || m_stream.isEmpty())
                return;
            piece = m_stream.takeFirst();
            gap = m_gapMs;
        }
        writeAll(piece);
        // With a gap, one piece per timer turn; with 0 the loop writes every queued piece in this
        // call.
        if (gap > 0) {
            m_chainRunning = true;
            QTimer::singleShot(gap, this, [this] { writeQueued(true); });
            return;
        }
    }
}

void SimLogPort::takeSwitch(QTcpSocket *socket, bool on, const QByteArray &payload)
{
    SwitchReply mode;
    QByteArray first;
    {
        QMutexLocker locker(&m_lock);
        // Recorded even when the reply is suppressed, in the order the commands arrived.
        m_switches << (on ? QStringLiteral("LOGACT1") : QStringLiteral("LOGACT0"));
        m_on = on;
        mode = m_switchReply;
        // The first piece is taken here so it leaves in the same write as the reply.
        if (on && mode == Switch_AckWithFirst && !m_stream.isEmpty())
            first = m_stream.takeFirst();
    }
    if (mode != Switch_Never) {
        // The reply echoes the command's own payload with an ACK byte appended.
        socket->write(SimFrames::reply7E01(payload + '\x06') + first);
        socket->flush();
    }
    // Switching on writes what is still queued; switching off only stops later writes.
    if (on)
        writeQueued();
}

SimLogPort::SimLogPort(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &SimLogPort::onNewConnection);
}

SimLogPort::~SimLogPort() = default;

bool SimLogPort::listen(quint16 port)
{
    const bool ok = m_server->listen(QHostAddress::LocalHost, port);
    // m_port is kept only on success, for listenAgain.
    if (ok)
        m_port = m_server->serverPort();
    return ok;
}

quint16 SimLogPort::port() const
{
    return m_server->serverPort();
}

void SimLogPort::setStoredLog(const QByteArray &log, int chunkSize, int pauseMs)
{
    QMutexLocker locker(&m_lock);
    m_storedLog = log;
    m_chunkSize = chunkSize;
    m_pauseMs = pauseMs;
}

void SimLogPort::setReplyHeaderOverride(const QByteArray &header)
{
    QMutexLocker locker(&m_lock);
    m_headerOverride = header;
}

int SimLogPort::queryCount() const
{
    QMutexLocker locker(&m_lock);
    return m_queries;
}

int SimLogPort::connectionCount() const
{
    QMutexLocker locker(&m_lock);
    return m_connections;
}

void SimLogPort::pushLog(const QByteArray &bytes)
{
    // Written to every connected socket whether or not the stream is switched on.
    QMetaObject::invokeMethod(this, [this, bytes] { writeAll(bytes); }, Qt::QueuedConnection);
}

void SimLogPort::dropConnections()
{
    QMetaObject::invokeMethod(this, [this] {
        for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets))
            if (socket)
                socket->abort();
    }, Qt::QueuedConnection);
}

void SimLogPort::writeAll(const QByteArray &bytes)
{
    for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets)) {
        // Sockets still in the list but no longer connected are skipped.
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
        }
    }
}

void SimLogPort::onNewConnection()
{
    // Takes every connection queued at once, since one signal may stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_sockets.append(socket);
        {
            QMutexLocker locker(&m_lock);
            ++m_connections;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_sockets.removeAll(socket);
            {
                QMutexLocker locker(&m_lock);
                --m_connections;
                // A device whose log link went stops streaming until it is switched on again.
                if (m_sockets.isEmpty())
                    m_on = false;
            }
            // deleteLater because the socket is still emitting the signal this slot handles.
            socket->deleteLater();
        });
    }
}

void SimLogPort::onReadyRead(QTcpSocket *socket)
{
    m_input += socket->readAll();
    CommandFrame command;
    while (SimFrames::takeCommandFrame(m_input, command)) {
        // Frames of another kind are consumed and dropped.
        if (command.kind != 1)
            continue;
        // The first payload byte is skipped for the switch commands, so any leading character
        // matches; the query must match the whole payload.
        const QByteArray text = command.payload.mid(1);
        if (text == "LOGACT1" || text == "LOGACT0") {
            takeSwitch(socket, text.endsWith('1'), command.payload);
            continue;
        }
        if (command.payload != "@LOGQRY")
            continue;
        QByteArray log, header;
        int chunkSize;
        int pauseMs;
        {
            QMutexLocker locker(&m_lock);
            ++m_queries;
            log = m_storedLog;
            chunkSize = m_chunkSize;
            pauseMs = m_pauseMs;
            header = m_headerOverride;
        }
        if (header.isEmpty())
            header = QByteArrayLiteral("\x02\x01" "0000@LOGQRY") + SimFrames::hex8(quint32(log.size()));
        if (chunkSize <= 0) {
            // Written in three parts: a large log is not copied into one reply first, so the
            // header leaves at once.
            socket->write(header);
            socket->flush();
            socket->write(log);
            socket->write(";\x03");
            socket->flush();
            continue;
        }
        const QByteArray reply = header + log + ";\x03";
        // Example: a 100-byte reply with chunkSize 40 goes out as 40, 40 and 20 bytes, each waited
        // out and followed by pauseMs of sleep that blocks the owner thread meanwhile.
        for (int i = 0; i < reply.size(); i += chunkSize) {
            socket->write(reply.mid(i, chunkSize));
            socket->flush();
            socket->waitForBytesWritten(zdtest::kHangBoundMs);
            QThread::msleep(pauseMs);
        }
    }
}

} // namespace zdsim
