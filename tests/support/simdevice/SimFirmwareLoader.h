#pragma once
// The simulated device's firmware loader: takes a download the way a device's loader does
// (loader-entry frames, '?' / '<', command frames, data frames, erase and programming signals),
// checks every CRC-32, the frame count and order and the zero padding of each block's last frame,
// records what it got, and can be told to fail at each step.
//
// While the application runs (before a loader-entry frame and after "@Exit") the device answers
// ordinary command frames from a SimDeviceModel, so the kit's firmware pre-check and its idle
// probes are served on the same connection.
//
// SimFirmwareLoader is the byte-level state machine; SimFirmwareLoaderServer puts it on a
// loopback TCP port in a thread of its own, so a test can run a blocking download against it.
// Configuration and observation calls are safe from any thread.

#include "SimDeviceModel.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <mutex>
#include <QObject>
#include <QStringList>

#include <functional>

class QThread;
class QTcpServer;
class QTcpSocket;

namespace zdsim {

class SimFirmwareLoader : public QObject
{
    Q_OBJECT
public:
    enum class Fault {
        None,
        EntryNoAck,       // loader-entry frames get no 0x06
        NoLoaderPrompt,   // '?' gets no '<'
        RefuseDataLens,   // these parameters are answered '1'
        RefuseFrameSize,
        RefuseFrames,
        RefuseFileType,
        RefuseStart,      // ">Start" answered '1'
        RefuseErase,      // ">Erase" answered '1' (with start answer '4')
        EraseStalls,      // the erase sends its dots and never the ';'
        DataNoAck,        // data frame `frame` gets no '*'
        DataBadAck,       // data frame `frame` is answered '#'
        ProgramFail,      // programming ends with '!'
        ProgramDisconnect,// the connection drops while programming
        StepNoAck,        // "@NextDown" / "@NextBlock" get no answer
        RefuseRate,       // "#COMM:..." answered '1' (the loader keeps its rate)
        RetryNeverReady,  // ">Retry" is answered '2' for ever
    };
    Q_ENUM(Fault)

    struct Block {
        QByteArray fileType;          // the text after "!FileType:"
        quint32 dataLens = 0;
        quint32 frameSize = 0;
        quint32 frames = 0;
        QByteArray data;              // the block's bytes, padding removed
        bool programmed = false;
        qint64 dataNs = 0;            // from the start of the data to its last frame, as the device saw it
        qint64 startNs = 0;           // steady-clock times of the data's start and its last frame
        qint64 endNs = 0;
    };

    explicit SimFirmwareLoader(QObject *parent = nullptr);

    // ---- configuration
    // The fault strikes at block `block` (counted over the whole download; -1 every block) and,
    // for the data faults, at data frame `frame` of that block.
    void setFault(Fault fault, int block = 0, int frame = 0);
    // The answer to ">Start": '0' go on, '4' erase first (with `eraseDots` dots `gapMs` apart),
    // '3' erase first, the answer to ">Erase" saying it is done. A rate change "#COMM:..." is
    // answered '0' and the host's '*' that follows is echoed.
    void setStartAnswer(char answer, int eraseDots = 4, int gapMs = 5);
    // ">Start" answered '2' (setStartAnswer): ">Retry" is answered '2' `retries` times, then '0'.
    void setRetries(int retries);
    // The front end's line rate as the device sees it (a pty master's termios), 0 when unknown.
    // With it, the host's '*' after a rate change must come at the new rate.
    void setLineRateProbe(const std::function<quint32()> &probe);
    // "~upBlock~" is answered only while the line runs at `rate` (0: at any rate).
    void setUpBlockRate(quint32 rate);
    // '*' bytes sent while programming, `gapMs` apart, before the '^'.
    void setProgramming(int stars, int gapMs = 1);
    // While held, the end of a programming ('^', or the '!' of ProgramFail) stays back when it is
    // due; taking the hold off sends what was kept. The test, not the clock, says when the device
    // is done.
    void holdProgrammingEnd(bool hold);
    // Answer "@NextDown" / "@NextBlock" with a reply frame "0" instead of the single 0x06.
    void setStepAnswerAsFrame(bool frame);
    // Every reply frame carries a wrong CRC-32 (the text is still right).
    void setWrongReplyCrc(bool wrong);
    // The '<' answers to the second and later '?' of a probe burst go out `ms` later, as from a
    // busy device: the first answer is at once.
    void setLatePrompts(int ms);
    // Those answers held back instead, and sent right before the answer to the next data frame
    // or right before the next programming's end ('^'): answers queued behind the device's work.
    enum class HeldPrompts { None, BeforeDataAck, BeforeProgrammed };
    void setHeldPrompts(HeldPrompts until);
    // "~upDate~" makes the device re-enumerate: no 0x06, the signal reboot() instead, after which
    // its front end brings it back (in its loader) after `downMs`.
    void setRebootOnUpDate(bool reboot, int downMs = 300);
    int rebootDownMs() const;
    // "@Exit" is answered, then the device re-enumerates and comes back in its application.
    void setRebootOnExit(bool reboot);
    // Where the device comes back after its latest reboot: its loader or its application.
    bool rebootsIntoLoader() const;
    // What the application answers to command frames instead of its replies: nothing that a host
    // can cut as a reply frame (it waits until its time-out), or a reply frame that names the
    // command but whose text is no command list.
    enum class Garbage { None, Unframed, Unparsable };
    void setGarbageReplies(Garbage garbage);
    // Changes what the application answers to command frames.
    void changeModel(const std::function<void(SimDeviceModel &)> &change);

