// The model manager, its import dialog and the upload task against the simulated camera: the
// version of a model file, the import dialog's refusals, the operator filter, the card names,
// creating, deleting and refreshing groups, an import end to end with its progress, selection
// mode, the dialog closed or deleted while the camera has not answered yet, and an import queued
// behind another upload when the camera's resource object goes.

#include "TestSupport.h"
#include "ResCameraFixture.h"
#include "WidgetTestEnv.h"

#include "base/NamedFieldBlock.h"
#include "base/ZDI18nUtil.h"
#include "vision/ImportResDlg.h"
#include "vision/ResourceManageDlg.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NInputDialog.h"
#include "widgets/NMessageBox.h"
#include "widgets/ToastLabel.h"
#include "widgets/WaittingWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace restest;

namespace {

constexpr char kAckByte = 0x06;

QString idsText(const char *key) { return translateText(QString::fromLatin1(key)); }

// The texts of the toasts shown over a widget, oldest first.
QStringList toasts(QWidget *widget)
{
    QStringList out;
    for (ToastLabel *t : widget->findChildren<ToastLabel *>())
        out << t->text();
    return out;
}

// The object names of the rows (group uuids) or cards (model uuids) of a list.
QStringList rowNames(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (QWidget *w = list->itemWidget(list->item(i)))
            out << w->objectName();
    return out;
}

// Answers every message box with OK and records its text.
struct BoxAnswerer
{
    QStringList texts;
    QTimer timer;
    explicit BoxAnswerer(int result = 1)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, result] {
            if (auto *box = qobject_cast<NMessageBox *>(QApplication::activeModalWidget())) {
                QStringList labels;
                for (QLabel *l : box->findChildren<QLabel *>())
                    labels << l->text();
                texts << labels.join(QLatin1Char('|'));
                box->done(result);
            }
        });
        timer.start();
    }
    bool saw(const QString &text) const
    {
        for (const QString &t : texts)
            if (t.contains(text))
                return true;
        return false;
    }
};

void fourGroups(zdsim::SimVisionCamera &c)
{
    c.models = {group(QStringLiteral("g1"), QStringLiteral("mixed"),
                      {entry(QStringLiteral("m1"), QStringLiteral("det_V1.2"), QStringLiteral("DET")),
                       entry(QStringLiteral("m2"), QStringLiteral("other_V1"), QStringLiteral("ocr")),
                       entry(QStringLiteral("m3"), QStringLiteral("free"), QString())}),
                group(QStringLiteral("g2"), QStringLiteral("others only"),
                      {entry(QStringLiteral("m4"), QStringLiteral("o_V2"), QStringLiteral("ocr"))}),
                group(QStringLiteral("g3"), QStringLiteral("empty")),
                group(QStringLiteral("g4"), QStringLiteral("no operator"),
                      {entry(QStringLiteral("m5"), QStringLiteral("n_v3"), QString())})};
}

struct Manager
{
    ResCamera cam;
    std::unique_ptr<ResourceManageDlg> dlg;
    QListWidget *groups = nullptr;
    QListWidget *items = nullptr;

    bool start(const QString &id, const QString &op, const std::function<void(zdsim::SimVisionCamera &)> &prepare,
               bool selectMode = false)
    {
        if (!cam.start(id, prepare))
            return false;
        dlg = std::make_unique<ResourceManageDlg>(op, nullptr);
        groups = dlg->findChild<QListWidget *>(QStringLiteral("listGroups"));
        items = dlg->findChild<QListWidget *>(QStringLiteral("listItems"));
        if (!dlg->init(QPointer<ZDDeviceConnector>(cam.camera.connector.get()), selectMode))
            return false;
        dlg->show();
        return true;
    }
    // Waits for the delayed first list.
    bool listed() { return QTest::qWaitFor([&] { return cam.codes().contains(QStringLiteral("AMOLST")); }, zdtest::kHangBoundMs); }
    ResItem *card(const QString &uuid) const { return items->findChild<ResItem *>(uuid); }
    QString selectedGroup() const
    {
        const auto selected = groups->selectedItems();
        return selected.size() == 1 ? groups->itemWidget(selected.first())->objectName() : QString();
    }
};

