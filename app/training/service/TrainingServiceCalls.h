#pragma once
// The training service's requests, one small call object per request kind. The caller creates
// the object without parent, moves it to a QThread of its own, starts the work slot from the
// thread's started signal and, in the slot receiving the final result, quits and waits for the
// thread and deletes both. Inside its thread the object sends its request(s) with a
// QNetworkAccessManager and waits in a local event loop; every exchange fails when no byte has
// moved for the stall bound of TrainingServiceTiming. A receiver that gives a call up aborts it
// first (TrainingCall::abort), so quitting and waiting for its thread takes no time.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>

class FilePartUpload;
class QNetworkAccessManager;
class QNetworkReply;
class QThread;

// The base URL of the service: settings group "training", key "url".
QString trainingServiceBaseUrl();
extern const char *const kDefaultTrainingServiceUrl;

// The dataset archive's entries: bare file names, and "<k>/name" for the k-th further image of a
// name already taken (images of one name from several folders all reach the service).
QList<QPair<QString, QString>> trainingArchiveEntries(const QStringList &files);

// What every call shares: its exchanges' wait and the pauses between polls, both cut short by
// abort(). The receiver aborts a call it abandons (the wizard closing mid-run): an aborted call
// sends nothing more, its pending exchange ends at once, and its work slot returns soon; its
// result signals then mean nothing.
class TrainingCall : public QObject
{
    Q_OBJECT
public:
    explicit TrainingCall(QObject *parent = nullptr) : QObject(parent) {}
    // Any thread may call it.
    virtual void abort();
    bool isAborted() const { return m_aborted.load(); }
    // In the call's thread: waits for the reply in a local event loop. An abort, or the thread
    // being told to quit, ends the wait with the reply aborted.
    void waitForReply(QNetworkReply *reply);

protected:
    // In the call's thread: sleeps ms; false (at once) when the call is aborted.
    bool pause(int ms);

private:
    std::atomic<bool> m_aborted{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QNetworkReply *m_pending = nullptr; // guarded by m_mutex; set and cleared by the call's thread
};

// Quits the call's thread and deletes thread and call once the thread has ended, waiting at most
// timeoutMs (abort the call first). A thread that takes longer is left to end on its own and
// frees both then. True when both are gone on return.
bool endCallThread(QObject *call, int timeoutMs);

class FileUpload : public TrainingCall
{
    Q_OBJECT
public:
    FileUpload(const QStringList &files, QObject *parent = nullptr);
    // Joins the part threads still running (their exchanges aborted).
    ~FileUpload() override;
    // Aborts the parts under way too.
    void abort() override;
    // Skips the packing and uploads the archive at zipPath as it stands.
    void usePackedArchive(const QString &zipPath) { m_packedArchive = zipPath; }

public slots:
    void doUpload();

signals:
    void uploadProgress(qlonglong persent);
    void uploadFinished(bool success, QString msg);
    // One per part thread started, with the part's index (watched by tests).
    void partStarted(int index);
    void partFinished(int index);

private slots:
    void onPartFinished(int index, bool success, QString msg);

private:
    bool startPart(qint64 index);
    void mergeDataset();
    void finish(bool success, const QString &msg);
    bool anyUploading() const;

    QStringList m_files;
    QString m_url;
    QNetworkAccessManager *m_manager = nullptr; // made by doUpload, in the call's thread
    qint64 m_totalChunks = 0;
    QVector<int> m_chunkStates;
    QString m_lastError;
    QString m_zipPath;
    QString m_packedArchive;
    bool m_finished = false;
    // The parts under way with their threads: added and removed in this call's thread, read by
    // abort() from any thread.
    mutable std::mutex m_partsMutex;
    QList<QPair<FilePartUpload *, QThread *>> m_parts;
};

class FilePartUpload : public TrainingCall
{
    Q_OBJECT
public:
    FilePartUpload(const QByteArray &data, QUrl url, int index, QObject *parent = nullptr);

public slots:
    void doUpload();

signals:
    void uploadFinished(int index, bool success, QString msg);

private:
    int m_index;
    QByteArray m_data;
    QUrl m_url;
    QNetworkAccessManager *m_manager = nullptr; // made by doUpload, in the part's thread
};

class TrainStart : public TrainingCall
{
    Q_OBJECT
public:
    explicit TrainStart(QObject *parent = nullptr);

public slots:
    void doTrain();

signals:
    void trainStartResult(bool success, QString errMsg);

private:
    bool loadParam(const QString &path);

    QString m_url;
    QString m_fileMd5;
    QString m_task;
    double m_lr = 0;
    int m_epochs = 0;
    double m_imgWidth = 0;
    double m_imgHeight = 0;
    int m_modelId = 0;
    int m_batchSize = 0;
    QString m_modelDescribes;
};

class GetTaskStatus : public TrainingCall
{
    Q_OBJECT
public:
    explicit GetTaskStatus(QObject *parent = nullptr);

public slots:
    void getStatus();
    void stop();

signals:
    void statusResult(bool succ, QString status);

private:
    std::atomic<bool> m_running{true};
    QString m_url;
};

class GetTaskLog : public TrainingCall
{
    Q_OBJECT
public:
    explicit GetTaskLog(QObject *parent = nullptr);
    bool isTrainSucc() const { return m_trainSucc; }

public slots:
    void getLog();
    void stop(bool trainSucc);

signals:
    void logResult(QString log, QString metrics, double progress);
    void finished();

private:
    std::atomic<bool> m_running{true};
    QString m_url;
    int m_logRow = 0;
    bool m_trainSucc = false;
};

class GetModelList : public TrainingCall
{
    Q_OBJECT
public:
    explicit GetModelList(QObject *parent = nullptr);

public slots:
    void doTrain();

signals:
    void getModelListResult(bool success, QString errMsg);
};

class KillTrain : public TrainingCall
{
    Q_OBJECT
public:
    explicit KillTrain(QObject *parent = nullptr);

public slots:
    void doKill();

signals:
    void finished(bool succ, QString msg);

private:
    QString m_url;
};

class FileDownload : public TrainingCall
{
    Q_OBJECT
public:
    explicit FileDownload(QObject *parent = nullptr);

public slots:
    void doDownload();

signals:
    void downloadFinished(bool success, QString msg);

private:
    QString m_url;
};
