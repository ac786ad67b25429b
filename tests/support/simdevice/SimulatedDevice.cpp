/*
 * Serves the simulated device over loopback TCP on the object's thread, with a Connection per
 * accepted socket. onReadyRead() feeds input to the decode exchange first, then cuts command
 * frames for handleFrame(). handleFrame() records each frame and lets a code script, a slow run, a
 * canned reply or the model answer it. It then shapes the answer by the configured failure, delay,
 * drop or hold. Answers go through send(), which queues them whole or in random chunks, and
 * drain(), which writes the queue. Setters and getters take m_lock; socket work from other threads
 * is queued to the device's thread.
 */
#include "SimulatedDevice.h"

#include "SimWrites.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace zdsim {

struct SimulatedDevice::Connection : QObject
{
    // Set once the connection is removed; timers and queued lambdas check it before writing.
    bool closed = false;
    // While set, input is read as text lines and echoed instead of as frames.
    bool clientMode = false;
    struct Chunk
    {
        QByteArray bytes;
        // After this chunk, drain() closes the connection instead of writing on.
        bool closeAfter = false;
    };
    // Becomes null once the socket is deleted, which the callers check before using it.
    QPointer<QTcpSocket> socket;
    QByteArray input;
    SimDecodeExchange decode;
    QList<Chunk> output;
    // Parented to the socket, so it goes away with it; single-shot, restarted per chunk gap.
    QTimer *drainTimer = nullptr;
};

