#pragma once
// The training wizard's last page: starts a run on the training service (upload, start, status
// and log polling, result download), stops it (kill, retried, then waiting for both pollers) and
// shows upload progress, log, training progress, best accuracy and a coloured status line.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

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
    ~TrainDetailDialog() override;

    // Called by the wizard whenever it shows the page: empty status line and log, bars at 0 with
    // black text, and the result folder read again (the project's "param" first, else the setting).
    void resetProgress();

    bool isTraining() const { return m_isTraining; }
    // A run or one of its calls (a poller ending after the run) is still under way.
    bool isBusy() const { return m_isTraining || m_isGettingStatus || m_isGettingLog || m_isDownloading; }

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
    void writeAccuracyFile();
    QString resultFolder() const;

    Ui::TrainDetailDialog *ui;
    bool m_isTraining = false;
    bool m_isStopping = false;
    bool m_isGettingStatus = false;
    bool m_isGettingLog = false;
    bool m_isDownloading = false;
    int m_killCount = 0;
};