// Holds the resource object's task thread until its destruction asks the task to end (bounded,
// should it never ask).
class HoldingTask : public ResTaskBase
{
public:
    explicit HoldingTask(ZDVisionResource *resource) : ResTaskBase(resource, QStringLiteral("holding")) {}
    bool run() override
    {
        running = true;
        const QDeadlineTimer bound(60000);
        while (!QThread::currentThread()->isInterruptionRequested() && !bound.hasExpired())
            QThread::msleep(1);
        return false;
    }
    static inline std::atomic<bool> running{false};
};

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

class TestVisionModels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void modelVersion_data();
    void modelVersion();
    void importDialogRefusals();
    void operatorFilter_data();
    void operatorFilter();
    void cardNames_data();
    void cardNames();
    void createAndDeleteGroups();
    void deleteModelAndRefresh();
    void noGroupsShowsTheBox();
    void importEndToEnd_data();
    void importEndToEnd();
    void uploadProgress();
    void importRefusedAfterTheDialog_data();
    void importRefusedAfterTheDialog();
    void selectionMode();
    void closedWhileListing();
    void deletedBeforeUploadResult();
    void queuedImportWhenResourceGoes();
};

void TestVisionModels::initTestCase()
{
    devtest::initDeviceModelTest();
    initWidgetResources();
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
}

void TestVisionModels::modelVersion_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("version");
    QTest::newRow("upper-case marker") << "m-V2.1.zip" << "V2.1";
    QTest::newRow("lower-case marker") << "m-v2.1.zip" << "v2.1";
    QTest::newRow("the last marker wins") << "a-V1-V2.zip" << "V2";
    QTest::newRow("no marker: the modification time") << "plain.zip" << "V20240102_030405";
    QTest::newRow("only the last suffix goes") << "net-V3.tar.zip" << "V3.tar";
}

void TestVisionModels::modelVersion()
{
    QFETCH(QString, file);
    QFETCH(QString, version);
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(file), "zip");
    QVERIFY(!path.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(parseModelVersion(path), version);
}

