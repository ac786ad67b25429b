#pragma once
// The page of the clock and stored-record dialog: reads and sets the device clock, chooses the
// format of the device's own time stamps, reads the records the scanner has stored (into the page
// and optionally a text file), deletes them, and exports the records of the last read as an .xls
// workbook. Settings live in group "NSync", read once at construction and written once at
// destruction.
//
// Threads: the page lives in the GUI thread. Every device command runs as a task on the device's
// command worker; a task never touches the page: it gets its command text (and, for a read, a
// shared ReadState) bound in, and its callback reaches the page through a guarded pointer and
// only closes the waiting indicator once the page is gone.

#include "tools/sync/SyncRecords.h"

#include "device/CommandTaskTypes.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class ZDDeviceCommand;
struct ZDSyncWidgetUi;

class ZDSyncWidget : public QWidget
{
    Q_OBJECT
public:
    using ResultMap = QMap<QString, QByteArray>;

    // What a read of stored records shares between the page (GUI thread) and its task (worker):
    // the steady-clock time of the last arrival and the stop request. The task holds it, so the
    // page may go while the read still runs.
    struct ReadState
    {
        std::atomic<qint64> lastArrivalMs{0};
        std::atomic<bool> stop{false};
        static qint64 nowMs();
        void touch() { lastArrivalMs.store(nowMs()); }
    };

    explicit ZDSyncWidget(QWidget *parent = nullptr);
    ~ZDSyncWidget() override;

    void loadSettings();
    void saveSettings();

    // One command, synchronously, on the calling thread (the worker): true when the device
    // acknowledged it; value receives the acknowledged reply value.
    static bool sendCommand(ZDDeviceCommandPtr cmd, const QString &text, QByteArray &value);
    // The task of every single-command action.
    static ResultMap runPendingCommand(ZDDeviceCommandPtr cmd, const QString &text);
    // The read's task: query, set, start, wait for quiet output, restore. Always {"result": "0"}.
    static ResultMap readRecordsTask(ZDDeviceCommandPtr cmd, const std::shared_ptr<ReadState> &state);

    // The ticked columns of the read records as .xls at `path` (ZDXls::exportExcel; `written`
    // gets the files it replaced).
    bool exportWorkbook(const QString &path, QStringList *written = nullptr);
    bool isReading() const { return m_read != nullptr; }

    // The quiet time that ends a read (5000 ms). A waiting read looks at it at every look, so a
    // test can keep a read open for as long as its records may take and then end it.
    static void setQuietPeriodMs(int ms);
    static int quietPeriodMs();

    // The path for a change of the file type to `index` (0 TXT, else CSV).
    static QString pathForFileType(const QString &path, int index);

    const QStringList &timeList() const { return m_timeList; }
    const QStringList &dataList() const { return m_dataList; }
    QString filePath() const { return m_filePath; }

public slots:
    void OnBarcodeReceived(const QByteArray &data);

private:
    void buildForm();
    void connectActions();
    using Callback = void (ZDSyncWidget::*)(const ResultMap &);
    void runCommand(const QString &text, Callback callback);
    void onTimeRead(const ResultMap &result);
    void onCommandFinished(const ResultMap &result);

    void readTime();
    void setTime();
    void sendTimeFormat(int radio, bool checked);
    void deleteRecords();
    void readRecords();
    void onReadRecordsFinished();
    void takeRecords(const QStringList &texts);
    void chooseOutputFile();
    void fileTypeChanged(int index);
    void exportRecords();

    ZDSyncWidgetUi *ui = nullptr;
    QString m_filePath;
    QString m_separator;
    QString m_lineEnding;
    QFile m_outputFile;
    ZDDeviceCommandPtr m_deviceCommand;
    QByteArray m_terminator;
    bool m_showSerial = false;
    bool m_showTime = false;
    std::shared_ptr<ReadState> m_read; // set while a read runs
    syncrecords::Splitter m_splitter;
    QStringList m_timeList;
    QStringList m_dataList;
    QString m_serialNumber;
};
