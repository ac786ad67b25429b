/*
 * Runs one training job on the service as a chain of call objects, each on its own thread. A
 * confirmed Start uploads the images, then asks the service to start. It then polls status and log
 * side by side. A successful status downloads the model, and the download's end ends the run. Stop
 * sends KillTrain and retries on failure. It then stops the status poll, and a one-second timer
 * finishes the stop once no poll or download is left. The flags m_isTraining, m_isStopping,
 * m_isGettingStatus, m_isGettingLog and m_isDownloading carry this state between the slots.
 * m_calls tracks the live calls so that abandonRun can abort and join them.
 */
#include "TrainDetailDialog.h"

#include "TrainingServiceCalls.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ModalGuard.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include "ZDFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Settings group and key under which the chosen result folder is saved.
const QString kGroup = QStringLiteral("training");
const QString kResultKey = QStringLiteral("trainResult");
// Kill attempts in a row before the stop goes ahead anyway. Failure counts 1 to 5 retry, and count
// 6 moves on.
const int kMaxKillAttempts = 6;
// The log view keeps the last 500 blocks; older ones drop off the top.
const int kMaxLogBlocks = 500;
// Bar percentage above which the bar text turns white. It stays white until resetProgress or a new
// Start sets it black again.
const int kWhiteTextAbove = 50;

// Section heading: 14 point at weight 75, Qt 5's bold.
QLabel *headingLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSize(14);
    font.setWeight(75);
    label->setFont(font);
    return label;
}

// Sets the text color in every palette group, so it holds whether or not the window is active.
void setBarTextColor(QProgressBar *bar, const QColor &color)
{
    QPalette palette = bar->palette();
    palette.setColor(QPalette::All, QPalette::Text, color);
    bar->setPalette(palette);
}

// Closing the window mid-run: how long its calls' threads get to end.
const int kAbandonJoinMs = 1000;

// Starting the thread emits QThread::started, which startCall connected to the call's work, so the
// work begins here.
void runThread(QObject *call)
{
    call->thread()->start(QThread::InheritPriority);
}

// Called from a result slot with sender(). It quits and joins the sender's thread when that is not
// the current thread, so the GUI waits until the worker's event loop returns. It then deletes the
// call if it is a Call, and deletes that thread.
template<typename Call>
void endCall(QObject *sender)
{
    if (!sender)
        return;
    QThread *thread = sender->thread();
    if (thread && thread != QThread::currentThread()) {
        thread->quit();
        thread->wait();
    }
    if (qobject_cast<Call *>(sender))
        delete sender;
    if (thread && thread != QThread::currentThread())
        delete thread;
}

} // namespace

// Runs a call object on a thread of its own; the result slot cleans both up (endCall).
template<typename Call, typename Work>
Call *TrainDetailDialog::startCall(Call *call, Work work)
{
    // The thread has no parent. Starting it is left to runThread, so the caller connects the
    // result signals first and no early result is missed. m_calls holds QPointers, so entries of
    // deleted calls are null and are pruned before the new one is added.
    auto *thread = new QThread;
    call->moveToThread(thread);
    QObject::connect(thread, &QThread::started, call, work);
    m_calls.removeAll(nullptr);
    m_calls.append(call);
    return call;
}

