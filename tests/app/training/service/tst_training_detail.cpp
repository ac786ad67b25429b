// The training detail page along a whole run against the simulated service: buttons and flags
// per state, status lines, progress colours, stopping, the result folder and the files written.

#include "TestSupport.h"
#include "TrainingServiceFixture.h"
#include "WidgetTestEnv.h"

#include "training/service/TrainDetailDialog.h"
#include "base/ZDI18nUtil.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace servicetest;
using simtraining::Reply;

namespace {

const QString kStatus = QStringLiteral("/python/process/task/status");
const QString kKill = QStringLiteral("/python/process/kill/");
const QString kDownload = QStringLiteral("/file/download/result");
const QString kUpload = QStringLiteral("/file/upload/dataset");

// Records what the page asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Answers the next modal box with accept or reject.
void answerNextBox(bool accept)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, accept] {
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            accept ? box->accept() : box->reject();
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

QColor textColor(QProgressBar *bar)
{
    return bar->palette().color(QPalette::Active, QPalette::Text);
}

} // namespace

class TestTrainingPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<TrainDetailDialog> page;
    QString models;

    template<typename T>
    T *w(const char *name) { return page->findChild<T *>(QLatin1String(name)); }
    QPushButton *startButton() { return w<QPushButton>("stopTrainBtn"); }
    QString statusLine() { return w<QLabel>("trainInfoLabel")->text(); }
    QString line(const char *color, const char *key, const QString &text = QString())
    {
        return QStringLiteral("<font color='%1'>").arg(QLatin1String(color)) + translateText(QLatin1String(key)) +
               text + QStringLiteral("</font>");
    }

    void startRun()
    {
        answerNextBox(true);
        startButton()->click();
        QVERIFY(page->isTraining());
    }

    void waitForTraining()
    {
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(), line("blue", "#IDS_Training_In_Progress"), 20000);
        QVERIFY(startButton()->isEnabled());
    }