SimulatedDevice::SimulatedDevice(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_random(1)
{
    connect(m_server, &QTcpServer::newConnection, this, &SimulatedDevice::onNewConnection);
}

SimulatedDevice::~SimulatedDevice()
{
    close();
}

bool SimulatedDevice::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 SimulatedDevice::port() const
{
    return m_server->serverPort();
}

void SimulatedDevice::close()
{
    m_server->close();
    // Works on a copy, because removeConnection() changes m_connections.
    const QList<Connection *> connections = m_connections;
    for (Connection *connection : connections) {
        if (connection->socket)
            connection->socket->abort();
        removeConnection(connection);
    }
}

void SimulatedDevice::setFailure(Failure failure)
{
    QMutexLocker locker(&m_lock);
    m_failure = failure;
    // NakAll is also handed to the model, which builds the NAK answers itself.
    m_model.nakAll = failure == Failure::NakAll;
}

SimulatedDevice::Failure SimulatedDevice::failure() const
{
    QMutexLocker locker(&m_lock);
    return m_failure;
}

void SimulatedDevice::setLateReplyMs(int ms)
{
    QMutexLocker locker(&m_lock);
    m_lateReplyMs = ms;
}

int SimulatedDevice::lateReplyMs() const
{
    QMutexLocker locker(&m_lock);
    return m_lateReplyMs;
}

void SimulatedDevice::holdReplies(bool hold)
{
    QList<std::function<void()>> held;
    {
        QMutexLocker locker(&m_lock);
        m_holdReplies = hold;
        if (!hold) {
            m_holdFrom.clear();
            // Ending the hold also drops an armed holdRepliesFrom(). Held replies are sent outside
            // the lock.
            held.swap(m_heldReplies);
        }
    }
    sendHeld(held);
}

// Sends what was held but leaves hold on, so later replies are held again.
void SimulatedDevice::releaseHeldReplies()
{
    QList<std::function<void()>> held;
    {
        QMutexLocker locker(&m_lock);
        held.swap(m_heldReplies);
    }
    sendHeld(held);
}

void SimulatedDevice::holdRepliesFrom(const QByteArray &code)
{
    QMutexLocker locker(&m_lock);
    // Arms the hold only. handleFrame() turns it on at the first frame whose code, after the
    // prefix, starts with `code`.
    m_holdFrom = code;
    m_holdingFromCode = false;
}

bool SimulatedDevice::holdingFromCode() const
{
    QMutexLocker locker(&m_lock);
    return m_holdingFromCode;
}

void SimulatedDevice::sendHeld(const QList<std::function<void()>> &held)
{
    if (!held.isEmpty())
        QMetaObject::invokeMethod(this, [held] { for (const auto &reply : held) reply(); }, Qt::QueuedConnection);
}

void SimulatedDevice::setChunking(int minSize, int maxSize, int gapMs, quint32 seed)
{
    QMutexLocker locker(&m_lock);
    // Negative values clamp to 0, and max rises to min. (10, 4, -5) gives fixed 10-byte chunks
    // with no gap; a min of 0 turns chunking off.
    m_chunkMin = qMax(0, minSize);
    m_chunkMax = qMax(m_chunkMin, maxSize);
    m_chunkGapMs = qMax(0, gapMs);
    m_random.seed(seed);
}

void SimulatedDevice::setAnswerKeepAlive(bool answer)
{
    QMutexLocker locker(&m_lock);
    m_model.answerKeepAlive = answer;
}

void SimulatedDevice::setIdentity(const SimIdentity &identity)
{
    QMutexLocker locker(&m_lock);
    m_model.identity = identity;
}

void SimulatedDevice::setImage(const SimImage &image)
{
    QMutexLocker locker(&m_lock);
    m_model.image = image;
}

void SimulatedDevice::setSetting(const QString &code, const SimSetting &setting)
{
    QMutexLocker locker(&m_lock);
    m_model.settings.insert(code, setting);
}

QByteArray SimulatedDevice::settingValue(const QString &code) const
{
    QMutexLocker locker(&m_lock);
    return m_model.settings.value(code).current;
}

void SimulatedDevice::changeModel(const std::function<void(SimDeviceModel &)> &change)
{
    QMutexLocker locker(&m_lock);
    change(m_model);
}

QList<CommandFrame> SimulatedDevice::receivedFrames() const
{
    QMutexLocker locker(&m_lock);
    return m_received;
}

QMap<QString, QList<QByteArray>> SimulatedDevice::receivedWrites() const
{
    return writesByCode(receivedFrames());
}

QList<QByteArray> SimulatedDevice::clientLines() const
{
    QMutexLocker locker(&m_lock);
    return m_clientLines;
}

void SimulatedDevice::clearReceivedFrames()
{
    QMutexLocker locker(&m_lock);
    m_received.clear();
    m_clientLines.clear();
}

int SimulatedDevice::connectionCount() const
{
    QMutexLocker locker(&m_lock);
    return m_connections.size();
}

void SimulatedDevice::pushRunData(const QByteArray &data)
{
    // A length frame of kind 8 whose payload is "#RUNDAT" followed by the data.
    pushRaw(SimFrames::lengthFrame(8, "#RUNDAT" + data));
}

void SimulatedDevice::pushRaw(const QByteArray &bytes)
{
    // Sockets belong to the device's thread.
    QMetaObject::invokeMethod(this, [this, bytes] { sendToAll(bytes); }, Qt::QueuedConnection);
}

void SimulatedDevice::sendToAll(const QByteArray &bytes)
{
    const QList<Connection *> connections = m_connections;
    for (Connection *connection : connections)
        send(connection, bytes);
}

void SimulatedDevice::onNewConnection()
{
    // Takes every pending socket, since one signal may stand for several connections.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *connection = new Connection;
        connection->setParent(this);
        connection->socket = socket;
        // A device hands each result out as it is made; with Nagle's algorithm a reply written
        // while earlier pushes wait for their acknowledgement sat out the peer's delayed ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connection->drainTimer = new QTimer(socket);
        connection->drainTimer->setSingleShot(true);
        // The lambdas capture the raw pointer. removeConnection() disconnects the socket and stops
        // the timer, so they cannot fire once it is freed.
        connect(connection->drainTimer, &QTimer::timeout, this, [this, connection] { drain(connection); });
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] { removeConnection(connection); });
        {
            QMutexLocker locker(&m_lock);
            m_connections.append(connection);
        }
        emit clientConnected();
    }
}

