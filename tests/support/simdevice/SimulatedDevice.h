#pragma once
// A simulated scanner on a loopback TCP port: answers 7E01 and 7E07 command frames from its
// SimDeviceModel, pushes RUNDAT frames and raw bytes on demand, and has switchable failure modes
// in the manner of a mock link. Like the real scanner it has a text client mode ("CLIENA1" is
// answered "CLIENA"="1"; then every line ending CR or LF is echoed back as pushed text until the
// line "exit") and drops the link after acknowledging a command that holds "REBOOT". Lives in the thread that creates it (or see SimDeviceThread);
// configuration calls are safe from any thread.

#include "SimCodeScript.h"
#include "SimDecodeExchange.h"
#include "SimDeviceModel.h"
#include "SimFrames.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRandomGenerator>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace zdsim {

class SimulatedDevice : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        None,
        NoReply,             // reads every frame, answers none
        LateReply,           // answers after lateReplyMs()
        NakAll,              // every command's status is NAK
        Garbage,             // answers with bytes that hold no frame
        GarbageBeforeReply,  // garbage bytes, then the real reply
        CloseMidReply,       // writes the first half of the reply, then drops the connection
    };
    Q_ENUM(Failure)

    explicit SimulatedDevice(QObject *parent = nullptr);
    ~SimulatedDevice() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Call in the device's thread.
    bool listen(quint16 port = 0);
    quint16 port() const;
    void close();

    // ---- configuration (any thread)
    void setFailure(Failure failure);
    Failure failure() const;
    void setLateReplyMs(int ms);
    int lateReplyMs() const;
    // While held, the model's replies (Failure None or NakAll) wait; releasing sends what waited,
    // in order, from the device's thread.
    void holdReplies(bool hold);
    // Sends the replies held so far, in order, from the device's thread; later ones are held
    // again, so a test can let one answer through at a time.
    void releaseHeldReplies();
    // Starts holding at the first frame whose command text (after its prefix) starts with `code`,
    // that frame's reply included, so a test can act inside the wait for that one answer.
    // holdReplies(false) ends it, also before the frame came.
    void holdRepliesFrom(const QByteArray &code);
    // Whether the frame holdRepliesFrom waits for has come since it was called.
    bool holdingFromCode() const;
    // Replies and pushes are written in chunks of random size in [minSize, maxSize], `gapMs` apart;
    // minSize 0 writes them whole.
    void setChunking(int minSize, int maxSize, int gapMs = 1, quint32 seed = 1);
    void setAnswerKeepAlive(bool answer);
    void setIdentity(const SimIdentity &identity);
    void setImage(const SimImage &image);
    void setSetting(const QString &code, const SimSetting &setting);
    QByteArray settingValue(const QString &code) const;
    // Runs `change` on the model under the lock, for anything the setters above do not cover.
    void changeModel(const std::function<void(SimDeviceModel &)> &change);

    void setDecode(const SimDecodeSettings &decode);
    // Codes answered with NAK whatever their value (beside the Failure modes).
    void setNakCodes(const QStringList &codes);
    void setAccount(const SimAccount &account);
    // Loads the settings from a description table (see SimDeviceModel::loadTable).
    bool loadTable(const QString &tableFile, const QString &offlineListFile);
    // Answers a frame with exactly this payload by `reply` instead of the model; an empty reply
    // leaves it unanswered.
    void setCannedReply(const QByteArray &payload, const QByteArray &reply);
    void clearCannedReplies();
    // Answers 7E01 frames whose first command has `code` by `script` instead of the model; an
    // empty script removes it.
    void setCodeScript(const QString &code, SimCodeScript script);
    // A restart: current values go back to the stored ones and every connection drops.
    void restart();

    // ---- traffic shaping, counted in frames received from the call on (any thread)
    // The connection drops when frame `frame` (1 = the next one) arrives, after its reply when
    // `answerFirst`; 0 switches it off.
    void setDropAfterFrame(int frame, bool answerFirst = false);
    // The reply to the i-th frame from now waits delaysMs[i] ms (later frames: no delay).
    void setFrameDelays(const QList<int> &delaysMs);

    // ---- observation (any thread)
    // The last image received by the decoding exchange, with its announced width and height.
    QByteArray decodedImage(int *width = nullptr, int *height = nullptr) const;
    QList<CommandFrame> receivedFrames() const;
    // The writes among the frames received (SimWrites.h): code -> the values written, in order.
    QMap<QString, QList<QByteArray>> receivedWrites() const;
    // The client-mode lines received, each with its terminator ("exit\n").
    QList<QByteArray> clientLines() const;
    // The body size of every frame received, in order.
    QList<int> receivedBodySizes() const;
    // Clears the frames and the client lines.
    void clearReceivedFrames();
    int connectionCount() const;

    // ---- unsolicited output (any thread; sent to every connection)
    void pushRunData(const QByteArray &data);
    void pushRaw(const QByteArray &bytes);

signals:
    void frameReceived(int kind, const QByteArray &payload);
    void clientConnected();
    void clientDisconnected();

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(Connection *connection);
    void handleFrame(Connection *connection, const CommandFrame &frame);
    // In client mode: takes the complete lines from the connection's input; false when none.
    bool takeClientLine(Connection *connection);
    void send(Connection *connection, const QByteArray &bytes, bool closeAfter = false);
    void sendOutput(Connection *connection, const QList<QByteArray> &messages, int delayMs);
    void drain(Connection *connection);
    void sendHeld(const QList<std::function<void()>> &held);
    void sendToAll(const QByteArray &bytes);
    // False when no script owns the frame.
    bool runCodeScript(Connection *connection, const CommandFrame &frame);
    void removeConnection(Connection *connection);

    QTcpServer *m_server = nullptr;
    QList<Connection *> m_connections;

    mutable QMutex m_lock;  // guards everything below
    SimDeviceModel m_model;
    QMap<QByteArray, QByteArray> m_canned;
    QMap<QString, SimCodeScript> m_codeScripts;
    Failure m_failure = Failure::None;
    int m_lateReplyMs = 1000;
    int m_chunkMin = 0;
    int m_chunkMax = 0;
    int m_chunkGapMs = 1;
    QRandomGenerator m_random;
    QList<CommandFrame> m_received;
    QList<QByteArray> m_clientLines;
    SimDecodeSettings m_decode;
    QByteArray m_decodedImage;
    int m_decodedWidth = 0;
    int m_decodedHeight = 0;
    int m_framesSinceShaping = 0;
    int m_dropAfterFrame = 0;
    bool m_dropAnswerFirst = false;
    QList<int> m_frameDelays;
    bool m_holdReplies = false;
    QByteArray m_holdFrom;
    bool m_holdingFromCode = false;
    QList<std::function<void()>> m_heldReplies;
};

// Holds the device's replies from the first frame whose command text starts with `code` on, and
// once that frame came sends what was held and runs `act` from a timer of `context`'s thread, so
// inside the nested event loop of the call that sent the frame: the user's action lands inside
// that call's wait however the machine schedules the test. Nothing runs if `context` goes first.
void actInsideWaitFor(SimulatedDevice *device, const QByteArray &code, QObject *context, std::function<void()> act);

} // namespace zdsim