    // ---- observation
    // What the host did, in order: entry frames ("~upGrade~"), command texts, and "<data N>" once
    // a block's data is complete. Probes are not listed.
    QStringList events() const;
    QList<Block> blocks() const;
    // Protocol faults the host made (bad CRC, wrong count, non-zero padding, …); empty is good.
    QStringList violations() const;
    // Payloads of the command frames the application answered (prefix character and text).
    QList<QByteArray> deviceCommands() const;
    // Every byte the host sent since the last clear().
    qint64 bytesReceived() const;
    void clear();

    // ---- bytes
    void reset();                 // a new connection: the application runs again
    void resetIntoLoader();       // back after a reboot, the loader waiting
    void feed(const QByteArray &bytes);

signals:
    void output(const QByteArray &bytes);
    void dropConnection();
    void reboot();

private:
    enum class Mode { Application, Loader, Data };
    bool takeEntryFrame();
    bool takeDeviceFrame();
    bool takeCommandFrame();
    bool takeDataFrame();
    void handleCommand(const QByteArray &text);
    void reply(const QByteArray &text);
    void later(int ms, const QByteArray &bytes);
    void endProgrammingLater(int ms, const QByteArray &bytes);
    void startData();
    void program();
    bool faultHere(Fault fault) const;
    bool faultHere(Fault fault, int frame) const;
    QByteArray takeHeldPrompts(HeldPrompts at);
    void violation(const QString &what);

    mutable std::mutex m_lock;  // guards configuration and observations
    Fault m_fault = Fault::None;
    int m_faultBlock = 0;
    int m_faultFrame = 0;
    char m_startAnswer = '0';
    int m_eraseDots = 4;
    int m_eraseGapMs = 5;
    int m_stars = 2;
    int m_starGapMs = 1;
    bool m_stepAsFrame = false;
    bool m_wrongCrc = false;
    int m_latePromptMs = 0;
    int m_promptsInRow = 0;
    HeldPrompts m_heldPromptsUntil = HeldPrompts::None;
    QByteArray m_heldPrompts;
    bool m_holdEnd = false;
    QByteArray m_heldEnd;
    Garbage m_garbage = Garbage::None;
    bool m_rebootOnUpDate = false;
    bool m_rebootOnExit = false;
    bool m_rebootIntoLoader = true;
    int m_rebootDownMs = 300;
    int m_retries = 0;
    quint32 m_upBlockRate = 0;
    std::function<quint32()> m_lineRate;
    QStringList m_events;
    QList<Block> m_blocks;
    QStringList m_violations;
    SimDeviceModel m_model;
    QList<QByteArray> m_deviceCommands;
    qint64 m_bytesReceived = 0;

    // protocol state (the loader's thread only)
    Mode m_mode = Mode::Application;
    QByteArray m_input;
    Block m_current;
    quint32 m_framesReceived = 0;
    QElapsedTimer m_dataClock;
    int m_blockIndex = 0;
    int m_retriesLeft = 0;
    quint32 m_switchedRate = 0;   // the rate "#COMM" switched to, until the host's '*'
};

// Moves the loader into `thread`, starts it and runs `setUp` there (the front end's sockets and
// connections), returning once it ran.
void startLoaderThread(QThread *thread, SimFirmwareLoader *loader, const std::function<void()> &setUp);
// Ends a loader served in `thread` (started or not): `teardown` runs in that thread first, then
// the loader and the thread go.
void stopLoaderThread(QThread *thread, SimFirmwareLoader *loader, const std::function<void()> &teardown);

class SimFirmwareLoaderServer : public QObject
{
    Q_OBJECT
public:
    SimFirmwareLoaderServer();
    ~SimFirmwareLoaderServer() override;

    // Listens on 127.0.0.1, or on `address` (any of 127/8 serves on Linux, so each device can have
    // an address of its own), on a free port in a thread of its own. When the loader reboots, the
    // connection drops and nothing listens until its down time passed; then the same port
    // listens again.
    bool start();
    bool start(const QHostAddress &address);
    quint16 port() const { return m_port; }
    SimFirmwareLoader &loader() { return *m_loader; }

    // The device information this device reports; "DLL" is its download block size in KiB.
    void setDll(int kib);
    QMap<QString, QString> deviceInfo() const;

private:
    QThread *m_thread = nullptr;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_socket = nullptr;
    SimFirmwareLoader *m_loader = nullptr;
    QHostAddress m_address{QHostAddress::LocalHost};
    quint16 m_port = 0;
    int m_dll = 0;
    bool m_backFromReboot = false;   // the server's thread only
};

} // namespace zdsim