void SimulatedDevice::removeConnection(Connection *connection)
{
    {
        QMutexLocker locker(&m_lock);
        // A connection that is already removed is left alone. Calls from both an explicit abort
        // and the disconnected signal are therefore harmless.
        if (!m_connections.removeOne(connection))
            return;
    }
    // Callers up the stack may still hold the connection: free it from the event loop.
    connection->closed = true;
    connection->drainTimer->stop();
    connection->output.clear();
    if (connection->socket) {
        // No readyRead or disconnected from this socket reaches the device afterwards.
        connection->socket->disconnect(this);
        connection->socket->deleteLater();
    }
    connection->deleteLater();
    emit clientDisconnected();
}

void SimulatedDevice::onReadyRead(Connection *connection)
{
    if (connection->closed || !connection->socket)
        return;
    connection->input += connection->socket->readAll();
    while (!connection->closed) {
        if (connection->clientMode) {
            if (!takeClientLine(connection))
                return;
            continue;
        }
        // Settings are copied under the lock, so the decode exchange runs without it.
        SimDecodeSettings decode;
        {
            QMutexLocker locker(&m_lock);
            decode = m_decode;
        }
        QByteArray answers;
        const bool tookDecode = connection->decode.take(connection->input, decode, answers);
        if (tookDecode) {
            QMutexLocker locker(&m_lock);
            // Only the most recent decode is kept, for decodedImage().
            m_decodedImage = connection->decode.receivedImage();
            m_decodedWidth = connection->decode.width();
            m_decodedHeight = connection->decode.height();
        }
        if (!answers.isEmpty() && decode.answerDelayMs > 0) {
            QPointer<Connection> guard = connection;
            QTimer::singleShot(decode.answerDelayMs, Qt::PreciseTimer, this, [this, guard, answers] {
                if (guard && !guard->closed)
                    send(guard, answers);
            });
        } else if (!answers.isEmpty()) {
            send(connection, answers);
        }
        // While the decode exchange claims the input, frames are not cut from it. The loop waits
        // for more data unless the exchange just made progress.
        if (connection->decode.holdsInput(connection->input)) {
            if (!tookDecode)
                return;
            continue;
        }
        CommandFrame frame;
        // The loop ends once neither the decode exchange nor a frame took anything.
        if (SimFrames::takeCommandFrame(connection->input, frame))
            handleFrame(connection, frame);
        else if (!tookDecode)
            return;
    }
}

bool SimulatedDevice::takeClientLine(Connection *connection)
{
    // The first CR or LF ends a line. In "ab\r\n", "ab" is echoed, and the lone "\n" then gives an
    // empty line that is recorded but not echoed.
    int end = -1;
    for (int i = 0; i < connection->input.size() && end < 0; ++i)
        if (connection->input.at(i) == '\r' || connection->input.at(i) == '\n')
            end = i;
    if (end < 0)
        return false;
    const QByteArray line = connection->input.left(end);
    {
        QMutexLocker locker(&m_lock);
        // Recorded with its terminator, as it arrived.
        m_clientLines.append(connection->input.left(end + 1));
    }
    connection->input.remove(0, end + 1);
    if (line == "exit")
        connection->clientMode = false;
    else if (!line.isEmpty())
        send(connection, line + "\r\n");
    return true;
}

void SimulatedDevice::setNakCodes(const QStringList &codes)
{
    QMutexLocker locker(&m_lock);
    m_model.nakCodes = codes;
}

void SimulatedDevice::setAccount(const SimAccount &account)
{
    QMutexLocker locker(&m_lock);
    m_model.account = account;
}

bool SimulatedDevice::loadTable(const QString &tableFile, const QString &offlineListFile)
{
    QMutexLocker locker(&m_lock);
    return m_model.loadTable(tableFile, offlineListFile);
}