void TestVisionModels::importDialogRefusals()
{
    QTemporaryDir dir;
    const QString first = writeFile(dir.filePath(QStringLiteral("m-V2.1.zip")), "one");
    const QString second = writeFile(dir.filePath(QStringLiteral("m-V2.2.zip")), "two");
    QStringList answers{first, second};
    const FileDialogCalls saved = fileDialogCalls();
    fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &filter) {
        return filter == QLatin1String("Model File (*.zip)") && !answers.isEmpty() ? answers.takeFirst() : QString();
    };

    ImportResDlg dlg(nullptr);
    dlg.init({QStringLiteral("abc_V2.1")});
    auto *name = dlg.findChild<QLineEdit *>(QStringLiteral("editName"));
    auto *path = dlg.findChild<QLineEdit *>(QStringLiteral("editPath"));
    QVERIFY(name && path && !path->isEnabled());
    QCOMPARE(name->maxLength(), 20);

    // In order: the name, then the file, then a taken name.
    QVERIFY(!dlg.onConfirm());
    name->setText(QStringLiteral("abc"));
    QVERIFY(!dlg.onConfirm());
    dlg.selectModelFile();
    QCOMPARE(dlg.modelPath(), first);
    QCOMPARE(dlg.modelName(), QStringLiteral("abc_V2.1"));
    QVERIFY(!dlg.onConfirm());
    QCOMPARE(toasts(&dlg), (QStringList{idsText("#IDS_ModelName_Empty_Tips"), idsText("#IDS_ModelPath_Empty_Tips"),
                                        idsText("#IDS_ModelName_Exist_Tips")}));
    // A second file replaces path and version.
    dlg.selectModelFile();
    QCOMPARE(dlg.modelPath(), second);
    QCOMPARE(path->toolTip(), second);
    QCOMPARE(dlg.modelName(), QStringLiteral("abc_V2.2"));
    QVERIFY(dlg.onConfirm());
    // A file over the upload limit is refused here, with the limit named (sparse files: nothing
    // is written). One at the limit is taken.
    QFile limit(dir.filePath(QStringLiteral("big-V3.0.zip")));
    QVERIFY(limit.open(QIODevice::WriteOnly) && limit.resize(ZDVisionResource::kMaxModelBytes));
    limit.close();
    QFile over(dir.filePath(QStringLiteral("huge-V3.0.zip")));
    QVERIFY(over.open(QIODevice::WriteOnly) && over.resize(ZDVisionResource::kMaxModelBytes + 1));
    over.close();
    answers = QStringList{over.fileName(), limit.fileName()};
    dlg.selectModelFile();
    QVERIFY(!dlg.onConfirm());
    QCOMPARE(toasts(&dlg).last(), ZDVisionResource::modelTooLargeText());
    QVERIFY(toasts(&dlg).last().contains(QLatin1String("256")));
    dlg.selectModelFile();
    QVERIFY(dlg.onConfirm());
    answers = QStringList{second};
    dlg.selectModelFile();
    // A cancelled choice changes nothing; trailing blanks stay, a leading one is refused.
    dlg.selectModelFile();
    QCOMPARE(dlg.modelPath(), second);
    name->clear();
    QTest::keyClicks(name, QStringLiteral(" x"));
    QCOMPARE(name->text(), QStringLiteral("x"));
    name->setText(QStringLiteral("ab "));
    QCOMPARE(dlg.modelName(), QStringLiteral("ab _V2.2"));
    fileDialogCalls() = saved;
}

void TestVisionModels::operatorFilter_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("firstCards");
    // The filter ignores letter case; a group of other operators only is not listed.
    QTest::newRow("other letter case") << "det" << QStringList{"g1", "g3", "g4"} << QStringList{"m1", "m3"};
    QTest::newRow("empty filter") << "" << QStringList{"g1", "g3", "g4"} << QStringList{"m3"};
    QTest::newRow("ocr") << "OCR" << QStringList{"g1", "g2", "g3", "g4"} << QStringList{"m2", "m3"};
}

void TestVisionModels::operatorFilter()
{
    QFETCH(QString, op);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, firstCards);
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD1"), op, fourGroups));
    QVERIFY(m.listed());
    QTRY_COMPARE(rowNames(m.groups), groups);
    QCOMPARE(m.selectedGroup(), QStringLiteral("g1"));
    QCOMPARE(rowNames(m.items), firstCards);
    QVERIFY(m.dlg->findChild<QPushButton *>(QStringLiteral("btnImport"))->isEnabled());
}

void TestVisionModels::cardNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("version");
    QTest::newRow("upper-case") << "det_V1.2" << "det" << "V1.2";
    QTest::newRow("lower-case") << "x_v3" << "x" << "v3";
    QTest::newRow("the last _V") << "a_V1_V2" << "a_V1" << "V2";
    QTest::newRow("no marker") << "plain" << "plain" << "-";
}

void TestVisionModels::cardNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QString, version);
    QListWidget list;
    ResItem card(&list);
    card.setResInfo(QStringLiteral("g"), VisionResInfo{QStringLiteral("u"), name, QString(), QString()});
    QCOMPARE(card.nameLabel()->text(), shown);
    QCOMPARE(card.versionLabel()->text(), version);
    QCOMPARE(card.resInfo().name, name);
    QSignalSpy removed(&card, &ResItem::remove);
    card.deleteButton()->click();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0), (QVariantList{"g", "u", name}));
}

