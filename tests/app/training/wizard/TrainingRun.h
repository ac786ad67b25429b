#pragma once
// A training run under way in the wizard against the simulated training service, for the tests
// that end it: the wizard's own close (tst_training_wizard) and the program's ways out
// (tests/app/shell/tst_quit_questions). The wizard opens on a fresh one-image detection project
// with one region drawn; the run is started through its training page as a user starts it.

#include "WizardFixture.h"
#include "WidgetTestEnv.h"

#include "SimTrainingService.h"
#include "base/ZDSettings.h"
#include "training/ImageOperWidget.h"
#include "training/ImageTreeWidget.h"
#include "training/ZDTrainingIndexDlg.h"
#include "training/ZDTrainingMainDlg.h"
#include "training/service/TrainDetailDialog.h"
#include "training/service/TrainingServiceTiming.h"
#include "widgets/NMessageBox.h"

#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace wizardtest {

const QString kStatusPath = QStringLiteral("/python/process/task/status");
const QString kLogPath = QStringLiteral("/python/process/task/log");

// The wizard window on a new project `parent`/"w" with `images` images, shown; null when the
// project did not load.
inline ZDTrainingMainDlg *openWizard(const QString &parent, int images)
{
    makeProject(parent, QStringLiteral("w"), images);
    std::atomic<int> result{ZDTrainingIndexDlg::kLoadPending};
    ZDTrainingIndexDlg::loadProject(parent + QStringLiteral("/w"), &result);
    if (result.load() != 0)
        return nullptr;
    auto *wizard = new ZDTrainingMainDlg(nullptr);
    wizard->show();
    if (!QTest::qWaitForWindowExposed(wizard))
        qWarning("the wizard was not shown");
    return wizard;
}

class TrainingRun
{
public:
    explicit TrainingRun(const QString &folder) : service(folder + QStringLiteral("/service")), m_folder(folder) {}
    ~TrainingRun()
    {
        delete wizard.data();
        setTrainingServiceTiming(TrainingServiceTiming());
    }

    // The page's results arrive through this thread's event loop: the wait keeps it turning.
    bool requestsReach(const QString &path, int count) const
    {
        return QTest::qWaitFor([&] { return service.requestCount(path) >= count; }, 20000);
    }

    // Opens the wizard and starts a run the service reports as training. `polling`: the status
    // and log pollers ask again every 30 ms, so that a run going on can be seen; `pending`: from
    // the first answers on, the service leaves every status and log request unanswered, and each
    // poller is left waiting on one. Otherwise the pollers wait in the program's pauses of seconds.
    bool start(bool polling, bool pending)
    {
        if (!service.start())
            return false;
        ZDSettings::instance()->setValue(QStringLiteral("url"), service.baseUrl(), QStringLiteral("training"));
        service.setStatusScript({QStringLiteral("TRAIN TASK IS TRAINING")});
        service.setTaskId(7);
        // The program's request bound stays (an end that waited a pending request out would take
        // two minutes).
        TrainingServiceTiming timing;
        timing.firstPollMs = 20;
        if (polling || pending)
            timing.statusIntervalMs = timing.logIntervalMs = 30;
        setTrainingServiceTiming(timing);

        wizard = openWizard(m_folder + QStringLiteral("/project"), 1);
        if (!wizard)
            return false;
        emit wizard->imageTree()->selectImageFile(TrainingImageList::instance()->recordAt(0).imageFilePathName, QString());
        wizard->annotationPage()->toolButton("toolButtonRect")->click();
        CanvasMouse{wizard->annotationPage()->canvas()}.drag({10, 10}, {60, 50});
        wizard->trainButton()->click();
        TrainDetailDialog *page = wizard->trainDetailPage();
        if (!page->isVisible())
            return false;
        widgettest::whenModal<NMessageBox>([](NMessageBox *box) { box->accept(); }); // the parameters are right
        page->findChild<QPushButton *>(QStringLiteral("stopTrainBtn"))->click();
        if (!page->isTraining() || !requestsReach(kStatusPath, 1) || !requestsReach(kLogPath, 1))
            return false;
        if (pending) {
            simtraining::Reply silent;
            silent.silent = true;
            service.scriptAlways(kStatusPath, silent);
            service.scriptAlways(kLogPath, silent);
            const auto waitingOn = [this](const QString &path) {
                return QTest::qWaitFor([&] {
                    const QList<simtraining::Request> seen = service.requests(path);
                    return std::any_of(seen.cbegin(), seen.cend(), [](const simtraining::Request &r) { return r.unanswered; });
                }, 20000);
            };
            if (!waitingOn(kStatusPath) || !waitingOn(kLogPath))
                return false;
        }
        threads.clear();
        for (QThread *thread : page->callThreads())
            threads.append(thread);
        return threads.size() == 2; // the status and the log poller
    }

    // The wizard stays and the run goes on polling the service.
    void verifyGoingOn() const
    {
        QVERIFY(wizard && wizard->isVisible() && wizard->trainDetailPage()->isTraining());
        QVERIFY(std::all_of(threads.cbegin(), threads.cend(), [](const QPointer<QThread> &t) { return t && t->isRunning(); }));
        QVERIFY(requestsReach(kStatusPath, service.requestCount(kStatusPath) + 2));
    }

    // The run was given up in `endingMs`: the wizard is gone, its pollers' threads ended and
    // deleted, the project saved, and nothing more reaches the service, not even a stop.
    void verifyGivenUp(qint64 endingMs) const
    {
        // An end that waited a pending request out would take the request's whole time-out; no
        // load stretches an aborted one that far.
        QVERIFY2(endingMs < trainingServiceTiming().stallMs / 2, qPrintable(QString::number(endingMs)));
        QVERIFY(!wizard);
        QVERIFY(!ZDTrainingMainDlg::isOpen());
        for (const QPointer<QThread> &thread : threads)
            QVERIFY(!thread);
        QVERIFY(trainingtest::pythonJson(TrainingContext::instance()->projectFolder() + QStringLiteral("imagelist")).contains("imageFilePathName"));
        // The pollers' threads have ended, so whatever they sent came before; the marker, sent
        // now, is the next and last request the service sees.
        const int atEnd = service.requests().size();
        QVERIFY(service.exchangeMarker());
        const QList<simtraining::Request> seen = service.requests();
        QCOMPARE(seen.size(), atEnd + 1);
        QCOMPARE(seen.last().path, QStringLiteral("/marker"));
        QCOMPARE(service.requestCount(QStringLiteral("/python/process/kill/")), 0);
    }

    simtraining::Service service;
    QPointer<ZDTrainingMainDlg> wizard;
    QList<QPointer<QThread>> threads;

private:
    QString m_folder;
};

} // namespace wizardtest
