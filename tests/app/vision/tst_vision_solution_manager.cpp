// The solution manager against the simulated camera: the rows in both orders with their numbers,
// the current row, the toolkit's solution limit, creating, deleting and applying solutions, the
// refresh and list failures, what checkCurrentSolutionChanged reports after the dialog closes,
// and a rebuild while a row's delete confirmation is open.

#include "TestSupport.h"
#include "VisionCameraFixture.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "vision/SolutionManageDlg.h"
#include "vision/ZDVisionSolution.h"
#include "widgets/NInputDialog.h"
#include "widgets/NMessageBox.h"
#include "widgets/ToastLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

QString idsText(const char *key) { return translateText(QString::fromLatin1(key)); }

QStringList toasts(QWidget *widget)
{
    QStringList out;
    for (ToastLabel *t : widget->findChildren<ToastLabel *>())
        out << t->text();
    return out;
}

// A resource package whose toolkit allows `maxSolutions` solutions (none: no limit given).
QByteArray packageWithLimit(const QString &maxSolutions)
{
    QByteArray toolkit = "<?xml version=\"1.0\"?><Toolkit><Settings>";
    if (!maxSolutions.isNull())
        toolkit += "<Param Id=\"max_solutions\">" + maxSolutions.toUtf8() + "</Param>";
    toolkit += "</Settings></Toolkit>";
    QByteArray zip;
    const QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")},
        {QStringLiteral("toolkit/toolkit.xml"), toolkit}};
    return ZDZip::compressToMemory(entries, zip) ? zip : QByteArray();
}

zdsim::SimSolution solution(const QString &id, const QString &name, quint32 modified)
{
    zdsim::SimSolution s;
    s.solId = id;
    s.solName = name;
    s.createTime = modified;
    s.modifyTime = modified;
    return s;
}

// Three solutions modified at 100, 200 and 300 (listed by the camera in another order), s2 current.
void threeSolutions(zdsim::SimVisionCamera &c)
{
    c.solutions = {solution("s2", "beta", 200), solution("s3", "gamma", 300), solution("s1", "alpha", 100)};
    c.currentId = QStringLiteral("s2");
}

struct Camera : visiontest::LoggedInCamera
{
    // Each package gets its own resource id, so that the unpacked copy matches it.
    bool start(const QString &id, const std::function<void(zdsim::SimVisionCamera &)> &prepare,
               const QString &maxSolutions = QString())
    {
        const QByteArray resId = "SOLMGR" + (maxSolutions.isNull() ? QByteArray("NO") : maxSolutions.toUtf8());
        const bool up = camera.start(id, resId, true, packageWithLimit(maxSolutions),
                                     [&](zdsim::SimDeviceModel &m) {
                                         m.identity.vision = true;
                                         if (prepare)
                                             prepare(m.visionCamera);
                                     });
        return up && camera.login() == 0;
    }
    QPointer<ZDDeviceConnector> connector() const { return camera.connector.get(); }
    QPointer<ZDVisionSolution> solution() const { return camera.connector->visionSolution(); }
    QStringList codes() const { return codesStartingWith({QStringLiteral("SOL")}); }
};

// Runs `body` inside the dialog's modal loop, then closes the dialog if the body left it open
// (also when a check in the body failed and returned early).
void runModal(SolutionManageDlg &dlg, QPointer<ZDDeviceConnector> connector, const std::function<void()> &body)
{
    QTimer::singleShot(0, &dlg, [&] {
        body();
        if (dlg.isVisible())
            dlg.reject();
    });
    dlg.exec(connector);
}

QListWidget *listOf(SolutionManageDlg &dlg) { return dlg.findChild<QListWidget *>(QStringLiteral("listSolutions")); }
QPushButton *button(SolutionManageDlg &dlg, const char *name) { return dlg.findChild<QPushButton *>(QLatin1String(name)); }

SolutionManageItem *rowAt(SolutionManageDlg &dlg, int i)
{
    return qobject_cast<SolutionManageItem *>(listOf(dlg)->itemWidget(listOf(dlg)->item(i)));
}

SolutionManageItem *rowOf(SolutionManageDlg &dlg, const QString &id)
{
    for (int i = 0; i < listOf(dlg)->count(); ++i)
        if (SolutionManageItem *row = rowAt(dlg, i))
            if (row->objectName() == id)
                return row;
    return nullptr;
}

