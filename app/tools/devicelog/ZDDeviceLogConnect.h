#pragma once
// One device's log connection: routes the log data the kit delivers either to the live view
// (mode 1) or into .ZDlog files (mode 0), and runs the download of the device's stored log.
// Lives in the GUI thread; moved to a worker thread only for logRecv or downloadLog.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

class ZDDeviceLogConnect : public QObject
{
    Q_OBJECT
public:
    enum Mode { Mode_File = 0, Mode_Signal = 1 };

    explicit ZDDeviceLogConnect(const QString &id, const QMap<QString, QString> &info, QObject *parent = nullptr);

    void setDeviceInfo(const QMap<QString, QString> &info) { deviceInfo = info; }
    void setMode(int value) { mode = value; }
    void setTime(const QString &text) { timeText = text; }

    // Whether the kit holds the device's command connection open.
    bool isConnected();
    // Blocks while the kit reads the log connection; returns after stopLogRecv or a disconnect.
    void logRecv();
    // Any thread.
    void stopLogRecv();
    // Downloads the stored log into .ZDlog files; runs on a worker thread.
    void downloadLog();

    // The byte limit of one .ZDlog file; tests lower it to keep files small.
    static qint64 fileLimit();
    static void setFileLimit(qint64 bytes);

    // Pieces of the current download whose bytes could not be written (all or part). The
    // download dialog shows the row as failed when it is above 0 at the download's end.
    int failedPieces() const { return writeFailures; }
    // The file of number n of the current download.
    QString fileName(int n) const;

    QString deviceId;
    QMap<QString, QString> deviceInfo;
    QString fileBase;
    int fileIndex = 0;
    int fileBytes = 0;
    QString timeText;
    bool connected = false;
    int mode = -1; // routes nothing until a user chooses
    int writeFailures = 0;

signals:
    void connectFail();
    void connectSucc();
    void logUploadFail();
    void finishLogUpload();
    void dLogUpdateFinish();
    void logDataReceived(const QByteArray &data);
    void logDisconnect();

public slots:
    // The file writer: appends the piece to the current file, moving to the next file once the
    // current one reaches the limit. GUI thread.
    void logDataReceivedSlot(const QByteArray &data);

private:
    // Appends bytes to file n; false when the file could not be opened or not all was written.
    bool appendToFile(int n, const QByteArray &bytes);
    // The folder part of fileBase, and fileBase itself, from the settings and the device info.
    void prepareFileBase();
};