void TestVisionModels::createAndDeleteGroups()
{
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD2"), QStringLiteral("det"), fourGroups));
    QVERIFY(m.listed());
    QTRY_COMPARE(rowNames(m.groups).size(), 3);

    // A taken name is refused by the input box; a new one is appended and selected.
    QStringList seenTaken;
    widgettest::whenModal<NInputDialog>([&](NInputDialog *input) {
        input->lineEdit()->setText(QStringLiteral("fresh"));
        QVERIFY(input->onConfirm());
        input->accept();
    });
    QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnNew")), Qt::LeftButton);
    QTRY_COMPARE(rowNames(m.groups).size(), 4);
    const QString fresh = rowNames(m.groups).last();
    QCOMPARE(m.selectedGroup(), fresh);
    QCOMPARE(m.items->count(), 0);
    QCOMPARE(m.cam.state().models.last().name, QStringLiteral("fresh"));

    // Deleting the selected group (OK in the box) selects the first remaining one.
    {
        BoxAnswerer ok(1);
        auto *row = m.groups->itemWidget(m.groups->item(3));
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("ID_Delete")), Qt::LeftButton);
        QTRY_COMPARE(rowNames(m.groups).size(), 3);
        QVERIFY(ok.saw(QStringLiteral("{fresh}")));
    }
    QCOMPARE(m.selectedGroup(), QStringLiteral("g1"));
    QCOMPARE(rowNames(m.items), (QStringList{"m1", "m3"}));

    // Cancel in the box: nothing sent. A refused delete: a toast, the lists unchanged.
    {
        BoxAnswerer cancel(0);
        const int sent = m.cam.codes().count(QStringLiteral("AMODGR"));
        QTest::mouseClick(m.groups->itemWidget(m.groups->item(0))->findChild<QPushButton *>("ID_Delete"), Qt::LeftButton);
        // The box runs inside the delete handler's own event loop, so its answer shows here only
        // after the handler has returned: a delete would have been sent and answered by then.
        QTRY_VERIFY(!cancel.texts.isEmpty());
        QCOMPARE(m.cam.codes().count(QStringLiteral("AMODGR")), sent);
    }
    m.cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("AMODGR"), QByteArray(), 0x15, 1); });
    {
        BoxAnswerer ok(1);
        QTest::mouseClick(m.groups->itemWidget(m.groups->item(0))->findChild<QPushButton *>("ID_Delete"), Qt::LeftButton);
        QTRY_COMPARE(toasts(m.dlg.get()), QStringList{idsText("#IDS_DeleteGroup_Failed")});
    }
    QCOMPARE(rowNames(m.groups).size(), 3);

    // Deleting every group clears the models and disables the import.
    for (int n = 3; n > 0; --n) {
        BoxAnswerer ok(1);
        QTest::mouseClick(m.groups->itemWidget(m.groups->item(0))->findChild<QPushButton *>("ID_Delete"), Qt::LeftButton);
        QTRY_COMPARE(m.groups->count(), n - 1);
    }
    QCOMPARE(m.items->count(), 0);
    QVERIFY(!m.dlg->findChild<QPushButton *>(QStringLiteral("btnImport"))->isEnabled());
    QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnImport")), Qt::LeftButton);
}