// "number:id" of each row, top to bottom.
QStringList rows(SolutionManageDlg &dlg)
{
    QStringList out;
    for (int i = 0; i < listOf(dlg)->count(); ++i)
        if (SolutionManageItem *row = rowAt(dlg, i))
            out << row->indexLabel()->text() + QLatin1Char(':') + row->objectName();
    return out;
}

// Answers every message box with `result`, recording its texts.
struct BoxAnswerer
{
    QStringList texts;
    QTimer timer;
    explicit BoxAnswerer(int result = 1, std::function<void()> whileOpen = {})
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, result, whileOpen] {
            if (auto *box = qobject_cast<NMessageBox *>(QApplication::activeModalWidget())) {
                if (!box->isVisible())
                    return;
                QStringList labels;
                for (QLabel *l : box->findChildren<QLabel *>())
                    labels << l->text();
                for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
                    if (b->isVisibleTo(box) && !b->text().isEmpty())
                        labels << QStringLiteral("[%1]").arg(b->text());
                texts << labels.join(QLatin1Char('|'));
                if (whileOpen)
                    whileOpen();
                box->done(result);
            }
        });
        timer.start();
    }
};

} // namespace

class TestVisionSolutionManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutSolutionObject();
    void rowsAndOrder();
    void solutionLimit_data();
    void solutionLimit();
    void newSolution();
    void deleteAndApply();
    void failures();
    void reportedChange_data();
    void reportedChange();
    void listFailureAfterClose();
    void rebuildUnderDeleteConfirmation();
    void rebuildWhileAskingForCurrent();
};

void TestVisionSolutionManager::initTestCase()
{
    devtest::initDeviceModelTest();
    initWidgetResources();
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
}

void TestVisionSolutionManager::withoutSolutionObject()
{
    SolutionManageDlg dlg;
    // Returns without opening: a zero timer would run inside the dialog's own loop, see it shown
    // and close it; it runs after the call instead.
    const auto opens = [&dlg](const std::function<void()> &call) {
        bool shown = false;
        QTimer::singleShot(0, &dlg, [&] {
            shown = dlg.isVisible();
            if (shown)
                dlg.reject();
        });
        call();
        QCoreApplication::processEvents();
        return shown;
    };
    QVERIFY(!opens([&] { dlg.exec(QPointer<ZDDeviceConnector>()); }));
    // A connection that is not logged in has no solution object either.
    devtest::SimCamera camera;
    QVERIFY(camera.start(QStringLiteral("SOLM0"), "SOLMGRNO", true, packageWithLimit(QString())));
    QVERIFY(!opens([&] { dlg.exec(QPointer<ZDDeviceConnector>(camera.connector.get())); }));
    QVERIFY(!dlg.isVisible());
    QString id;
    QVERIFY(!dlg.checkCurrentSolutionChanged(id));
}

void TestVisionSolutionManager::rowsAndOrder()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("SOLM1"), threeSolutions));
    SolutionManageDlg dlg;
    runModal(dlg, cam.connector(), [&] {
        QCOMPARE(dlg.size(), QSize(1021, 694));
        QVERIFY(!button(dlg, "btnSave")->isVisible());
        QTRY_COMPARE(rows(dlg), (QStringList{"3:s3", "2:s2", "1:s1"}));
        // The current row: selected, marked and without a delete button; Apply is off for it.
        SolutionManageItem *current = rowOf(dlg, QStringLiteral("s2"));
        QVERIFY(current->isCurrent() && current->listItem()->isSelected());
        QCOMPARE(dlg.selectedItem(), current);
        QVERIFY(!current->deleteButton()->isVisible());
        QVERIFY(rowOf(dlg, QStringLiteral("s1"))->deleteButton()->isVisible());
        QVERIFY(!button(dlg, "btnApply")->isEnabled());
        QCOMPARE(dlg.findChild<QLineEdit *>(QStringLiteral("lnedName"))->text(), QStringLiteral("beta"));
        QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("labBirthTime"))->text(),
                 QDateTime::fromSecsSinceEpoch(200).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        // Selecting another row enables Apply.
        rowOf(dlg, QStringLiteral("s1"))->listItem()->setSelected(true);
        QVERIFY(button(dlg, "btnApply")->isEnabled());

        // The sort button reverses the order without asking the camera; the numbers stay.
        const int sent = cam.codes().size();
        QTest::mouseClick(button(dlg, "btnSort"), Qt::LeftButton);
        QCOMPARE(rows(dlg), (QStringList{"1:s1", "2:s2", "3:s3"}));
        QCOMPARE(dlg.selectedItem(), rowOf(dlg, QStringLiteral("s2")));
        QTest::mouseClick(button(dlg, "btnSort"), Qt::LeftButton);
        QCOMPARE(rows(dlg), (QStringList{"3:s3", "2:s2", "1:s1"}));
        QCOMPARE(cam.codes().size(), sent);
    });
}

