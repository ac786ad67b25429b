#pragma once
// The training wizard's last page: starts a run on the training service (upload, start, status
// and log polling, result download), stops it (kill, retried, then waiting for both pollers) and
// shows upload progress, log, training progress, best accuracy and a coloured status line.

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class TrainingCall;

namespace Ui {
// The page's widgets, built in code under the object names of the form "TrainDetailDialog".
struct TrainDetailDialog
{
    QLabel *dataUploadLabel = nullptr;
    QLabel *dataUploadProgressLabel = nullptr;
    QProgressBar *dataUploadProgressBar = nullptr;
    QLabel *trainLogLabel = nullptr;
    QPlainTextEdit *logTextBrowser = nullptr;
    QLabel *trainProgressLabel = nullptr;
    QProgressBar *trainProgressBar = nullptr;
    QLabel *modelAccuracyLabel = nullptr;
    QLineEdit *modelAccuracLineEdit = nullptr;
    QLabel *modelSaveLabel = nullptr;
    QLabel *modelPathLabel = nullptr;
    QLineEdit *modelPathLineEdit = nullptr;
    QPushButton *modelPathBtn = nullptr;
    QLabel *trainInfoLabel = nullptr;
    QPushButton *stopTrainBtn = nullptr;
    void setupUi(QWidget *page);
};
} // namespace Ui

class TrainDetailDialog : public QWidget
{
    Q_OBJECT
public:
    explicit TrainDetailDialog(QWidget *parent = nullptr);
    // Gives up what still runs (abandonRun).
    ~TrainDetailDialog() override;

    // Called by the wizard whenever it shows the page: empty status line and log, bars at 0 with
    // black text, and the result folder read again (the project's "param" first, else the setting).
    void resetProgress();

    bool isTraining() const { return m_isTraining; }
    // A run or one of its calls (a poller ending after the run) is still under way.
    bool isBusy() const { return m_isTraining || m_isGettingStatus || m_isGettingLog || m_isDownloading; }

    // For a window that closes mid-run: every call under way is aborted (a pending request too)
    // and its thread ended and freed, within about a second; nothing more is sent to the service,
    // not even a kill, and none of their results is shown. The page is idle afterwards.
    void abandonRun();
    // The threads of the calls under way (tests watch them go).
    QList<QThread *> callThreads() const;

signals:
    void enableAllButton(bool enable);
    void stopGetStatus();
    void stopGetTaskLog(bool trainSucc);

private slots:
    void onStopTrainBtnClicked();
    void onModelPathBtnClicked();
    void uploadProgress(qlonglong persent);
    void uploadFinished(bool success, QString msg);
    void trainStartResultSlot(bool success, QString msg);
    void statusResultSlot(bool succ, QString status);
    void logResultSlot(QString log, QString metrics, double progress);
    void getLogFinished();
    void downloadFinishedSlot(bool success, QString msg);
    void killTrainFinishedSlot(bool succ, QString msg);
    void killTrainTimer();

private:
    void initUi();
    void setStatusLine(const QString &color, const QString &key, const QString &text = QString());
    void returnToIdle();
    void startKill();
    template<typename Call, typename Work>
    Call *startCall(Call *call, Work work);
    void writeAccuracyFile();
    QString resultFolder() const;

    Ui::TrainDetailDialog *ui;
    bool m_isTraining = false;
    bool m_isStopping = false;
    bool m_isGettingStatus = false;
    bool m_isGettingLog = false;
    bool m_isDownloading = false;
    int m_killCount = 0;
    QTimer *m_killTimer = nullptr;
    QList<QPointer<TrainingCall>> m_calls;   // every call started and not yet deleted
};