void TestVisionModels::deleteModelAndRefresh()
{
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD3"), QStringLiteral("det"), fourGroups));
    QVERIFY(m.listed());
    QTRY_COMPARE(rowNames(m.items), (QStringList{"m1", "m3"}));
    {
        BoxAnswerer ok(1);
        m.card(QStringLiteral("m1"))->deleteButton()->click();
        QTRY_COMPARE(rowNames(m.items), QStringList{"m3"});
        QVERIFY(ok.saw(QStringLiteral("{det_V1.2}")));
    }
    QCOMPARE(m.cam.state().models.at(0).entries.size(), 2);
    // A refused delete shows nothing and changes nothing.
    m.cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("AMODEL"), QByteArray(), 0x15, 1); });
    {
        BoxAnswerer ok(1);
        // The click runs the whole delete before it returns: the question, the refused command
        // and whatever the refusal would show.
        m.card(QStringLiteral("m3"))->deleteButton()->click();
        QCOMPARE(m.cam.codes().count(QStringLiteral("AMODEL")), 2);
        QCOMPARE(ok.texts.size(), 1);
    }
    QCOMPARE(rowNames(m.items), QStringList{"m3"});
    QVERIFY(toasts(m.dlg.get()).isEmpty());

    // Refresh reads again, drops the selection and selects the first group.
    m.groups->item(2)->setSelected(true);
    QCOMPARE(m.selectedGroup(), QStringLiteral("g4"));
    m.cam.change([](zdsim::SimVisionCamera &c) { c.models.removeFirst(); });
    QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnRefresh")), Qt::LeftButton);
    QTRY_COMPARE(rowNames(m.groups), (QStringList{"g3", "g4"}));
    QCOMPARE(m.selectedGroup(), QStringLiteral("g3"));
}

void TestVisionModels::noGroupsShowsTheBox()
{
    // Kept as designed: the listing succeeded, yet no visible group reads as a failure.
    BoxAnswerer ok(1);
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD4"), QStringLiteral("det"), [](zdsim::SimVisionCamera &c) {
        c.models = {group(QStringLiteral("g"), QStringLiteral("x"), {entry(QStringLiteral("m"), "y", "ocr")})};
    }));
    QTRY_VERIFY(ok.saw(idsText("#IDS_GetResourceGroup_failed")));
    QCOMPARE(ok.texts.size(), 1);
    QCOMPARE(m.groups->count(), 0);
    QVERIFY(!m.dlg->findChild<QPushButton *>(QStringLiteral("btnImport"))->isEnabled());
    // One OK button: the box's cancel button is hidden.
    QCOMPARE(idsText("#IDS_OK|"), QStringLiteral("OK|"));
}

void TestVisionModels::importEndToEnd_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("otherGroupSelected");
    QTest::addColumn<QString>("fixed"); // a file that exists already instead of a written one
    QTest::newRow("ordinary file") << false << false << QString();
    QTest::newRow("read-only file") << true << false << QString();
    QTest::newRow("group no longer selected") << false << true << QString();
    // Read-only even for root (the tests run as root here): a sysfs attribute without a store.
    QTest::newRow("not writable even by root") << false << false
                                               << QStringLiteral("/sys/devices/system/cpu/online");
}