// Builds the page's rows from top to bottom. These are the upload heading and bar, the log
// heading, the log view with the training progress and accuracy rows, the save-path heading and
// row, and the status line with the Start/Stop button.
void Ui::TrainDetailDialog::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("TrainDetailDialog"));
    page->resize(872, 634);
    auto *verticalLayout_2 = new QVBoxLayout(page);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    auto *horizontalLayout = new QHBoxLayout;
    dataUploadLabel = headingLabel(QStringLiteral("dataUploadLabel"), page);
    horizontalLayout->addWidget(dataUploadLabel);
    horizontalLayout->addStretch();
    verticalLayout_2->addLayout(horizontalLayout);

    auto *horizontalLayout_2 = new QHBoxLayout;
    dataUploadProgressLabel = new QLabel(page);
    dataUploadProgressLabel->setObjectName(QStringLiteral("dataUploadProgressLabel"));
    dataUploadProgressBar = new QProgressBar(page);
    dataUploadProgressBar->setObjectName(QStringLiteral("dataUploadProgressBar"));
    horizontalLayout_2->addWidget(dataUploadProgressLabel);
    // Stretch factor 9 gives the upload bar most of the row's width beside its label.
    horizontalLayout_2->addWidget(dataUploadProgressBar, 9);
    verticalLayout_2->addLayout(horizontalLayout_2);

    auto *horizontalLayout_3 = new QHBoxLayout;
    trainLogLabel = headingLabel(QStringLiteral("trainLogLabel"), page);
    horizontalLayout_3->addWidget(trainLogLabel);
    horizontalLayout_3->addStretch();
    verticalLayout_2->addLayout(horizontalLayout_3);

    auto *horizontalLayout_6 = new QHBoxLayout;
    auto *verticalLayout = new QVBoxLayout;
    logTextBrowser = new QPlainTextEdit(page);
    logTextBrowser->setObjectName(QStringLiteral("logTextBrowser"));
    verticalLayout->addWidget(logTextBrowser);
    auto *horizontalLayout_4 = new QHBoxLayout;
    trainProgressLabel = new QLabel(page);
    trainProgressLabel->setObjectName(QStringLiteral("trainProgressLabel"));
    trainProgressBar = new QProgressBar(page);
    trainProgressBar->setObjectName(QStringLiteral("trainProgressBar"));
    horizontalLayout_4->addWidget(trainProgressLabel);
    horizontalLayout_4->addWidget(trainProgressBar);
    verticalLayout->addLayout(horizontalLayout_4);
    auto *horizontalLayout_5 = new QHBoxLayout;
    modelAccuracyLabel = new QLabel(page);
    modelAccuracyLabel->setObjectName(QStringLiteral("modelAccuracyLabel"));
    modelAccuracLineEdit = new QLineEdit(page);
    modelAccuracLineEdit->setObjectName(QStringLiteral("modelAccuracLineEdit"));
    horizontalLayout_5->addWidget(modelAccuracyLabel);
    horizontalLayout_5->addWidget(modelAccuracLineEdit);
    verticalLayout->addLayout(horizontalLayout_5);
    horizontalLayout_6->addLayout(verticalLayout);
    verticalLayout_2->addLayout(horizontalLayout_6);

    auto *horizontalLayout_7 = new QHBoxLayout;
    modelSaveLabel = headingLabel(QStringLiteral("modelSaveLabel"), page);
    horizontalLayout_7->addWidget(modelSaveLabel);
    horizontalLayout_7->addStretch();
    verticalLayout_2->addLayout(horizontalLayout_7);

    auto *horizontalLayout_8 = new QHBoxLayout;
    modelPathLabel = new QLabel(page);
    modelPathLabel->setObjectName(QStringLiteral("modelPathLabel"));
    modelPathLineEdit = new QLineEdit(page);
    modelPathLineEdit->setObjectName(QStringLiteral("modelPathLineEdit"));
    modelPathBtn = new QPushButton(page);
    modelPathBtn->setObjectName(QStringLiteral("modelPathBtn"));
    horizontalLayout_8->addWidget(modelPathLabel);
    horizontalLayout_8->addWidget(modelPathLineEdit);
    horizontalLayout_8->addWidget(modelPathBtn);
    verticalLayout_2->addLayout(horizontalLayout_8);

    auto *horizontalLayout_9 = new QHBoxLayout;
    trainInfoLabel = new QLabel(page);
    trainInfoLabel->setObjectName(QStringLiteral("trainInfoLabel"));
    stopTrainBtn = new QPushButton(page);
    stopTrainBtn->setObjectName(QStringLiteral("stopTrainBtn"));
    horizontalLayout_9->addWidget(trainInfoLabel);
    horizontalLayout_9->addStretch();
    horizontalLayout_9->addWidget(stopTrainBtn);
    verticalLayout_2->addLayout(horizontalLayout_9);
}

TrainDetailDialog::TrainDetailDialog(QWidget *parent) : QWidget(parent), ui(new Ui::TrainDetailDialog)
{
    ui->setupUi(this);
    initUi();
}