private slots:
    void init()
    {
        fx.reset(new Fixture);
        QVERIFY(fx->setUp(QStringLiteral(MORVANE_SOURCE_DATA)));
        models = fx->path(QStringLiteral("models"));
        fx->writeParam(QJsonObject{{QStringLiteral("trainRound"), 2}, {QStringLiteral("modelPath"), models}});
        fx->service->setTaskId(9);
        page.reset(new TrainDetailDialog);
        page->resetProgress();
    }

    void cleanup()
    {
        fileDialogCalls() = FileDialogCalls::standard();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 30000);
        page.reset();
        fx.reset();
    }

    // Upload, start, polling, download: the page ends green, the bar at 100, the files written
    // in the "param" folder, which is the folder opened.
    void wholeRun()
    {
        UrlCatcher catcher;
        QSignalSpy enable(page.get(), &TrainDetailDialog::enableAllButton);
        fx->service->setStatusScript({QStringLiteral("TRAIN TASK IS TRAINING"), QStringLiteral("TRAIN TASK FINISH")});
        fx->service->setLogChunks({{QStringLiteral("epoch 1"), 1, "\"1\"", QStringLiteral("0.91")}});
        fx->service->setDownloadBody("model-bytes");
        fx->service->setDelay(kDownload, 300);   // the log's reply comes first
        QCOMPARE(w<QLineEdit>("modelPathLineEdit")->text(), models);
        startRun();
        QCOMPARE(startButton()->isEnabled(), false);
        QCOMPARE(w<QPushButton>("modelPathBtn")->isEnabled(), false);
        QCOMPARE(startButton()->text(), translateText(QStringLiteral("#IDS_Training_Stop")));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isTraining(), 20000);
        QCOMPARE(statusLine(), line("green", "#IDS_Training_All_Completed"));
        // The log poller may end after the download.
        QTRY_COMPARE(w<QProgressBar>("trainProgressBar")->value(), 100);
        QCOMPARE(w<QProgressBar>("dataUploadProgressBar")->value(), 100);
        QCOMPARE(w<QLineEdit>("modelAccuracLineEdit")->text(), QStringLiteral("0.91"));
        QVERIFY(w<QPlainTextEdit>("logTextBrowser")->toPlainText().contains(QStringLiteral("epoch 1")));
        QCOMPARE(readBytes(models + QStringLiteral("/task_9.zip")), QByteArray("model-bytes"));
        QCOMPARE(readBytes(models + QStringLiteral("/task_9_accuracy.txt")), QByteArray("0.91"));
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(QDir(catcher.urls[0].toLocalFile()).absolutePath(), QDir(models).absolutePath());
        QCOMPARE(enable.size(), 2);
        QCOMPARE(enable[0][0].toBool(), false);
        QCOMPARE(enable[1][0].toBool(), true);
        QVERIFY(startButton()->isEnabled());
        QVERIFY(w<QPushButton>("modelPathBtn")->isEnabled());
    }

    // A failed download still writes the accuracy file and shows the reason.
    void failedDownload()
    {
        fx->service->setStatusScript({QStringLiteral("TRAIN TASK FINISH")});
        fx->service->setLogChunks({{QString(), 0, "\"0.5\"", QStringLiteral("0.5")}});
        Reply missing;
        missing.httpStatus = 404;
        fx->service->scriptAlways(kDownload, missing);
        startRun();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isTraining(), 20000);
        QVERIFY2(statusLine().startsWith(line("red", "#IDS_Training_Download_File_Error").remove(QStringLiteral("</font>"))),
                 qPrintable(statusLine()));
        QVERIFY(QFileInfo::exists(models + QStringLiteral("/task_9_accuracy.txt")));
        QVERIFY(!QFileInfo::exists(models + QStringLiteral("/task_9.zip")));
    }

    // The server's texts are shown as sent, not read as markup; a task error ends in idle.
    void escapedServerTexts()
    {
        fx->service->setStatusScript({QStringLiteral("TRAIN TASK ERROR")});
        Reply refused;
        refused.body = simtraining::envelope(500, QStringLiteral("<b>x"));
        fx->service->script(kUpload, refused);
        startRun();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isTraining(), 20000);
        QCOMPARE(statusLine(), line("red", "#IDS_Training_File_Upload_Error", QStringLiteral("&lt;b&gt;x")));
        QCOMPARE(fx->service->requestCount(kStatus), 0);

        startRun();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isTraining(), 20000);
        QCOMPARE(statusLine(), line("red", "#IDS_Training_Error", QStringLiteral("TRAIN TASK ERROR")));
        QVERIFY(w<QProgressBar>("trainProgressBar")->value() < 100);
    }

    // Without a result folder the toast shows and nothing starts; a cancelled confirmation
    // changes nothing.
    void emptyFolderAndCancel()
    {
        QWidget frame;
        mainFrame = &frame;
        QFile::remove(TrainingContext::instance()->paramFilePath());
        ZDSettings::instance()->setValue(QStringLiteral("trainResult"), QString(), QStringLiteral("training"));
        page->resetProgress();
        QCOMPARE(w<QLineEdit>("modelPathLineEdit")->text(), QString());
        startButton()->click();
        mainFrame = nullptr;
        QVERIFY(!page->isTraining());
        const auto toasts = frame.findChildren<ToastLabel *>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0]->text(), translateText(QStringLiteral("#IDS_Training_Select_Model_Path")));

        ZDSettings::instance()->setValue(QStringLiteral("trainResult"), models, QStringLiteral("training"));
        page->resetProgress();
        QCOMPARE(w<QLineEdit>("modelPathLineEdit")->text(), models);
        answerNextBox(false);
        startButton()->click();
        QVERIFY(!page->isTraining());
        QCOMPARE(startButton()->text(), translateText(QStringLiteral("#IDS_Training_Start")));
        QCOMPARE(statusLine(), QString());
        // Every request comes from a call object the click would have made before returning:
        // there is none, and the service's first request is the marker.
        QVERIFY(page->callThreads().isEmpty());
        QVERIFY(fx->service->exchangeMarker());
        QCOMPARE(fx->service->requests().size(), 1);
    }

    void stopWithKillFailures_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("attempts");
        QTest::newRow("two failures, then success") << 2 << 3;
        QTest::newRow("six failures") << 10 << 6;
    }

    // The kill is retried up to six attempts; then the page waits for both pollers and stops.
    void stopWithKillFailures()
    {
        QFETCH(int, failures);
        QFETCH(int, attempts);
        fx->service->setKillFailures(failures, QStringLiteral("busy"));
        fx->service->setStatusScript({QStringLiteral("TRAIN TASK IS TRAINING")});
        startRun();
        waitForTraining();
        startButton()->click();
        QCOMPARE(startButton()->isEnabled(), false);
        QCOMPARE(statusLine(), line("blue", "#IDS_Training_Stopping"));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isTraining(), 20000);
        QCOMPARE(statusLine(), line("red", "#IDS_Training_Terminating"));
        QCOMPARE(fx->service->requestCount(kKill), attempts);
        QCOMPARE(fx->service->requests(kKill)[0].path, QStringLiteral("/python/process/kill/9"));
        QVERIFY(startButton()->isEnabled());
    }

    // A kill answered after the task finished waits for the download, whose end is final.
    void killAfterFinishWaitsForDownload()
    {
        fx->service->setStatusScript({QStringLiteral("TRAIN TASK FINISH")});
        // Each answer is let go only once the page has done what must come before it.
        fx->service->hold(kStatus);
        fx->service->hold(kKill);
        fx->service->hold(kDownload);
        fx->service->setDownloadBody("zip");
        startRun();
        waitForTraining();
        startButton()->click();
        QVERIFY(fx->service->waitForRequests(kKill, 1));
        fx->service->release(kStatus);
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(), line("blue", "#IDS_Training_Getting_Result"), 10000);
        QVERIFY(fx->service->waitForRequests(kDownload, 1));
        QCOMPARE(fx->service->release(kKill), 1);
        // The stop timer is made when the kill is answered; its first tick finds the download
        // running and leaves the run going.
        QTimer *timer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((timer = page->findChild<QTimer *>(QStringLiteral("killTimer"))) != nullptr, 10000);
        QVERIFY(QSignalSpy(timer, &QTimer::timeout).wait(zdtest::kHangBoundMs));
        QVERIFY(page->isTraining());
        QCOMPARE(startButton()->isEnabled(), false);
        QCOMPARE(fx->service->release(kDownload), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isTraining(), 10000);
        QCOMPARE(statusLine(), line("green", "#IDS_Training_All_Completed"));
        // The next tick stops the timer and must leave the line alone.
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 10000);
        QCOMPARE(statusLine(), line("green", "#IDS_Training_All_Completed"));
        QCOMPARE(readBytes(models + QStringLiteral("/task_9.zip")), QByteArray("zip"));
    }

    void barColours_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("white");
        QTest::newRow("upload 36") << "uploadProgress" << 36.0 << 36 << false;
        QTest::newRow("upload 63") << "uploadProgress" << 63.0 << 63 << true;
        QTest::newRow("training 50") << "logResultSlot" << 50.0 << 50 << false;
        QTest::newRow("training 100 shows 99") << "logResultSlot" << 100.0 << 99 << true;
    }

    void barColours()
    {
        QFETCH(QString, slot);
        QFETCH(double, value);
        QFETCH(int, shown);
        QFETCH(bool, white);
        QProgressBar *bar = nullptr;
        if (slot == QLatin1String("uploadProgress")) {
            QVERIFY(QMetaObject::invokeMethod(page.get(), "uploadProgress", Q_ARG(qlonglong, qlonglong(value))));
            bar = w<QProgressBar>("dataUploadProgressBar");
        } else {
            QVERIFY(QMetaObject::invokeMethod(page.get(), "logResultSlot", Q_ARG(QString, QString()),
                                              Q_ARG(QString, QString()), Q_ARG(double, value)));
            bar = w<QProgressBar>("trainProgressBar");
        }
        QCOMPARE(bar->value(), shown);
        QCOMPARE(textColor(bar), white ? QColor(Qt::white) : QColor(Qt::black));
        page->resetProgress();
        QCOMPARE(bar->value(), 0);
        QCOMPARE(textColor(bar), QColor(Qt::black));
    }

    // The log keeps the latest 500 blocks, rows appended as sent.
    void logKeepsLatestBlocks()
    {
        for (int i = 0; i < 600; ++i)
            QVERIFY(QMetaObject::invokeMethod(page.get(), "logResultSlot", Q_ARG(QString, QStringLiteral("row %1\n").arg(i)),
                                              Q_ARG(QString, QString()), Q_ARG(double, 1.0)));
        QVERIFY(QMetaObject::invokeMethod(page.get(), "logResultSlot", Q_ARG(QString, QStringLiteral("  \n")),
                                          Q_ARG(QString, QString()), Q_ARG(double, 1.0)));
        auto *log = w<QPlainTextEdit>("logTextBrowser");
        QCOMPARE(log->blockCount(), 500);
        const QStringList rows = log->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(rows.value(rows.size() - 2), QStringLiteral("row 599"));
        QCOMPARE(rows.value(0), QStringLiteral("row 101"));
    }

    // The folder line follows "param" and falls back on the setting.
    void folderLineFollowsParam()
    {
        ZDSettings::instance()->setValue(QStringLiteral("trainResult"), fx->path(QStringLiteral("setting")),
                                         QStringLiteral("training"));
        page->resetProgress();
        QCOMPARE(w<QLineEdit>("modelPathLineEdit")->text(), models);
        fx->writeParam(QJsonObject{{QStringLiteral("trainRound"), 2}});
        page->resetProgress();
        QCOMPARE(w<QLineEdit>("modelPathLineEdit")->text(), fx->path(QStringLiteral("setting")));

        // The folder button writes the choice into "param" too, where the download looks.
        const QString chosen = fx->path(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(chosen));
        QString caption;
        fileDialogCalls().existingDirectory = [&](QWidget *parent, const QString &text, const QString &) {
            caption = text;
            return parent == page.get() ? chosen : QString();
        };
        w<QPushButton>("modelPathBtn")->click();
        QCOMPARE(caption, translateText(QStringLiteral("#IDS_Training_Select_Model_Path")));
        QCOMPARE(w<QLineEdit>("modelPathLineEdit")->text(), chosen);
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("trainResult"), QStringLiteral("training")).toString(), chosen);
        const QJsonObject param =
            QJsonDocument::fromJson(readBytes(TrainingContext::instance()->paramFilePath())).object();
        QCOMPARE(param.value(QStringLiteral("modelPath")).toString(), chosen);
        QCOMPARE(param.value(QStringLiteral("trainRound")).toInt(), 2);

        // Cancelled: nothing changes.
        fileDialogCalls().existingDirectory = [](QWidget *, const QString &, const QString &) { return QString(); };
        w<QPushButton>("modelPathBtn")->click();
        QCOMPARE(w<QLineEdit>("modelPathLineEdit")->text(), chosen);
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("trainResult"), QStringLiteral("training")).toString(), chosen);
    }

    void unreadableParamKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no JSON") << "text";
        QTest::newRow("a JSON array") << "array";
        QTest::newRow("a folder") << "folder";
    }

    // A "param" that cannot be read as an object is left as it is (rewritten with the folder
    // alone, every other parameter would be lost), and the page says so; the choice still holds
    // for the download, which then falls back on the setting.
    void unreadableParamKept()
    {
        QFETCH(QString, kind);
        QWidget frame;
        mainFrame = &frame;
        const QString param = TrainingContext::instance()->paramFilePath();
        const QByteArray text = kind == QLatin1String("array") ? QByteArray("[{\"trainRound\": 2}]\n")
                                                               : QByteArray("{\"trainRound\": 2, modelPath\n");
        QVERIFY(QFile::remove(param));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(param));
        else
            QVERIFY(writeBytes(param, text));
        const QString chosen = fx->path(QStringLiteral("chosen"));
        fileDialogCalls().existingDirectory = [chosen](QWidget *, const QString &, const QString &) { return chosen; };
        w<QPushButton>("modelPathBtn")->click();
        mainFrame = nullptr;
        if (kind == QLatin1String("folder"))
            QVERIFY(QFileInfo(param).isDir());
        else
            QCOMPARE(readBytes(param), text);
        const auto toasts = frame.findChildren<ToastLabel *>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0]->text(), translateText(QStringLiteral("#IDS_Training_Param_File_Unchanged")));
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("trainResult"), QStringLiteral("training")).toString(), chosen);
        QCOMPARE(w<QLineEdit>("modelPathLineEdit")->text(), chosen);
    }

    // The folder dialog and the start question run for a page that may go while they are open
    // (the wizard closes when the program quits): once it has gone, nothing is stored or started.
    void pageGoneWhileAsking_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("folder dialog") << "modelPathBtn";
        QTest::newRow("start question") << "stopTrainBtn";
    }

    void pageGoneWhileAsking()
    {
        QFETCH(QString, button);
        fileDialogCalls() = FileDialogCalls::standard();
        const QString chosen = fx->path(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(chosen));
        const QByteArray param = readBytes(TrainingContext::instance()->paramFilePath());
        ZDSettings::instance()->setValue(QStringLiteral("trainResult"), models, QStringLiteral("training"));
        auto *wizard = new QWidget;
        auto *other = new TrainDetailDialog(wizard);
        other->resetProgress();
        const QPointer<TrainDetailDialog> alive(other);
        widgettest::ModalDrop seen;
        widgettest::deleteWhileModal(wizard, chosen, &seen);
        other->findChild<QPushButton *>(button)->click();
        QVERIFY(!alive);
        QCOMPARE(seen.dialogs, 1);
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("trainResult"), QStringLiteral("training")).toString(), models);
        QCOMPARE(readBytes(TrainingContext::instance()->paramFilePath()), param);
        // Nothing has reached the service either.
        QVERIFY(fx->service->exchangeMarker());
        QCOMPARE(fx->service->requests().size(), 1);
    }
};

QTEST_MAIN(TestTrainingPage)
#include "tst_training_detail.moc"