void SimulatedDevice::setCannedReply(const QByteArray &payload, const QByteArray &reply)
{
    QMutexLocker locker(&m_lock);
    m_canned.insert(payload, reply);
}

void SimulatedDevice::setCodeScript(const QString &code, SimCodeScript script)
{
    QMutexLocker locker(&m_lock);
    // An empty script removes the code's entry.
    if (script)
        m_codeScripts.insert(code, std::move(script));
    else
        m_codeScripts.remove(code);
}

bool SimulatedDevice::runCodeScript(Connection *connection, const CommandFrame &frame)
{
    // Only kind 1 frames with a 6-character code are scripted; a prefixed payload needs 7 bytes.
    if (frame.kind != 1 || frame.payload.size() < 6)
        return false;
    // A command without '@' or '#' (the camera's queries such as "ATLQPR") is answered with '@',
    // as the model answers it.
    const bool prefixed = frame.payload[0] == '@' || frame.payload[0] == '#';
    if (prefixed && frame.payload.size() < 7)
        return false;
    const char prefix = prefixed ? frame.payload[0] : '@';
    const int codeAt = prefixed ? 1 : 0;
    const QString code = QString::fromLatin1(frame.payload.mid(codeAt, 6));
    SimCodeScript script;
    {
        QMutexLocker locker(&m_lock);
        script = m_codeScripts.value(code);
    }
    if (!script)
        return false;
    // The parameter stops at the first ';'. "@ABCDEF12;XY" gives code "ABCDEF" and parameter "12".
    QByteArray parameter = frame.payload.mid(codeAt + 6);
    const int end = parameter.indexOf(';');
    if (end >= 0)
        parameter.truncate(end);
    const SimScriptedAnswer answer = script(parameter); // outside the lock: it may configure the device
    emit frameReceived(frame.kind, frame.payload);
    if (answer.reply == SimScriptedAnswer::Reply::Drop) {
        if (connection->socket)
            connection->socket->abort();
        removeConnection(connection);
        return true;
    }
    // Any other reply kind sends no reply, but its pushes still go out.
    QByteArray reply;
    if (answer.reply == SimScriptedAnswer::Reply::Ack)
        reply = SimFrames::reply7E01(QByteArray(1, prefix) + code.toLatin1() + answer.value + '\x06');
    else if (answer.reply == SimScriptedAnswer::Reply::Nak)
        reply = SimFrames::reply7E01(QByteArray(1, prefix) + code.toLatin1() + '\x15');
    QPointer<Connection> guard = connection;
    const QList<QPair<int, QByteArray>> pushes = answer.pushes;
    // Each push's delay counts from when finish runs, that is, after the answer's delay.
    auto finish = [this, guard, reply, pushes] {
        if (!guard || guard->closed)
            return;
        if (!reply.isEmpty())
            send(guard, reply);
        for (const auto &push : pushes) {
            const QByteArray bytes = push.second;
            QTimer::singleShot(qMax(0, push.first), Qt::PreciseTimer, this, [this, guard, bytes] {
                if (guard && !guard->closed)
                    send(guard, bytes);
            });
        }
    };
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, Qt::PreciseTimer, this, finish);
    else
        finish();
    return true;
}

void SimulatedDevice::clearCannedReplies()
{
    QMutexLocker locker(&m_lock);
    m_canned.clear();
}

void SimulatedDevice::restart()
{
    {
        QMutexLocker locker(&m_lock);
        // Stored settings come back at once; the connections are closed later on the device's
        // thread.
        m_model.restoreStored();
    }
    // Sockets belong to the device's thread; the server keeps listening.
    QMetaObject::invokeMethod(this, [this] {
        const QList<Connection *> connections = m_connections;
        for (Connection *connection : connections) {
            if (connection->socket)
                connection->socket->abort();
            removeConnection(connection);
        }
    }, Qt::QueuedConnection);
}