void TestVisionSolutionManager::solutionLimit_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("enabledAtFive");
    QTest::addColumn<bool>("enabledAtFour");
    QTest::newRow("limit 5") << "5" << false << true;
    QTest::newRow("limit 6") << "6" << true << true;
    // Kept: a limit that is no number reads as 0.
    QTest::newRow("not a number") << "many" << false << false;
    QTest::newRow("no limit") << QString() << true << true;
}

void TestVisionSolutionManager::solutionLimit()
{
    QFETCH(QString, limit);
    QFETCH(bool, enabledAtFive);
    QFETCH(bool, enabledAtFour);
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("SOLM2"), [](zdsim::SimVisionCamera &c) {
        for (int i = 1; i <= 5; ++i)
            c.solutions << solution(QStringLiteral("s%1").arg(i), QStringLiteral("n%1").arg(i), 100 * i);
        c.currentId = QStringLiteral("s5");
    }, limit));
    SolutionManageDlg dlg;
    BoxAnswerer ok(1);
    runModal(dlg, cam.connector(), [&] {
        QTRY_COMPARE(listOf(dlg)->count(), 5);
        QCOMPARE(button(dlg, "btnNew")->isEnabled(), enabledAtFive);
        QTest::mouseClick(rowOf(dlg, QStringLiteral("s1"))->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(listOf(dlg)->count(), 4);
        QCOMPARE(button(dlg, "btnNew")->isEnabled(), enabledAtFour);
    });
}

void TestVisionSolutionManager::newSolution()
{
    Camera cam;
    // No current solution: no row is selected or marked, every row can be deleted.
    QVERIFY(cam.start(QStringLiteral("SOLM3"), [](zdsim::SimVisionCamera &c) {
        c.solutions = {solution("s1", "alpha", 100)};
    }));
    SolutionManageDlg dlg;
    runModal(dlg, cam.connector(), [&] {
        QTRY_COMPARE(rows(dlg), QStringList{"1:s1"});
        QVERIFY(!dlg.selectedItem());
        QVERIFY(!rowAt(dlg, 0)->isCurrent());
        QVERIFY(rowAt(dlg, 0)->deleteButton()->isVisible());

        int maxLength = 0;
        bool takenRefused = false;
        widgettest::whenModal<NInputDialog>([&](NInputDialog *input) {
            maxLength = input->lineEdit()->maxLength();
            input->lineEdit()->setText(QStringLiteral("alpha "));
            takenRefused = !input->onConfirm();
            // Another letter case is another name; blanks around it go.
            input->lineEdit()->setText(QStringLiteral("Alpha  "));
            QVERIFY(input->onConfirm());
            input->accept();
        });
        cam.camera.sim.device()->clearReceivedFrames();
        QTest::mouseClick(button(dlg, "btnNew"), Qt::LeftButton);
        QTRY_COMPARE(listOf(dlg)->count(), 2);
        QTRY_VERIFY(cam.codes().contains(QStringLiteral("SOLUSE")));
        QCOMPARE(maxLength, 20);
        QVERIFY(takenRefused);
        // (The rebuild asks for the current id while none is known: SOLCUR.)
        const QStringList sent = cam.codes().filter(QRegularExpression(QStringLiteral("^SOL(NEW|LST|USE)$")));
        QVERIFY2(sent.mid(0, 3) == (QStringList{"SOLNEW", "SOLLST", "SOLUSE"}), qPrintable(sent.join(' ')));
        QCOMPARE(QJsonDocument::fromJson(cam.lastPayload(QStringLiteral("SOLNEW"))).object().value("solName").toString(),
                 QStringLiteral("Alpha"));
        // The new solution is current now: its row is selected and marked.
        const QString newId = cam.state().currentId;
        QTRY_VERIFY(rowOf(dlg, newId) && rowOf(dlg, newId)->isCurrent());
        QCOMPARE(dlg.selectedItem(), rowOf(dlg, newId));
    });
}