void TestVisionModels::importEndToEnd()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, otherGroupSelected);
    QFETCH(QString, fixed);
    QTemporaryDir dir;
    QByteArray bytes(200 * 1024, 'z');
    for (int i = 0; i < bytes.size(); i += 97)
        bytes[i] = char(i);
    QString file = fixed;
    QString modelName = QStringLiteral("net_V4.0");
    if (fixed.isEmpty()) {
        file = writeFile(dir.filePath(QStringLiteral("net-V4.0.zip")), bytes);
    } else {
        QFile source(fixed);
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(fixed + QStringLiteral(": Linux's sysfs attribute")));
        bytes = source.readAll();
        QFile writable(fixed);
        QVERIFY(!writable.open(QIODevice::ReadWrite));
        modelName = QStringLiteral("net_") + parseModelVersion(fixed);
    }
    QVERIFY(!file.isEmpty());
    if (readOnly)
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
    const FileDialogCalls saved = fileDialogCalls();
    fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };

    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD5"), QStringLiteral("det"), fourGroups));
    QVERIFY(m.listed());
    QTRY_COMPARE(rowNames(m.items), (QStringList{"m1", "m3"}));

    BoxAnswerer boxes(1);
    widgettest::whenModal<ImportResDlg>([&](ImportResDlg *import) {
        import->findChild<QLineEdit *>(QStringLiteral("editName"))->setText(QStringLiteral("net"));
        import->selectModelFile();
        QVERIFY(import->onConfirm());
        import->accept();
        // The paced upload takes longer than this: the user moves to another group meanwhile.
        if (otherGroupSelected)
            QTimer::singleShot(0, m.dlg.get(), [&] { m.groups->item(2)->setSelected(true); });
    });
    QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnImport")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(boxes.saw(idsText("#IDS_ImportModel_success")), zdtest::kHangBoundMs);
    QTRY_VERIFY(!m.dlg->findChild<WaittingWidget *>());
    const zdsim::SimVisionCamera state = m.cam.state();
    const QMap<QByteArray, QByteArray> fields = zdsim::SimVisionCamera::readNamedFields(state.uploads.at(0).second);
    QCOMPARE(fields.value("data"), bytes);
    const QJsonObject json = QJsonDocument::fromJson(fields.value("ModelJsonInfo")).object();
    QCOMPARE(json.value("SecondLevelNodes-Name").toString(), modelName);
    QCOMPARE(json.value("Operator").toString(), QStringLiteral("det"));
    QCOMPARE(json.value("Path").toString(), QString()); // the PC path is not sent
    const QString uuid = state.models.at(0).entries.last().uuid;
    QCOMPARE(m.dlg->groups().at(0).items.last().uuid, uuid);
    if (otherGroupSelected) {
        // Added to that group's data only; the card shows when the group is selected again.
        QCOMPARE(m.selectedGroup(), QStringLiteral("g4"));
        QVERIFY(!m.card(uuid));
        m.groups->item(0)->setSelected(true);
    }
    QVERIFY(m.card(uuid));
    QCOMPARE(m.card(uuid)->resInfo().name, modelName);
    fileDialogCalls() = saved;
}

void TestVisionModels::uploadProgress()
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("big-V1.zip")), QByteArray(4 * 1024 * 1024, 'b'));
    const FileDialogCalls saved = fileDialogCalls();
    fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD6"), QStringLiteral("det"), fourGroups));
    QVERIFY(m.listed());
    QTRY_VERIFY(m.groups->count() > 0);

    // The overlay's message, sampled as it changes, until the result box.
    QList<int> percents;
    bool boxSeen = false;
    QTimer sampler;
    sampler.setInterval(20);
    connect(&sampler, &QTimer::timeout, [&] {
        if (boxSeen)
            return;
        // A closed overlay lingers hidden until the box's loop ends: its last text still counts.
        for (WaittingWidget *waiting : m.dlg->findChildren<WaittingWidget *>()) {
            for (QLabel *label : waiting->findChildren<QLabel *>()) {
                const QString text = label->text();
                const int at = text.lastIndexOf(QLatin1Char(' '));
                if (text.endsWith(QLatin1Char('%')) && at > 0) {
                    const int p = text.mid(at + 1).chopped(1).toInt();
                    if (percents.isEmpty() || percents.last() != p)
                        percents << p;
                }
            }
        }
        if (auto *box = qobject_cast<NMessageBox *>(QApplication::activeModalWidget())) {
            boxSeen = true;
            box->done(1);
        }
    });
    sampler.start();
    widgettest::whenModal<ImportResDlg>([&](ImportResDlg *import) {
        import->findChild<QLineEdit *>(QStringLiteral("editName"))->setText(QStringLiteral("big"));
        import->selectModelFile();
        import->accept();
    });
    QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnImport")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(boxSeen, zdtest::kHangBoundMs);
    QVERIFY2(percents.size() >= 4, qPrintable(QString::number(percents.size())));
    for (int i = 1; i < percents.size(); ++i)
        QVERIFY(percents.at(i) > percents.at(i - 1));
    QCOMPARE(percents.last(), 100);
    fileDialogCalls() = saved;
}