void SimulatedDevice::setDropAfterFrame(int frame, bool answerFirst)
{
    QMutexLocker locker(&m_lock);
    // Frame delays and drops share one counter, reset by each of these setters, so both count
    // frames from the last call.
    m_framesSinceShaping = 0;
    // 0 turns dropping off; n drops the connection at the n-th frame counted from now.
    m_dropAfterFrame = qMax(0, frame);
    m_dropAnswerFirst = answerFirst;
}

void SimulatedDevice::setFrameDelays(const QList<int> &delaysMs)
{
    QMutexLocker locker(&m_lock);
    m_framesSinceShaping = 0;
    // Entry n delays the answer to the n-th frame after this call; frames beyond the list get no
    // delay.
    m_frameDelays = delaysMs;
}

QList<int> SimulatedDevice::receivedBodySizes() const
{
    QMutexLocker locker(&m_lock);
    QList<int> sizes;
    for (const CommandFrame &f : m_received)
        sizes << f.bodySize;
    return sizes;
}

void SimulatedDevice::setDecode(const SimDecodeSettings &decode)
{
    QMutexLocker locker(&m_lock);
    m_decode = decode;
}

QByteArray SimulatedDevice::decodedImage(int *width, int *height) const
{
    QMutexLocker locker(&m_lock);
    if (width)
        *width = m_decodedWidth;
    if (height)
        *height = m_decodedHeight;
    return m_decodedImage;
}