// The calls are aborted and joined before the page goes, so none of them signals a deleted page.
TrainDetailDialog::~TrainDetailDialog()
{
    abandonRun();
    delete ui;
}

void TrainDetailDialog::abandonRun()
{
    // Only calls still alive are taken. m_calls is emptied at once, so nothing started later mixes
    // with this list.
    QList<TrainingCall *> calls;
    for (const QPointer<TrainingCall> &call : qAsConst(m_calls)) {
        if (call)
            calls.append(call);
    }
    m_calls.clear();
    // All aborted first, so their threads end side by side.
    for (TrainingCall *call : calls) {
        // Both directions are cut before abort. No later result of the call reaches this page, and
        // no stop signal of the page reaches the call.
        disconnect(call, nullptr, this, nullptr);
        disconnect(this, nullptr, call, nullptr);
        call->abort();
    }
    // One deadline is shared by all joins, and each join gets what is left. For example, with 1000
    // ms in all and a first join that took 300 ms, the next join gets 700 ms.
    const QDeadlineTimer deadline(kAbandonJoinMs);
    for (TrainingCall *call : calls)
        endCallThread(call, int(deadline.remainingTime()));
    // Results they queued before they were disconnected: their senders are gone.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    if (m_killTimer)
        m_killTimer->stop();
    // Only the local calls end; the task on the service is not stopped.
    if (m_isTraining || m_isGettingStatus || m_isGettingLog || m_isDownloading)
        qInfo() << "TrainDetailDialog: the run is given up; task" << TrainingContext::instance()->taskId()
                << "is left to the service";
    // Every flag is cleared so the page reads as idle.
    m_isTraining = m_isStopping = m_isGettingStatus = m_isGettingLog = m_isDownloading = false;
    m_killCount = 0;
}

QList<QThread *> TrainDetailDialog::callThreads() const
{
    QList<QThread *> threads;
    for (const QPointer<TrainingCall> &call : m_calls) {
        if (call)
            threads.append(call->thread());
    }
    return threads;
}