void TestVisionModels::importRefusedAfterTheDialog_data()
{
    QTest::addColumn<bool>("resourceGone");
    QTest::addColumn<QString>("box");
    // The camera's resource object goes while the import dialog is open.
    QTest::newRow("resource gone") << true << idsText("#IDS_ImportModel_failed");
    // The file grew over the upload limit after the dialog took it: refused with the limit named.
    QTest::newRow("file grew over the limit") << false << ZDVisionResource::modelTooLargeText();
}

void TestVisionModels::importRefusedAfterTheDialog()
{
    QFETCH(bool, resourceGone);
    QFETCH(QString, box);
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("n-V1.zip")), "model");
    const FileDialogCalls saved = fileDialogCalls();
    fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD7"), QStringLiteral("det"), fourGroups));
    QVERIFY(m.listed());
    QTRY_VERIFY(m.groups->count() > 0);
    BoxAnswerer boxes(1);
    widgettest::whenModal<ImportResDlg>([&](ImportResDlg *import) {
        import->findChild<QLineEdit *>(QStringLiteral("editName"))->setText(QStringLiteral("n"));
        import->selectModelFile();
        QVERIFY(import->onConfirm());
        if (resourceGone)
            delete m.cam.resource.data();
        else
            QVERIFY(QFile::resize(file, ZDVisionResource::kMaxModelBytes + 1)); // sparse
        import->accept();
    });
    QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnImport")), Qt::LeftButton);
    QTRY_VERIFY(boxes.saw(box));
    QTRY_VERIFY(!m.dlg->findChild<WaittingWidget *>());
    QVERIFY(m.cam.state().uploads.isEmpty());
    fileDialogCalls() = saved;
}

void TestVisionModels::selectionMode()
{
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD8"), QStringLiteral("det"), fourGroups, true));
    QVERIFY(m.dlg->findChild<QLabel *>(QStringLiteral("label"))->isVisible());
    QVERIFY(m.listed());
    QTRY_VERIFY(m.card(QStringLiteral("m3")));
    QTimer::singleShot(0, [&] {
        QTest::mouseDClick(m.card(QStringLiteral("m3")), Qt::LeftButton);
    });
    QCOMPARE(m.dlg->exec(), int(QDialog::Accepted));
    QCOMPARE(m.dlg->selectedGroupId(), QStringLiteral("g1"));
    QCOMPARE(m.dlg->selectedResInfo().uuid, QStringLiteral("m3"));
    QCOMPARE(m.dlg->selectedResInfo().name, QStringLiteral("free"));

    // Closed through the title bar: Rejected, nothing chosen.
    Manager closed;
    QVERIFY(closed.start(QStringLiteral("MOD9"), QStringLiteral("det"), fourGroups, true));
    QVERIFY(closed.listed());
    QTRY_VERIFY(closed.card(QStringLiteral("m3")));
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(closed.dlg->findChild<QPushButton *>(QStringLiteral("btnMenu_Close")), Qt::LeftButton);
    });
    QCOMPARE(closed.dlg->exec(), int(QDialog::Rejected));
    QVERIFY(closed.dlg->selectedGroupId().isEmpty());
    QVERIFY(closed.dlg->selectedResInfo().uuid.isEmpty());

    // Without selection mode a double-click does nothing.
    Manager plain;
    QVERIFY(plain.start(QStringLiteral("MOD10"), QStringLiteral("det"), fourGroups));
    QVERIFY(!plain.dlg->findChild<QLabel *>(QStringLiteral("label"))->isVisible());
    QVERIFY(plain.listed());
    QTRY_VERIFY(plain.card(QStringLiteral("m3")));
    QTest::mouseDClick(plain.card(QStringLiteral("m3")), Qt::LeftButton);
    QVERIFY(plain.dlg->isVisible());
    QVERIFY(plain.dlg->selectedGroupId().isEmpty());
}