void SimulatedDevice::handleFrame(Connection *connection, const CommandFrame &frame)
{
    QByteArray reply;
    Failure failure;
    int lateMs;
    int delayMs = 0;
    bool drop = false;
    bool answerBeforeDrop = false;
    int learnMs = -1;
    QList<QByteArray> output; // device output that follows the reply (stored records)
    int outputDelayMs = 0;
    const bool prefixed = !frame.payload.isEmpty() && (frame.payload[0] == '@' || frame.payload[0] == '#');
    {
        QMutexLocker locker(&m_lock);
        CommandFrame stamped = frame;
        QElapsedTimer clock;
        clock.start();
        // The stamp comes from the monotonic clock's reference; bodySize leaves out the prefix
        // byte.
        stamped.receivedMs = clock.msecsSinceReference();
        stamped.bodySize = frame.payload.size() - (prefixed ? 1 : 0);
        m_received.append(stamped);
    }
    // Frames are recorded before the script runs, so scripted frames appear in receivedFrames()
    // too.
    if (runCodeScript(connection, frame))
        return;
    {
        QMutexLocker locker(&m_lock);
        // A slow run needs a value after the code that is no query mark. "@ABCDEF1" looks up
        // slowCodes["ABCDEF"], while "@ABCDEF*" does not.
        if (m_model.learns && frame.payload.mid(1).startsWith("ATLSTA"))
            learnMs = m_model.learnMs;
        else if (prefixed && frame.payload.size() > 7 && !QByteArray("*^&").contains(frame.payload[7]))
            learnMs = m_model.slowCodes.value(QString::fromLatin1(frame.payload.mid(1, 6)), -1); // a run, not a query
    }
    if (learnMs >= 0) {
        // Learning (or a slow run) takes a while; its outcome is the model's answer once it is over.
        emit frameReceived(frame.kind, frame.payload);
        QPointer<Connection> guard = connection;
        // The model answers when the timer fires, so the answer reflects the model's state at that
        // time.
        QTimer::singleShot(learnMs, this, [this, guard, frame] {
            QByteArray learnt;
            {
                QMutexLocker locker(&m_lock);
                learnt = m_model.answer(frame.kind, frame.payload);
            }
            if (guard && !guard->closed && !learnt.isEmpty())
                send(guard, learnt);
        });
        return;
    }
    {
        QMutexLocker locker(&m_lock);
        const auto canned = m_canned.constFind(frame.payload);
        // A canned reply must match the whole payload exactly and takes precedence over the model.
        reply = canned != m_canned.cend() ? canned.value() : m_model.answer(frame.kind, frame.payload);
        if (!m_holdFrom.isEmpty() && frame.payload.mid(1).startsWith(m_holdFrom)) {
            m_holdReplies = true;
            m_holdingFromCode = true;
            m_holdFrom.clear();
        }
        failure = m_failure;
        lateMs = m_lateReplyMs;
        // Only frames that reach this point count toward delays and drops; scripted and slow
        // frames do not.
        const int index = m_framesSinceShaping++;
        delayMs = index < m_frameDelays.size() ? m_frameDelays.at(index) : 0;
        // Pending output is taken here whatever happens next, so a failure mode that never sends
        // it loses it.
        output = m_model.storedRecords.pendingOutput;
        m_model.storedRecords.pendingOutput.clear();
        outputDelayMs = m_model.storedRecords.outputDelayMs;
        if (m_dropAfterFrame > 0 && index + 1 == m_dropAfterFrame) {
            drop = true;
            answerBeforeDrop = m_dropAnswerFirst;
            m_dropAfterFrame = 0;
        }
    }
    emit frameReceived(frame.kind, frame.payload);
    if (drop) {
        // When answering first, the reply goes out and drain() closes the socket afterwards. The
        // disconnected signal removes the connection then.
        if (answerBeforeDrop && !reply.isEmpty())
            send(connection, reply, true);
        else if (connection->socket)
            connection->socket->abort();
        if (!answerBeforeDrop || reply.isEmpty())
            removeConnection(connection);
        return;
    }
    // After the acknowledgement, later input is read as lines until "exit".
    if (frame.kind == 1 && failure == Failure::None && frame.payload.mid(1) == "CLIENA1") {
        send(connection, SimFrames::reply7E01(frame.payload.left(1) + "CLIENA1\x06"));
        connection->clientMode = true;
        return;
    }
    if (frame.kind == 1 && failure == Failure::None && frame.payload.toUpper().contains("REBOOT")) {
        // The payload is echoed with ACK before the device closes, as a reboot would.
        send(connection, SimFrames::reply7E01(frame.payload + '\x06'), true);
        return;
    }
    if (reply.isEmpty())
        return;
    // A frame delay applies only without a failure mode, and it bypasses the reply hold.
    if (delayMs > 0 && (failure == Failure::None || failure == Failure::NakAll)) {
        QPointer<Connection> guard = connection;
        QTimer::singleShot(delayMs, this, [this, guard, reply, output, outputDelayMs] {
            if (guard && !guard->closed) {
                send(guard, reply);
                sendOutput(guard, output, outputDelayMs);
            }
        });
        return;
    }

    switch (failure) {
    case Failure::NoReply:
        return;
    case Failure::LateReply: {
        QPointer<Connection> guard = connection;
        // A late reply leaves out the following device output.
        QTimer::singleShot(lateMs, this, [this, guard, reply] {
            if (guard && !guard->closed)
                send(guard, reply);
        });
        return;
    }
    case Failure::Garbage:
        send(connection, QByteArray("\x01garbage\x7F no frame here \xFF", 26).repeated(2));
        return;
    case Failure::GarbageBeforeReply:
        send(connection, QByteArray("\x01garbage\xFF", 10) + reply);
        return;
    case Failure::CloseMidReply:
        // For a 20-byte reply, 10 bytes go out and the connection closes.
        send(connection, reply.left(reply.size() / 2), true);
        return;
    case Failure::None:
    case Failure::NakAll: {
        QMutexLocker locker(&m_lock);
        if (m_holdReplies) {
            QPointer<Connection> guard = connection;
            m_heldReplies.append([this, guard, reply, output, outputDelayMs] {
                if (guard && !guard->closed) {
                    send(guard, reply);
                    sendOutput(guard, output, outputDelayMs);
                }
            });
            return;
        }
        // send() takes m_lock itself, so the lock is released before sending.
        locker.unlock();
        send(connection, reply);
        sendOutput(connection, output, outputDelayMs);
        return;
    }
    }
}

