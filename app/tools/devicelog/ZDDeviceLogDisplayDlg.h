#pragma once
// The live log of one device: switches the device's log stream on, receives it on the device's
// log connection (a thread running the kit's blocking receive), cuts it into frames and shows one
// row per frame. A lost log connection starts a state checker that waits for the link and then
// restarts the stream. GUI thread, except the two worker threads named below.
#include "tools/devicelog/DeviceLogFrame.h"
#include "tools/devicelog/ZDDeviceLogConnect.h"

#include "widgets/NDialogEx.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <atomic>

class ComboBoxEx;
class QSortFilterProxyModel;
class QTableView;
class QThread;

// One received frame.
struct DeviceLogRecord
{
    QString time; // arrival, "yyyy-MM-dd_hh:mm:ss"
    int level = 0;
    QString data;
};

class DeviceLogTableModel : public QStandardItemModel
{
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
};

// Waits on its own thread until the kit holds the device's log connection open again, then asks
// for a reconnect. `running` is cleared from the GUI thread to end the wait.
class ConnStateCheckWorker : public QObject
{
    Q_OBJECT
public:
    explicit ConnStateCheckWorker(ZDDeviceLogConnect *connection, QObject *parent = nullptr);

    ZDDeviceLogConnect *connection;
    std::atomic<bool> running{true};

public slots:
    void checkState();

signals:
    void reconnect();

private:
    QString m_deviceId; // copied at creation: the checker never reads the connection's fields
};

class ZDDeviceLogDisplayDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDDeviceLogDisplayDlg(const QString &deviceId, QWidget *parent = nullptr);
    ~ZDDeviceLogDisplayDlg() override;

    void setLogLevels(const QStringList &levels);
    // Stops the stream and the checker once; later calls do nothing.
    void stopLog();
    // The open view of a device that has not been stopped, or null. A view has no parent and can
    // outlive the editor that opened it; a second view of the same device would share its log
    // connection and end its receive when it stopped, so an editor takes this one instead.
    static ZDDeviceLogDisplayDlg *openView(const QString &deviceId);

    // The records' limits: at most this many records and this many bytes of log text; the
    // oldest go first. Tests lower them (0 restores the defaults).
    static void setRecordLimits(int records, qint64 textBytes);
    static int recordLimit();
    static qint64 textByteLimit();

    // For tests.
    const QList<DeviceLogRecord> &logRecords() const { return records; }
    QStandardItemModel *tableModel() const { return model; }
    QSortFilterProxyModel *proxyModel() const { return proxy; }
    QTableView *tableView() const { return view; }
    ComboBoxEx *levelFilter() const { return levelBox; }
    bool isStreaming() const { return recvThread != nullptr; }
    bool isWaitingForDevice() const { return checkThread != nullptr; }
    bool isStopped() const { return stopped; }
    qint64 recordTextBytes() const { return m_textBytes; }

signals:
    void logDataReceivedFinish();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void cleanBtnClicked();
    void saveBtnClicked();
    void onCurrentIndexChanged(const QString &value);
    void logDataReceivedSlot(const QByteArray &data);
    void logDataDisconnect();

private:
    void startStream();
    // Mode 1 and the connection object's signals to this view.
    void routeToView();
    // After the switch-on: the receive thread.
    void startReceive();
    void stopStream();
    void teardownStream();
    void onReconnect();
    void stopChecker();
    // Parses one frame into a record and keeps it within the record limits.
    DeviceLogRecord addRecord(const QByteArray &payload, const QString &time);
    // Puts the newest of `fresh` into the table, which keeps no more rows than it shows.
    void showRows(const QList<DeviceLogRecord> &fresh);
    void fitColumns();

    QMap<int, QString> levelNames;
    QString deviceId;
    QList<DeviceLogRecord> records;
    DeviceLogTableModel *model = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
    QTableView *view = nullptr;
    DeviceLogFrame pending; // the frame reader and the start of a frame not yet whole
    ComboBoxEx *levelBox = nullptr;
    QThread *recvThread = nullptr;
    QThread *checkThread = nullptr;
    ConnStateCheckWorker *checker = nullptr;
    bool stopped = false;

    QPointer<ZDDeviceLogConnect> m_streamConnection; // the object moved to recvThread
    qint64 m_textBytes = 0;                            // bytes of text the records hold
};