void TestVisionModels::closedWhileListing()
{
    BoxAnswerer boxes(1);
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD11"), QStringLiteral("det"), fourGroups));
    // The list's reply (a refusal) comes late; the user closes the dialog meanwhile.
    m.cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("AMOLST"), QByteArray(), 0x15, 1); });
    zdsim::actInsideWaitFor(m.cam.camera.sim.device(), "AMOLST", m.dlg.get(), [&] {
        QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnMenu_Close")), Qt::LeftButton);
    });
    QTRY_VERIFY_WITH_TIMEOUT(m.cam.codes().contains(QStringLiteral("AMOLST")), zdtest::kHangBoundMs);
    // The list waits for its late answer in the dialog's own call; a marker exchanged after it
    // comes back once that call has returned and what it posted has run.
    QVERIFY(m.cam.exchangeMarker());
    QVERIFY(!m.dlg->isVisible());
    QVERIFY(boxes.texts.isEmpty());
}

void TestVisionModels::deletedBeforeUploadResult()
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("n-V1.zip")), QByteArray(64 * 1024, 'n'));
    const FileDialogCalls saved = fileDialogCalls();
    fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
    BoxAnswerer boxes(1);
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD12"), QStringLiteral("det"), fourGroups));
    QVERIFY(m.listed());
    QTRY_VERIFY(m.groups->count() > 0);
    widgettest::whenModal<ImportResDlg>([&](ImportResDlg *import) {
        import->findChild<QLineEdit *>(QStringLiteral("editName"))->setText(QStringLiteral("n"));
        import->selectModelFile();
        import->accept();
    });
    QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnImport")), Qt::LeftButton);
    QTRY_VERIFY(m.dlg->findChild<WaittingWidget *>());
    m.dlg.reset();
    // The upload finishes on the camera; its result finds no dialog and shows nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!m.cam.state().models.at(0).entries.isEmpty()
                                 && m.cam.state().models.at(0).entries.last().name == QLatin1String("n_V1"),
                             10000);
    QVERIFY(restest::drainResourceTasks(m.cam.resource));
    QVERIFY(boxes.texts.isEmpty());
    fileDialogCalls() = saved;
}

void TestVisionModels::queuedImportWhenResourceGoes()
{
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(QStringLiteral("n-V1.zip")), QByteArray(1024, 'n'));
    const FileDialogCalls saved = fileDialogCalls();
    fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
    BoxAnswerer boxes(1);
    Manager m;
    QVERIFY(m.start(QStringLiteral("MOD13"), QStringLiteral("det"), fourGroups));
    QVERIFY(m.listed());
    QTRY_VERIFY(m.groups->count() > 0);
    // Another transfer holds the task thread until the resource object goes.
    HoldingTask::running = false;
    m.cam.resource->addTask(new HoldingTask(m.cam.resource));
    QTRY_VERIFY(HoldingTask::running.load());

    widgettest::whenModal<ImportResDlg>([&](ImportResDlg *import) {
        import->findChild<QLineEdit *>(QStringLiteral("editName"))->setText(QStringLiteral("n"));
        import->selectModelFile();
        import->accept();
    });
    QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnImport")), Qt::LeftButton);
    QVERIFY(m.dlg->findChild<WaittingWidget *>()); // the import waits behind the other transfer

    delete m.cam.resource.data();
    // What the resource object's end reported is queued before this marker.
    bool marked = false;
    QMetaObject::invokeMethod(qApp, [&marked] { marked = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(marked && !QApplication::activeModalWidget(), zdtest::kHangBoundMs);
    // Reported once, failed: the overlay closed with the failure box.
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.saw(idsText("#IDS_ImportModel_failed")));
    QTRY_VERIFY(!m.dlg->findChild<WaittingWidget *>());
    QVERIFY(m.cam.state().uploads.isEmpty()); // the import never reached the camera
    fileDialogCalls() = saved;
}

QTEST_MAIN(TestVisionModels)
#include "tst_vision_models.moc"