void SimulatedDevice::sendOutput(Connection *connection, const QList<QByteArray> &messages, int delayMs)
{
    if (messages.isEmpty())
        return;
    // Apart from the reply, as a device's output follows its acknowledgement.
    QPointer<Connection> guard = connection;
    // One timer sends all messages, each checking that the connection still stands.
    QTimer::singleShot(delayMs, this, [this, guard, messages] {
        for (const QByteArray &m : messages)
            if (guard && !guard->closed)
                send(guard, m);
    });
}

void SimulatedDevice::send(Connection *connection, const QByteArray &bytes, bool closeAfter)
{
    if (connection->closed)
        return;
    int chunkMin, chunkMax;
    {
        QMutexLocker locker(&m_lock);
        chunkMin = m_chunkMin;
        chunkMax = m_chunkMax;
        if (chunkMin <= 0) {
            connection->output.append({bytes, closeAfter});
        } else {
            for (int at = 0; at < bytes.size();) {
                // Each chunk is between min and max bytes inclusive; the last may be shorter. For
                // example, 10 bytes in 3..4 might go as 4, 3, 3.
                const int size = int(m_random.bounded(chunkMin, chunkMax + 1));
                connection->output.append({bytes.mid(at, size), false});
                at += size;
            }
            if (closeAfter)
                connection->output.append({QByteArray(), true});
        }
    }
    // While the timer runs, a chunk gap is pending and the new bytes wait behind it.
    if (!connection->drainTimer->isActive())
        drain(connection);
}

void SimulatedDevice::drain(Connection *connection)
{
    if (connection->closed || !connection->socket || connection->output.isEmpty())
        return;
    int gapMs;
    bool chunked;
    {
        QMutexLocker locker(&m_lock);
        gapMs = m_chunkGapMs;
        chunked = m_chunkMin > 0;
    }
    // Whole replies go out at once; chunks one per timer tick, so the reader sees them apart.
    do {
        // The chunk is taken off the queue before the write, so a reentrant call cannot send it
        // twice.
        const Connection::Chunk chunk = connection->output.takeFirst();
        if (!chunk.bytes.isEmpty()) {
            connection->socket->write(chunk.bytes);
            connection->socket->flush();
        }
        if (chunk.closeAfter) {
            connection->output.clear();
            connection->socket->flush();
            // disconnectFromHost() lets written data go out before the socket closes, unlike
            // abort().
            connection->socket->disconnectFromHost();
            return;
        }
    } while (!chunked && !connection->output.isEmpty());
    if (!connection->output.isEmpty())
        connection->drainTimer->start(gapMs);
}

void actInsideWaitFor(SimulatedDevice *device, const QByteArray &code, QObject *context, std::function<void()> act)
{
    // Arms the hold, then polls every 10 ms on context's thread until a frame with `code` has
    // turned it on. It then releases the hold and runs act. The timer dies with context; if the
    // device is gone, act never runs.
    device->holdRepliesFrom(code);
    // Without a parent: `act` may delete `context`.
    auto *poll = new QTimer;
    QObject::connect(context, &QObject::destroyed, poll, &QObject::deleteLater);
    QPointer<SimulatedDevice> guard(device);
    QObject::connect(poll, &QTimer::timeout, context, [poll, guard, act] {
        if (guard && !guard->holdingFromCode())
            return;
        poll->stop();
        poll->deleteLater();
        if (!guard)
            return;
        // Let go first: `act` may wait for an answer itself. The waiting call cannot take its
        // answer before this timer's slot has returned.
        guard->holdReplies(false);
        act();
    });
    poll->start(10);
}

} // namespace zdsim