void TestVisionSolutionManager::deleteAndApply()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("SOLM4"), threeSolutions));
    SolutionManageDlg dlg;
    QString reported;
    runModal(dlg, cam.connector(), [&] {
        QTRY_COMPARE(listOf(dlg)->count(), 3);
        // Cancel: nothing is sent; OK: SOLDEL and a new list.
        {
            BoxAnswerer cancel(0);
            QTest::mouseClick(rowOf(dlg, QStringLiteral("s3"))->deleteButton(), Qt::LeftButton);
            QTRY_COMPARE(cancel.texts.size(), 1);
            QVERIFY(cancel.texts.first().contains(QStringLiteral("{gamma}")));
            QVERIFY(cancel.texts.first().contains(QStringLiteral("[%1]").arg(idsText("#IDS_Cancel"))));
        }
        // The box ran inside the delete handler's own event loop, so its answer showed only after
        // the handler had returned: a SOLDEL would have been sent and answered by then.
        QVERIFY(!cam.codes().contains(QStringLiteral("SOLDEL")));
        {
            BoxAnswerer ok(1);
            QTest::mouseClick(rowOf(dlg, QStringLiteral("s3"))->deleteButton(), Qt::LeftButton);
            QTRY_COMPARE(rows(dlg), (QStringList{"2:s2", "1:s1"}));
        }
        QCOMPARE(cam.state().solutions.size(), 2);

        // Apply the selected row: it becomes the current, marked row and Apply goes off.
        rowOf(dlg, QStringLiteral("s1"))->listItem()->setSelected(true);
        QTest::mouseClick(button(dlg, "btnApply"), Qt::LeftButton);
        QTRY_COMPARE(cam.state().currentId, QStringLiteral("s1"));
        QTRY_VERIFY(rowOf(dlg, QStringLiteral("s1")) && rowOf(dlg, QStringLiteral("s1"))->isCurrent());
        QCOMPARE(dlg.selectedItem(), rowOf(dlg, QStringLiteral("s1")));
        QVERIFY(!rowOf(dlg, QStringLiteral("s1"))->deleteButton()->isVisible());
        QVERIFY(!button(dlg, "btnApply")->isEnabled());
    });
    QVERIFY(dlg.checkCurrentSolutionChanged(reported));
    QCOMPARE(reported, QStringLiteral("s1"));
}

void TestVisionSolutionManager::failures()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("SOLM5"), threeSolutions));
    SolutionManageDlg dlg;
    runModal(dlg, cam.connector(), [&] {
        QTRY_COMPARE(listOf(dlg)->count(), 3);
        cam.change([](zdsim::SimVisionCamera &c) {
            c.overrideReply(QStringLiteral("SOLLST"), QByteArray(), 0x15, 1);
            c.overrideReply(QStringLiteral("SOLUSE"), QByteArray(), 0x15, 1);
            c.overrideReply(QStringLiteral("SOLDEL"), QByteArray(), 0x15, 1);
        });
        QTest::mouseClick(button(dlg, "btnRefresh"), Qt::LeftButton);
        QTRY_COMPARE(toasts(&dlg), QStringList{idsText("#IDS_RefreshSolutionListFail_Tips")});
        rowOf(dlg, QStringLiteral("s1"))->listItem()->setSelected(true);
        QTest::mouseClick(button(dlg, "btnApply"), Qt::LeftButton);
        QTRY_VERIFY(toasts(&dlg).contains(idsText("#IDS_SetCurSolutionFail_Tips")));
        {
            BoxAnswerer ok(1);
            QTest::mouseClick(rowOf(dlg, QStringLiteral("s1"))->deleteButton(), Qt::LeftButton);
            QTRY_VERIFY(toasts(&dlg).contains(idsText("#IDS_DeleteSolution_Failed")));
        }
        // No failure changes the rows.
        QCOMPARE(rows(dlg), (QStringList{"3:s3", "2:s2", "1:s1"}));
    });
}

void TestVisionSolutionManager::reportedChange_data()
{
    QTest::addColumn<bool>("changeMeanwhile");
    QTest::newRow("closed at once") << false;
    QTest::newRow("changed, then closed at once") << true;
}

void TestVisionSolutionManager::reportedChange()
{
    QFETCH(bool, changeMeanwhile);
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("SOLM6"), threeSolutions));
    cam.camera.sim.device()->clearReceivedFrames();
    SolutionManageDlg dlg;
    runModal(dlg, cam.connector(), [&] {
        if (changeMeanwhile)
            QVERIFY(cam.solution()->useSolution(QStringLiteral("s3")));
        QTest::mouseClick(dlg.findChild<QPushButton *>(QStringLiteral("btnMenu_Close")), Qt::LeftButton);
    });
    QVERIFY(!cam.codes().contains(QStringLiteral("SOLLST")) || changeMeanwhile);
    QString id = QStringLiteral("untouched");
    QCOMPARE(dlg.checkCurrentSolutionChanged(id), changeMeanwhile);
    QCOMPARE(id, changeMeanwhile ? QStringLiteral("s3") : QStringLiteral("untouched"));
}