void TrainDetailDialog::initUi()
{
    ui->dataUploadLabel->setText(translateText(QStringLiteral("#IDS_Training_Data_Upload")));
    ui->dataUploadProgressLabel->setText(translateText(QStringLiteral("#IDS_Training_Data_Upload_To_Cloud")));
    ui->trainLogLabel->setText(translateText(QStringLiteral("#IDS_Training_Log")));
    ui->trainProgressLabel->setText(translateText(QStringLiteral("#IDS_Training_Progress")));
    ui->modelAccuracyLabel->setText(translateText(QStringLiteral("#IDS_Training_Model_Accuracy")));
    ui->modelSaveLabel->setText(translateText(QStringLiteral("#IDS_Training_Param_Save_Path")));
    ui->modelPathLabel->setText(translateText(QStringLiteral("#IDS_Training_Param_Save_Path")));
    // The same button reads Start when idle and Stop during a run; onStopTrainBtnClicked chooses
    // between them by m_isTraining.
    ui->stopTrainBtn->setText(translateText(QStringLiteral("#IDS_Training_Start")));

    for (QProgressBar *bar : {ui->dataUploadProgressBar, ui->trainProgressBar}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    ui->logTextBrowser->setMaximumBlockCount(kMaxLogBlocks);
    ui->logTextBrowser->setReadOnly(true);
    // The accuracy field is disabled, so it is shown but not edited. The path field is read-only
    // but can still be selected.
    ui->modelAccuracLineEdit->setEnabled(false);
    ui->modelPathLineEdit->setReadOnly(true);

    ui->modelPathBtn->setFixedSize(40, 40);
    ui->modelPathBtn->setStyleSheet(GrayButtonStyle);
    ui->modelPathBtn->setIcon(QIcon(QStringLiteral(":/res/training/icon_project_path.png")));
    ui->modelPathBtn->setIconSize(QSize(30, 30));
    ui->stopTrainBtn->setFixedSize(90, 30);
    ui->stopTrainBtn->setStyleSheet(GrayButtonStyle);
    // Rich text, for the colored lines that setStatusLine builds.
    ui->trainInfoLabel->setTextFormat(Qt::RichText);

    ui->modelPathLineEdit->setText(resultFolder());

    connect(ui->modelPathBtn, &QPushButton::clicked, this, &TrainDetailDialog::onModelPathBtnClicked);
    connect(ui->stopTrainBtn, &QPushButton::clicked, this, &TrainDetailDialog::onStopTrainBtnClicked);
}

// Order of choice: the param file's modelPath when it is not empty, then the saved setting, then
// the user's Documents folder. A missing param or one that is not JSON reads as a null document
// with an empty object, so it falls through.
QString TrainDetailDialog::resultFolder() const
{
    // The download goes where "param" says; only without it does the saved setting count.
    const QString param = TrainingContext::instance()->paramFilePath();
    if (!param.isEmpty()) {
        const QString fromParam =
            trainingfile::readJson(param).object().value(QStringLiteral("modelPath")).toString();
        if (!fromParam.isEmpty())
            return fromParam;
    }
    return ZDSettings::instance()
        ->value(kResultKey, kGroup, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toString();
}

void TrainDetailDialog::resetProgress()
{
    ui->trainInfoLabel->clear();
    ui->logTextBrowser->clear();
    for (QProgressBar *bar : {ui->dataUploadProgressBar, ui->trainProgressBar}) {
        bar->setValue(0);
        setBarTextColor(bar, Qt::black);
    }
    // During a run the path field keeps the folder the run started with.
    if (!m_isTraining)
        ui->modelPathLineEdit->setText(resultFolder());
}

// The key's translation and the escaped text sit inside one font tag. For example, color red, key
// #IDS_X and text a<b give <font color='red'>, then the translation, then a&lt;b.
void TrainDetailDialog::setStatusLine(const QString &color, const QString &key, const QString &text)
{
    // Server texts are shown as sent, never read as markup.
    ui->trainInfoLabel->setText(QStringLiteral("<font color='%1'>").arg(color) + translateText(key) +
                                text.toHtmlEscaped() + QStringLiteral("</font>"));
}

// Shared end of a failed or finished run. It clears only m_isTraining, so the other flags are left
// to the caller.
void TrainDetailDialog::returnToIdle()
{
    m_isTraining = false;
    ui->stopTrainBtn->setText(translateText(QStringLiteral("#IDS_Training_Start")));
    ui->stopTrainBtn->setEnabled(true);
    ui->modelPathBtn->setEnabled(true);
    emit enableAllButton(true);
}

// Each attempt is a fresh KillTrain on its own thread, and its answer goes to
// killTrainFinishedSlot.
void TrainDetailDialog::startKill()
{
    auto *kill = startCall(new KillTrain, &KillTrain::doKill);
    connect(kill, &KillTrain::finished, this, &TrainDetailDialog::killTrainFinishedSlot);
    runThread(kill);
}

void TrainDetailDialog::onStopTrainBtnClicked()
{
    if (m_isTraining) {
        startKill();
        // The button stays off until the kill answers, so a second kill cannot be started
        // meanwhile.
        ui->stopTrainBtn->setEnabled(false);
        setStatusLine(QStringLiteral("blue"), QStringLiteral("#IDS_Training_Stopping"));
        return;
    }
    if (ui->modelPathLineEdit->text().isEmpty()) {
        showToast(translateText(QStringLiteral("#IDS_Training_Select_Model_Path")), 3000, 12, -1, -1);
        return;
    }
    // The page goes with the wizard, which may close while the question is open (the program
    // quits): nothing may start for a page that is gone.
    const std::optional<int> answer = runModalFor(this, [] {
        return NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                        translateText(QStringLiteral("#IDS_Training_Select_Confirm_Param")),
                                        translateText(QStringLiteral("#IDS_OK|Cancel")), 350, nullptr);
    });
    // Only an answer of 1 starts the run. Any other answer, or none because the page went away,
    // returns.
    if (answer != 1)
        return;

    // From here the run counts as on, so a click on the button now kills instead of starting.
    m_isTraining = true;
    ui->stopTrainBtn->setText(translateText(QStringLiteral("#IDS_Training_Stop")));
    ui->dataUploadProgressBar->setValue(0);
    ui->trainProgressBar->setValue(0);
    ui->logTextBrowser->clear();
    ui->modelPathBtn->setEnabled(false);
    emit enableAllButton(false);
    setBarTextColor(ui->dataUploadProgressBar, Qt::black);
    setBarTextColor(ui->trainProgressBar, Qt::black);

    // The image paths are taken now, on the GUI thread, and passed to the upload by value. Later
    // changes to the list do not reach it.
    auto *upload = startCall(new FileUpload(TrainingImageList::instance()->trainingImagePaths()), &FileUpload::doUpload);
    connect(upload, &FileUpload::uploadFinished, this, &TrainDetailDialog::uploadFinished);
    connect(upload, &FileUpload::uploadProgress, this, &TrainDetailDialog::uploadProgress);
    runThread(upload);

    // The button stays off through the upload, so no stop can be asked for until the service has
    // started training.
    ui->stopTrainBtn->setEnabled(false);
    setStatusLine(QStringLiteral("blue"), QStringLiteral("#IDS_Training_Compressing_Uploading_Images"));
}

// The text turns white past 50 and is not set back if the value falls again.
void TrainDetailDialog::uploadProgress(qlonglong persent)
{
    if (persent > kWhiteTextAbove)
        setBarTextColor(ui->dataUploadProgressBar, Qt::white);
    ui->dataUploadProgressBar->setValue(int(persent));
}

void TrainDetailDialog::uploadFinished(bool success, QString msg)
{
    // The upload's call and thread end first. Success then asks the service to start, and failure
    // shows the service's message and returns to idle.
    endCall<FileUpload>(sender());
    if (success) {
        // The button stays disabled through the start request; trainStartResultSlot enables it.
        auto *start = startCall(new TrainStart, &TrainStart::doTrain);
        connect(start, &TrainStart::trainStartResult, this, &TrainDetailDialog::trainStartResultSlot);
        runThread(start);
        setStatusLine(QStringLiteral("blue"), QStringLiteral("#IDS_Training_File_Ready_To_Start"));
    } else {
        setStatusLine(QStringLiteral("red"), QStringLiteral("#IDS_Training_File_Upload_Error"), msg);
        returnToIdle();
    }
}

void TrainDetailDialog::trainStartResultSlot(bool success, QString msg)
{
    endCall<TrainStart>(sender());
    if (!success) {
        setStatusLine(QStringLiteral("red"), QStringLiteral("#IDS_Training_Startup_Error"), msg);
        returnToIdle();
        return;
    }
    // Two pollers start together: status decides how the run ends, and log feeds the log view and
    // progress. Their stop signals are connected before their threads start.
    auto *status = startCall(new GetTaskStatus, &GetTaskStatus::getStatus);
    connect(this, &TrainDetailDialog::stopGetStatus, status, &GetTaskStatus::stop);
    connect(status, &GetTaskStatus::statusResult, this, &TrainDetailDialog::statusResultSlot);
    auto *log = startCall(new GetTaskLog, &GetTaskLog::getLog);
    connect(this, &TrainDetailDialog::stopGetTaskLog, log, &GetTaskLog::stop);
    connect(log, &GetTaskLog::logResult, this, &TrainDetailDialog::logResultSlot);
    connect(log, &GetTaskLog::finished, this, &TrainDetailDialog::getLogFinished);
    runThread(status);
    runThread(log);
    // killTrainTimer and abandonRun watch these flags until each poller reports its end.
    m_isGettingStatus = m_isGettingLog = true;
    ui->stopTrainBtn->setEnabled(true);
    setStatusLine(QStringLiteral("blue"), QStringLiteral("#IDS_Training_In_Progress"));
}

void TrainDetailDialog::logResultSlot(QString log, QString metrics, double progress)
{
    // 100 waits for getLogFinished. For example, 100 shows as 99, and 99.7 shows as 99 after the
    // int conversion.
    double p = progress;
    // 100 is shown only once the task is reported finished.
    if (p == 100)
        p = 99;
    if (p > kWhiteTextAbove)
        setBarTextColor(ui->trainProgressBar, Qt::white);
    ui->trainProgressBar->setValue(int(p));
    // Rows of white space only are dropped. The cursor is kept at the end so the view follows new
    // rows.
    if (!log.trimmed().isEmpty()) {
        // The service's rows carry their own line ends.
        ui->logTextBrowser->moveCursor(QTextCursor::End);
        ui->logTextBrowser->insertPlainText(log);
        ui->logTextBrowser->moveCursor(QTextCursor::End);
    }
    // An empty metrics string keeps the accuracy already shown.
    if (!metrics.isEmpty())
        ui->modelAccuracLineEdit->setText(metrics);
}

void TrainDetailDialog::getLogFinished()
{
    qDebug() << "TrainDetailDialog::getLogFinished";
    QObject *s = sender();
    auto *log = qobject_cast<GetTaskLog *>(s);
    // The thread is joined before isTrainSucc is read, so the worker no longer runs while the call
    // is read. endCall then finds the thread already ended and deletes the call and the thread.
    if (s && s->thread() != QThread::currentThread()) {
        s->thread()->quit();
        s->thread()->wait();
    }
    if (log && log->isTrainSucc())
        ui->trainProgressBar->setValue(100);
    endCall<GetTaskLog>(s);
    m_isGettingLog = false;
}

void TrainDetailDialog::statusResultSlot(bool succ, QString status)
{
    // The status poll's end decides the run. The log poll is told to stop with the result, then
    // success downloads the model and failure ends the run. During a stop nothing more happens
    // here, because killTrainTimer finishes the stop.
    endCall<GetTaskStatus>(sender());
    emit stopGetTaskLog(succ);
    m_isGettingStatus = false;
    if (m_isStopping)
        return;
    if (succ) {
        // A kill answered after this point waits for the download (see killTrainTimer).
        auto *download = startCall(new FileDownload, &FileDownload::doDownload);
        connect(download, &FileDownload::downloadFinished, this, &TrainDetailDialog::downloadFinishedSlot);
        runThread(download);
        // While this flag is set, killTrainTimer holds the stop back and a failed kill leaves the
        // button off.
        m_isDownloading = true;
        ui->stopTrainBtn->setEnabled(false);
        setStatusLine(QStringLiteral("blue"), QStringLiteral("#IDS_Training_Getting_Result"));
    } else {
        setStatusLine(QStringLiteral("red"), QStringLiteral("#IDS_Training_Error"), status);
        returnToIdle();
    }
}

void TrainDetailDialog::writeAccuracyFile()
{
    TrainingContext *ctx = TrainingContext::instance();
    // The accuracy field's text, even when empty, goes to task_<id>_accuracy.txt in the model
    // folder. For example, task 12 gives task_12_accuracy.txt. A failed write is reported to the
    // user.
    const QString path = ctx->modelDirectory() + QStringLiteral("task_") + QString::number(ctx->taskId()) +
                         QStringLiteral("_accuracy.txt");
    // Replaced whole: a write cut short leaves the accuracy of an earlier run with that task id.
    QString reason;
    if (!ZDFile::replaceWholeFile(path, ui->modelAccuracLineEdit->text().toUtf8(), &reason))
        reportFileNotWritten(this, QStringLiteral("#IDS_Save_Failed"), path, reason);
}

void TrainDetailDialog::downloadFinishedSlot(bool success, QString msg)
{
    qDebug() << "TrainDetailDialog::downloadFinishedSlot";
    endCall<FileDownload>(sender());
    m_isDownloading = false;
    // Written whether or not the download succeeded.
    writeAccuracyFile();
    if (success) {
        setStatusLine(QStringLiteral("green"), QStringLiteral("#IDS_Training_All_Completed"));
        // The folder that holds the downloaded file, which is what "param" named.
        openLocalFile(TrainingContext::instance()->modelDirectory());
    } else {
        setStatusLine(QStringLiteral("red"), QStringLiteral("#IDS_Training_Download_File_Error"), msg);
    }
    // The download's end is the run's end, even when a stop came meanwhile.
    m_isStopping = false;
    m_killCount = 0;
    returnToIdle();
}

void TrainDetailDialog::killTrainFinishedSlot(bool succ, QString msg)
{
    qDebug() << "TrainDetailDialog::killTrainFinishedSlot";
    endCall<KillTrain>(sender());
    // Nothing is left to stop, so only the count is reset.
    if (!m_isTraining) {
        // The run ended (its download finished) while the kill was on its way.
        m_killCount = 0;
        return;
    }
    if (!succ) {
        ++m_killCount;
        setStatusLine(QStringLiteral("red"), QStringLiteral("#IDS_Training_Terminate"), msg);
        // During a download the button stays off, because the run then ends with the download.
        if (!m_isDownloading)
            ui->stopTrainBtn->setEnabled(true);
        if (m_killCount < kMaxKillAttempts) {
            startKill();
            return;
        }
    }
    // Reached on success or after the sixth failure; the stop goes on either way.
    m_killCount = 0;
    // The stop goes to the poller's thread as a queued event, and its result comes back queued
    // too. So m_isStopping is already set when statusResultSlot sees that result.
    emit stopGetStatus();
    m_isStopping = true;
    // The page's child, so that a page deleted mid-stop takes it along.
    if (!m_killTimer) {
        m_killTimer = new QTimer(this);
        m_killTimer->setObjectName(QStringLiteral("killTimer"));
        connect(m_killTimer, &QTimer::timeout, this, &TrainDetailDialog::killTrainTimer);
    }
    // Created once and restarted on later stops; it ticks every 1000 ms.
    m_killTimer->start(1000);
}

void TrainDetailDialog::killTrainTimer()
{
    if (!m_isStopping) {
        // The download ended the run meanwhile and set the final status line.
        m_killTimer->stop();
        return;
    }
    // Each tick returns until status, log and download have all reported their end.
    if (m_isGettingLog || m_isGettingStatus || m_isDownloading)
        return;
    m_killTimer->stop();
    // Unlike returnToIdle, this also clears m_isStopping and sets the terminated status line.
    m_isTraining = m_isStopping = false;
    setStatusLine(QStringLiteral("red"), QStringLiteral("#IDS_Training_Terminating"));
    ui->stopTrainBtn->setText(translateText(QStringLiteral("#IDS_Training_Start")));
    ui->stopTrainBtn->setEnabled(true);
    ui->modelPathBtn->setEnabled(true);
    emit enableAllButton(true);
}

void TrainDetailDialog::onModelPathBtnClicked()
{
    // The wizard, and this page with it, may go while the dialog is open (the program quits).
    const std::optional<QString> chosen = runModalFor(this, [this] {
        return fileDialogCalls().existingDirectory(
            this, translateText(QStringLiteral("#IDS_Training_Select_Model_Path")), QString());
    });
    // An absent or empty answer changes nothing.
    if (!chosen || chosen->isEmpty())
        return;
    const QString folder = *chosen;
    // The setting is saved at once, whatever happens to param afterwards.
    ZDSettings::instance()->setValue(kResultKey, folder, kGroup);
    // The download goes where "param" says, so the choice goes there too; a file we cannot read
    // keeps what it holds (rewritten with the folder alone, every other parameter would be lost).
    const QString param = TrainingContext::instance()->paramFilePath();
    // Without a param file only the setting changes; no param file is created here.
    if (!param.isEmpty() && QFileInfo::exists(param)) {
        const QJsonDocument document = trainingfile::readJson(param);
        bool stored = false;
        if (!document.isObject()) {
            qWarning() << "training page:" << param << "cannot be read as a JSON object - left as it is";
        } else {
            QJsonObject obj = document.object();
            obj.insert(QStringLiteral("modelPath"), folder);
            // The whole file is rewritten through writeJson, with every other key of the object
            // kept.
            stored = trainingfile::writeJson(param, QJsonDocument(obj));
            if (!stored)
                qWarning() << "training page: cannot write" << param << "- the model folder is not stored there";
        }
        if (!stored)
            showToast(translateText(QStringLiteral("#IDS_Training_Param_File_Unchanged")), 3000, 12, -1, -1);
    }
    // Where the download goes now: the choice, unless "param" kept another folder.
    ui->modelPathLineEdit->setText(resultFolder());
}