void TestVisionSolutionManager::listFailureAfterClose()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("SOLM7"), threeSolutions));
    BoxAnswerer boxes(1);
    // Unclosed, the failed list shows its box with the OK button alone.
    {
        SolutionManageDlg dlg;
        cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("SOLLST"), QByteArray(), 0x15, 1); });
        runModal(dlg, cam.connector(), [&] { QTRY_COMPARE(boxes.texts.size(), 1); });
        QVERIFY(boxes.texts.first().contains(idsText("#IDS_GetSolutionList_Failed")));
        QVERIFY(boxes.texts.first().contains(QStringLiteral("[OK]")));
        QVERIFY(!boxes.texts.first().contains(QStringLiteral("[%1]").arg(idsText("#IDS_Cancel"))));
    }
    // Closed with the title-bar button while the refusal is on its way: no box.
    boxes.texts.clear();
    SolutionManageDlg dlg;
    cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("SOLLST"), QByteArray(), 0x15, 1); });
    cam.camera.sim.device()->clearReceivedFrames();
    // The user closes the dialog inside the list's wait; the refusal comes afterwards.
    zdsim::actInsideWaitFor(cam.camera.sim.device(), "SOLLST", &dlg, [&] {
        QTest::mouseClick(dlg.findChild<QPushButton *>(QStringLiteral("btnMenu_Close")), Qt::LeftButton);
    });
    runModal(dlg, cam.connector(), [&] { QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), zdtest::kHangBoundMs); });
    // A marker exchanged after the list comes back once the list's call has returned and what it
    // posted has run.
    QVERIFY(cam.exchangeMarker());
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));
}

void TestVisionSolutionManager::rebuildUnderDeleteConfirmation()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("SOLM8"), threeSolutions));
    SolutionManageDlg dlg;
    runModal(dlg, cam.connector(), [&] {
        QTRY_COMPARE(listOf(dlg)->count(), 3);
        QPointer<SolutionManageItem> pressed = rowOf(dlg, QStringLiteral("s1"));
        // While the confirmation is open the camera's list arrives again and every row is rebuilt.
        BoxAnswerer ok(1, [&] { QVERIFY(cam.solution()->updateSolutionList()); });
        QTest::mouseClick(pressed->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(ok.texts.size(), 1);
        QTRY_COMPARE(rows(dlg), (QStringList{"2:s3", "1:s2"}));
        QTRY_VERIFY(!pressed);
        QVERIFY(!cam.state().solutions.isEmpty());
        QCOMPARE(cam.state().solutions.size(), 2);
    });
}

void TestVisionSolutionManager::rebuildWhileAskingForCurrent()
{
    // Without a current solution every rebuild asks the camera (SOLCUR) and waits for it.
    const auto noCurrent = [](zdsim::SimVisionCamera &c) {
        c.solutions = {solution("s1", "alpha", 100), solution("s2", "beta", 200)};
    };
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("SOLM9"), noCurrent));
    {
        SolutionManageDlg dlg;
        runModal(dlg, cam.connector(), [&] {
            QTRY_COMPARE(listOf(dlg)->count(), 2);
            // A second rebuild starts while the first waits for the current solution: the rows
            // are there once.
            zdsim::actInsideWaitFor(cam.camera.sim.device(), "SOLCUR", &dlg,
                                    [&] { QTest::mouseClick(button(dlg, "btnSort"), Qt::LeftButton); });
            QTest::mouseClick(button(dlg, "btnSort"), Qt::LeftButton);
            QVERIFY(cam.exchangeMarker());
            QCOMPARE(rows(dlg), (QStringList{"2:s2", "1:s1"}));
        });
    }
    // The dialog goes while a rebuild waits for the camera.
    auto *dlg = new SolutionManageDlg;
    QPointer<SolutionManageDlg> guard(dlg);
    QTimer::singleShot(0, dlg, [&] {
        QTRY_COMPARE(listOf(*dlg)->count(), 2);
        zdsim::actInsideWaitFor(cam.camera.sim.device(), "SOLCUR", dlg, [dlg] { delete dlg; });
        QMetaObject::invokeMethod(dlg, "on_btnSort_clicked");
    });
    dlg->exec(cam.connector());
    QTRY_VERIFY(!guard);
}

QTEST_MAIN(TestVisionSolutionManager)
#include "tst_vision_solution_manager.moc"
