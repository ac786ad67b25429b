// Templates against the simulated camera: the import dialog's file and name checks, the fetch
// and add tasks, and the template manager (operator filter, thumbnails from the cache or the
// camera without repeated requests, groups, an import from the PC, the image size, the live-image
// page through the edit frame, selection mode, and results after the dialog closed or went).

#include "ResCameraFixture.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"

#include "base/NamedFieldBlock.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDLoginedDevicesManage.h"
#include "vision/ImportTemplateDlg.h"
#include "vision/TemplateManageDlg.h"
#include "vision/VisionHooks.h"
#include "visioneditor/Install.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/workflow/WFEditFrame.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ImageClipLabel.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NInputDialog.h"
#include "widgets/NMessageBox.h"
#include "widgets/ToastLabel.h"
#include "widgets/WaittingWidget.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace restest;

namespace {

// Looks the key up through translateText, so each expected text matches what the dialogs show in
// the language that initTestCase loads.
QString idsText(const char *key) { return translateText(QString::fromLatin1(key)); }

// Collects the texts of every ToastLabel under the widget in findChildren order, so a test can
// compare both the toasts shown and their order.
QStringList toasts(QWidget *widget)
{
    QStringList out;
    for (ToastLabel *t : widget->findChildren<ToastLabel *>())
        out << t->text();
    return out;
}

// Returns the object names of the row widgets in list order and skips items without a widget. The
// tests compare them with group and template uuids, so each row widget carries its uuid as object
// name.
QStringList rowNames(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (QWidget *w = list->itemWidget(list->item(i)))
            out << w->objectName();
    return out;
}

// Draws a filled RGB888 picture and encodes it in memory. For example, imageBytes(64, 48, "BMP")
// decodes back to 64 x 48, which is the size the import checks expect.
QByteArray imageBytes(int width, int height, const char *format, QColor colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// Returns the path only when every byte was written, and an empty string otherwise; callers check
// with isEmpty.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// A template whose camera thumbnail is a real picture.
zdsim::SimResEntry tpl(const QString &uuid, const QString &name, const QString &op = QString())
{
    // The full-size bytes are a 64 x 48 BMP and the thumbnail is a 16 x 12 PNG in another colour.
    // A cache file can then be matched to exactly one of them.
    zdsim::SimResEntry e = entry(uuid, name, op);
    e.path = QStringLiteral("/data/templates/") + uuid;
    e.bytes = imageBytes(64, 48, "BMP");
    e.thumbnail = imageBytes(16, 12, "PNG", Qt::darkRed);
    return e;
}

// g1 mixes MATCH, blob and no-operator templates, g2 holds blob only, g3 is empty, and g4 has one
// template without an operator. Under "MATCH" this hides g2 and leaves t1 and t3 in g1.
void fourGroups(zdsim::SimVisionCamera &c)
{
    c.templates = {group(QStringLiteral("g1"), QStringLiteral("mixed"),
                         {tpl(QStringLiteral("t1"), QStringLiteral("one"), QStringLiteral("MATCH")),
                          tpl(QStringLiteral("t2"), QStringLiteral("two"), QStringLiteral("blob")),
                          tpl(QStringLiteral("t3"), QStringLiteral("free"))}),
                   group(QStringLiteral("g2"), QStringLiteral("others only"),
                         {tpl(QStringLiteral("t4"), QStringLiteral("four"), QStringLiteral("blob"))}),
                   group(QStringLiteral("g3"), QStringLiteral("empty")),
                   group(QStringLiteral("g4"), QStringLiteral("no operator"), {tpl(QStringLiteral("t5"), "five")})};
}

// Answers every message box with `result`, recording its texts.
struct BoxAnswerer
{
    // One entry per box answered: the texts of all its labels joined with '|'.
    QStringList texts;
    // Polls every 10 ms. The timer is a member, so the answering stops when the answerer goes out
    // of scope.
    QTimer timer;
    explicit BoxAnswerer(int result = 1)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, result] {
            // Only a modal NMessageBox is answered. Input and import dialogs are left to the
            // whenModal handlers of the tests.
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
    // Matches substrings across all recorded boxes, so a test can check a translated sentence or a
    // "{name}" fragment inside a longer text.
    bool saw(const QString &text) const
    {
        for (const QString &t : texts)
            if (t.contains(text))
                return true;
        return false;
    }
};

// ResCamera with two helpers: a start that also clears cached thumbnails, and per-code counts.
struct Camera : ResCamera
{
    bool start(const QString &id, const std::function<void(zdsim::SimVisionCamera &)> &prepare,
               const ZDDeviceInfoMap &extra = {})
    {
        if (!ResCamera::start(id, prepare, extra))
            return false;
        // No thumbnails from an earlier run.
        QDir(resource->cacheDir() + QStringLiteral("/templates")).removeRecursively();
        // The cache is cleared after the base start and before any dialog opens, so every
        // thumbnail request counted by a test is one this run made.
        return true;
    }
    // How many times the simulated camera received this code so far; the thumbnail test counts
    // BMIGTH with it.
    int count(const char *code) const { return codes().count(QLatin1String(code)); }
    // The resource's cache path of a template; small selects the thumbnail file, and false selects
    // the full-size one (fetchTask compares each with the matching bytes).
    QString cache(const QString &uuid, bool small) const { return resource->templateCachePath(uuid, small, QString()); }
};

// A started camera plus the template manager dialog bound to its connector, with the group and
// template lists looked up by object name.
struct Manager
{
    Camera cam;
    // Held by unique_ptr so open() can replace the dialog and resultsAfterDeletion can destroy it
    // while work is under way.
    std::unique_ptr<TemplateManageDlg> dlg;
    QListWidget *groups = nullptr;
    QListWidget *items = nullptr;

    // Starts the camera and then opens the dialog; a failure of either returns false.
    bool start(const QString &id, const QString &op, const std::function<void(zdsim::SimVisionCamera &)> &prepare,
               bool selectMode = false, const ZDDeviceInfoMap &extra = {})
    {
        if (!cam.start(id, prepare, extra))
            return false;
        return open(op, selectMode);
    }
    bool open(const QString &op, bool selectMode = false)
    {
        // Replacing the pointer destroys any earlier dialog before the new one is built.
        dlg = std::make_unique<TemplateManageDlg>(op, nullptr);
        // The lists are found before init, so they point at the new dialog even when init fails.
        groups = dlg->findChild<QListWidget *>(QStringLiteral("listGroups"));
        items = dlg->findChild<QListWidget *>(QStringLiteral("listItems"));
        // When init fails, the dialog is never shown.
        if (!dlg->init(QPointer<ZDDeviceConnector>(cam.camera.connector.get()), selectMode))
            return false;
        dlg->show();
        return true;
    }
    // True once the camera received BMILST, that is, once the dialog asked for the list. The
    // answer may still be pending, so callers wait on the rows with QTRY.
    bool listed() { return QTest::qWaitFor([&] { return cam.codes().contains(QStringLiteral("BMILST")); }, zdtest::kHangBoundMs); }
    // The template row whose object name is the uuid, or null while it is not built.
    TemplateItem *row(const QString &uuid) const { return items->findChild<TemplateItem *>(uuid); }
    QPushButton *button(const char *name) const { return dlg->findChild<QPushButton *>(QLatin1String(name)); }
    // Empty unless exactly one group row is selected.
    QString selectedGroup() const
    {
        const auto selected = groups->selectedItems();
        return selected.size() == 1 ? groups->itemWidget(selected.first())->objectName() : QString();
    }
    // Selecting a group row is what makes the dialog rebuild the template rows, as the thumbnail
    // test relies on.
    void selectGroup(int i) { groups->item(i)->setSelected(true); }
};

} // namespace

// QtTest runs the private slots as test functions; each _data slot supplies the rows for the slot
// of the same name.
class TestVisionTemplates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void importFileCheck_data();
    void importFileCheck();
    void importNames();
    void fetchTask_data();
    void fetchTask();
    void addTask();
    void toolStripPictures();
    void operatorFilter_data();
    void operatorFilter();
    void thumbnails();
    void groups();
    void importFromPc_data();
    void importFromPc();
    void imageSize_data();
    void imageSize();
    void liveImage();
    void selectionMode();
    void closedWhileListing();
    void resultsAfterDeletion();
};

void TestVisionTemplates::initTestCase()
{
    // The device model, the widget resources and the English texts must be ready before any dialog
    // is built or any idsText expectation is compared.
    devtest::initDeviceModelTest();
    initWidgetResources();
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
}

void TestVisionTemplates::importFileCheck_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("box");
    // The picture is 64 x 48, so only the row expecting that size takes it.
    const QByteArray bmp = imageBytes(64, 48, "BMP");
    // No size known refuses every picture and says 0 x 0.
    QTest::newRow("0 x 0") << 0 << 0 << bmp << false << idsText("#IDS_ImportTemplate_SizeMatch_Fail").arg(0).arg(0);
    // The message carries the size the dialog expects (64 x 40), not the file's size.
    QTest::newRow("wrong size") << 64 << 40 << bmp << false
                                << idsText("#IDS_ImportTemplate_SizeMatch_Fail").arg(64).arg(40);
    QTest::newRow("right size") << 64 << 48 << bmp << true << QString();
    // What does not load is ignored without a word.
    QTest::newRow("does not load") << 64 << 48 << QByteArray("BM not really") << false << QString();
}

void TestVisionTemplates::importFileCheck()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, file);
    QFETCH(bool, taken);
    QFETCH(QString, box);
    // The directory and the file written into it are removed when the test ends.
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("t.bmp")), file);
    QString filter;
    // The file-dialog hooks are global; they are saved here and restored at the end, so later
    // tests get them unchanged.
    const FileDialogCalls saved = fileDialogCalls();
    // Instead of opening a real dialog, the hook records the filter it was given and returns the
    // written file.
    fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &f) {
        filter = f;
        return path;
    };
    // Answers the size-mismatch box, which would otherwise block onSelectFile.
    BoxAnswerer boxes(1);
    ImportTemplateDlg dlg(nullptr);
    // No existing names, with the file row, and the size being tested.
    dlg.setTemplateInfo({}, true, width, height);
    // A refused file must leave this earlier path in place.
    dlg.pathEdit()->setText(QStringLiteral("earlier.bmp"));
    // The hook runs inside this call, so the filter and any box are recorded when it returns.
    dlg.onSelectFile();
    QCOMPARE(filter, QStringLiteral("Morvane Files (*.bmp)"));
    QCOMPARE(dlg.pathEdit()->text(), taken ? path : QStringLiteral("earlier.bmp"));
    // Rows without an expected box must show none at all, including the row whose file does not
    // load.
    if (box.isEmpty())
        QVERIFY(boxes.texts.isEmpty());
    else
        QVERIFY2(boxes.saw(box), qPrintable(boxes.texts.join(' ')));
    fileDialogCalls() = saved;
}

void TestVisionTemplates::importNames()
{
    // The live image asks for a name only.
    ImportTemplateDlg nameOnly(nullptr);
    // false means no file row: the dialog is 160 high and has no path edit.
    nameOnly.setTemplateInfo({QStringLiteral("one")}, false, 64, 48);
    QCOMPARE(nameOnly.height(), 160);
    QVERIFY(!nameOnly.pathEdit());
    QCOMPARE(nameOnly.nameEdit()->maxLength(), 20);
    // An empty name is refused with the empty-name toast.
    QVERIFY(!nameOnly.onConfirm());
    nameOnly.nameEdit()->setText(QStringLiteral("one"));
    // An existing name is refused with the exists toast.
    QVERIFY(!nameOnly.onConfirm());
    // Compared exactly: another letter case or a blank makes another name.
    nameOnly.nameEdit()->setText(QStringLiteral("One"));
    QVERIFY(nameOnly.onConfirm());
    nameOnly.nameEdit()->setText(QStringLiteral("one "));
    QVERIFY(nameOnly.onConfirm());
    // Both refusals left a toast, in the order they happened.
    QCOMPARE(toasts(&nameOnly), (QStringList{idsText("#IDS_TemplateName_Empty_Tips"),
                                             idsText("#IDS_TemplageName_Exist_Tips")}));
    QString name;
    QString path = QStringLiteral("untouched");
    // Without a file row, values() leaves the path argument as it was.
    nameOnly.values(name, path);
    QCOMPARE(name, QStringLiteral("one "));
    QCOMPARE(path, QStringLiteral("untouched"));

    // With the file row (built once) the path is asked for before the name is compared.
    ImportTemplateDlg withFile(nullptr);
    // The second call with the same settings must not add a second path row; the height of 210
    // includes it once.
    withFile.setTemplateInfo({QStringLiteral("one")}, true, 64, 48);
    withFile.setTemplateInfo({QStringLiteral("one")}, true, 64, 48);
    QCOMPARE(withFile.height(), 210);
    QCOMPARE(withFile.findChildren<QLineEdit *>(QStringLiteral("editPath")).size(), 1);
    withFile.nameEdit()->setText(QStringLiteral("one"));
    // "one" also exists, but only the path toast appears, so the empty-path check stops the
    // confirm before names are compared.
    QVERIFY(!withFile.onConfirm());
    QCOMPARE(toasts(&withFile), QStringList{idsText("#IDS_TemplatePath_Empty_Tips")});
}

void TestVisionTemplates::fetchTask_data()
{
    QTest::addColumn<bool>("thumbnail");
    QTest::newRow("thumbnail") << true;
    QTest::newRow("full size") << false;
}

void TestVisionTemplates::fetchTask()
{
    QFETCH(bool, thumbnail);
    Camera cam;
    // Each test uses its own device id.
    QVERIFY(cam.start(QStringLiteral("TPL1"), fourGroups));
    // The task's id is the template uuid.
    auto *task = new GetTemplateTask(cam.resource, QStringLiteral("g1"), QStringLiteral("t1"), thumbnail);
    QCOMPARE(task->id(), QStringLiteral("t1"));
    QSignalSpy result(task, &GetTemplateTask::onResult);
    // The resource runs the task on its own thread; the result arrives later, hence QTRY.
    cam.resource->addTask(task);
    QTRY_COMPARE(result.count(), 1);
    // The arguments are success, group uuid and template uuid.
    QCOMPARE(result.at(0), (QVariantList{true, "g1", "t1"}));
    // The flag chooses the code: BMIGTH for the thumbnail, BMIGOR for the full-size picture.
    QCOMPARE(cam.codes().last(), thumbnail ? QStringLiteral("BMIGTH") : QStringLiteral("BMIGOR"));
    // The fetched bytes are cached under the path for the same flag, unchanged from what the
    // camera holds.
    QFile cached(cam.cache(QStringLiteral("t1"), thumbnail));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    const zdsim::SimResEntry &e = cam.state().templates.at(0).entries.at(0);
    QCOMPARE(cached.readAll(), thumbnail ? e.thumbnail : e.bytes);

    // A template the camera refuses, and a task whose resource object has gone, report failure.
    auto *refused = new GetTemplateTask(cam.resource, QStringLiteral("g1"), QStringLiteral("nope"), thumbnail);
    QSignalSpy refusedResult(refused, &GetTemplateTask::onResult);
    cam.resource->addTask(refused);
    QTRY_COMPARE(refusedResult.count(), 1);
    QCOMPARE(refusedResult.at(0).at(0).toBool(), false);
    // With a null resource, run() is called directly on the test thread; it returns false and
    // emits its result once before returning.
    GetTemplateTask orphan(QPointer<ZDVisionResource>(), QStringLiteral("g1"), QStringLiteral("t1"), thumbnail);
    QSignalSpy orphanResult(&orphan, &GetTemplateTask::onResult);
    QVERIFY(!orphan.run());
    QCOMPARE(orphanResult.count(), 1);
    QCOMPARE(orphanResult.at(0), (QVariantList{false, "g1", "t1"}));
}

void TestVisionTemplates::addTask()
{
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("TPL2"), fourGroups));
    const QByteArray bmp = imageBytes(64, 48, "BMP");
    // g3 starts empty, so the new template becomes entries.at(0) of the third group.
    auto *task = new AddTemplateTask(cam.resource, QStringLiteral("MATCH"), QStringLiteral("g3"),
                                     QStringLiteral("new one"), bmp);
    QSignalSpy result(task, &AddTemplateTask::onResult);
    cam.resource->addTask(task);
    QTRY_COMPARE(result.count(), 1);
    QVERIFY(result.at(0).at(0).toBool());
    QCOMPARE(result.at(0).at(1).toString(), QStringLiteral("g3"));
    // The third argument carries the uuid the camera assigned.
    const VisionResInfo info = result.at(0).at(2).value<VisionResInfo>();
    const zdsim::SimVisionCamera state = cam.state();
    QCOMPARE(info.uuid, state.templates.at(2).entries.at(0).uuid);
    // The upload goes out as BMILOD, with a named-field payload.
    QCOMPARE(state.uploads.last().first, QStringLiteral("BMILOD"));
    // The picture goes as "data", unchanged. "ImgJsonInfo" names the group uuid, the template
    // name, the operator and the type.
    const QMap<QByteArray, QByteArray> fields = zdsim::SimVisionCamera::readNamedFields(state.uploads.last().second);
    QCOMPARE(fields.value("data"), bmp);
    const QJsonObject json = QJsonDocument::fromJson(fields.value("ImgJsonInfo")).object();
    QCOMPARE(json.value("TopLevelNodes-UUID").toString(), QStringLiteral("g3"));
    QCOMPARE(json.value("SecondLevelNodes-Name").toString(), QStringLiteral("new one"));
    QCOMPARE(json.value("Operator").toString(), QStringLiteral("MATCH"));
    QCOMPARE(json.value("ImgType").toString(), QStringLiteral("BMP"));

    // Without a resource, the result reports failure and carries an empty uuid.
    AddTemplateTask orphan(QPointer<ZDVisionResource>(), QStringLiteral("MATCH"), QStringLiteral("g3"), "x", bmp);
    QSignalSpy orphanResult(&orphan, &AddTemplateTask::onResult);
    QVERIFY(!orphan.run());
    QCOMPARE(orphanResult.at(0).at(0).toBool(), false);
    QVERIFY(orphanResult.at(0).at(2).value<VisionResInfo>().uuid.isEmpty());
}

void TestVisionTemplates::toolStripPictures()
{
    // The tool strip is built in the constructor; no camera or init is needed.
    TemplateManageDlg dlg(QStringLiteral("MATCH"), nullptr);
    auto *strip = dlg.findChild<QWidget *>(QStringLiteral("toolbar"));
    QVERIFY(strip);
    QCOMPARE(strip->height(), 50);
    const QList<ToolButtonEx *> buttons = strip->findChildren<ToolButtonEx *>();
    // Exactly two tool buttons, each 40 x 40 with a 36 x 36 icon.
    QCOMPARE(buttons.size(), 2);
    // For each button in findChildren order, first its normal picture, then its hover picture.
    const QStringList expected{":/res/play/getimage0.png", ":/res/play/getimage1.png", ":/res/play/select0.png",
                               ":/res/play/select1.png"};
    QStringList seen;
    for (ToolButtonEx *b : buttons) {
        QCOMPARE(b->size(), QSize(40, 40));
        QCOMPARE(b->iconSize(), QSize(36, 36));
        // A checked button shows its hover picture, and a disabled one shows its normal picture.
        QCOMPARE(b->checkedIcon, b->hoverIcon);
        QCOMPARE(b->disabledIcon, b->normalIcon);
        seen << b->normalIcon << b->hoverIcon;
    }
    QCOMPARE(seen, expected);
    // Every path must load from the resources, not merely be named.
    for (const QString &path : expected)
        QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
    // The SVG icons used elsewhere in the dialog must render at 24 pixels.
    for (const char *svg : {"sort", "sort_hover", "sol_defaultimage", "sol_using_icon"})
        QVERIFY(!QIcon(QStringLiteral(":/res/images/%1.svg").arg(QLatin1String(svg))).pixmap(24).isNull());
}

void TestVisionTemplates::operatorFilter_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("firstRows");
    // Letter case does not count; no operator shows for every name; a group of other operators
    // only is hidden.
    QTest::newRow("other letter case") << "match" << QStringList{"g1", "g3", "g4"} << QStringList{"t1", "t3"};
    // Under BLOB, g2 shows because of t4, and g1 shows t2 with the operator-free t3.
    QTest::newRow("another operator") << "BLOB" << QStringList{"g1", "g2", "g3", "g4"} << QStringList{"t2", "t3"};
    // An empty operator leaves only operator-free templates: t3 in g1. g2 is hidden, while g3
    // (empty) and g4 (t5 has no operator) stay.
    QTest::newRow("empty operator") << "" << QStringList{"g1", "g3", "g4"} << QStringList{"t3"};
}

void TestVisionTemplates::operatorFilter()
{
    QFETCH(QString, op);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, firstRows);
    Manager m;
    QVERIFY(m.start(QStringLiteral("TPL3"), op, fourGroups));
    QVERIFY(m.listed());
    // The rows appear only after the list answer has been handled, hence QTRY.
    QTRY_COMPARE(rowNames(m.groups), groups);
    // The first shown group is selected without a click.
    QCOMPARE(m.selectedGroup(), QStringLiteral("g1"));
    QCOMPARE(rowNames(m.items), firstRows);
    // templateNames counts only the rows shown for the operator, not every template of g1.
    QCOMPARE(m.dlg->templateNames(QStringLiteral("g1")).size(), firstRows.size());
    // With a group selected, both import and live image are offered.
    QVERIFY(m.button("btnImport")->isEnabled() && m.button("btnGetImage")->isEnabled());
}

void TestVisionTemplates::thumbnails()
{
    // Ten templates in each of two groups; the camera takes 150 ms per thumbnail.
    const auto prepare = [](zdsim::SimVisionCamera &c) {
        // Two groups of ten; uuids run g1t0…g1t9 and g2t0…g2t9.
        for (int g = 1; g <= 2; ++g) {
            QList<zdsim::SimResEntry> entries;
            for (int i = 0; i < 10; ++i)
                entries << tpl(QStringLiteral("g%1t%2").arg(g).arg(i), QStringLiteral("n%1").arg(i));
            c.templates << group(QStringLiteral("g%1").arg(g), QStringLiteral("group %1").arg(g), entries);
        }
    };
    Manager m;
    // Only the camera is started here: its start clears the cache, so the three files written next
    // survive until the dialog opens.
    QVERIFY(m.cam.start(QStringLiteral("TPL4"), prepare));
    // Three thumbnails of the first group are cached already.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!writeFile(m.cam.cache(QStringLiteral("g1t%1").arg(i), true), imageBytes(16, 12, "PNG")).isEmpty());
    // Each thumbnail answer is delayed by 150 ms, so the group switches below happen while fetches
    // are still outstanding.
    m.cam.camera.sim.device()->changeModel(
        [](zdsim::SimDeviceModel &model) { model.slowCodes.insert(QStringLiteral("BMIGTH"), 150); });
    QVERIFY(m.open(QStringLiteral("MATCH")));
    QVERIFY(m.listed());
    // Rows are built from the list answer, hence the wait.
    QTRY_COMPARE(m.items->count(), 10);
    // g1t0 is one of the three cached thumbnails, so it has an image at once.
    QVERIFY(m.row(QStringLiteral("g1t0"))->hasImage());
    // Switching groups twice while the camera is slow asks for no thumbnail twice.
    m.selectGroup(1);
    // Switching builds the rows synchronously: ten right away, before any thumbnail arrives.
    QCOMPARE(m.items->count(), 10);
    m.selectGroup(0);
    m.selectGroup(1);
    m.selectGroup(0);
    // 17 = 7 uncached in g1 + 10 in g2: each is asked once, however often the groups were
    // switched.
    QTRY_VERIFY_WITH_TIMEOUT(m.cam.count("BMIGTH") == 17, zdtest::kHangBoundMs);
    // The lambda runs on each retry; every g1 row must exist and show its image.
    QTRY_VERIFY([&] {
        for (int i = 0; i < 10; ++i)
            if (!m.row(QStringLiteral("g1t%1").arg(i)) || !m.row(QStringLiteral("g1t%1").arg(i))->hasImage())
                return false;
        return true;
    }());
    // Thumbnails are fetched by the resource object's tasks: a marker task behind them.
    QVERIFY(restest::drainResourceTasks(m.cam.resource));
    QCOMPARE(m.cam.count("BMIGTH"), 17);
    // Everything cached now: showing the groups again asks nothing.
    m.selectGroup(1);
    m.selectGroup(0);
    QVERIFY(restest::drainResourceTasks(m.cam.resource));
    QCOMPARE(m.cam.count("BMIGTH"), 17);

    // A failed fetch is asked again at the next rebuild.
    m.cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("BMIGTH"), QByteArray(), 0x15, 1); });
    // Without its cached file, g1t9 must be fetched at the next rebuild (count 18).
    QFile::remove(m.cam.cache(QStringLiteral("g1t9"), true));
    m.selectGroup(1);
    m.selectGroup(0);
    QTRY_COMPARE(m.cam.count("BMIGTH"), 18);
    QVERIFY(restest::drainResourceTasks(m.cam.resource));
    // A failed fetch leaves the row without an image.
    QVERIFY(!m.row(QStringLiteral("g1t9"))->hasImage());
    m.selectGroup(1);
    m.selectGroup(0);
    // The failure was not remembered: the next rebuild asks again (19) and the image appears.
    QTRY_COMPARE(m.cam.count("BMIGTH"), 19);
    QTRY_VERIFY(m.row(QStringLiteral("g1t9")) && m.row(QStringLiteral("g1t9"))->hasImage());
}

void TestVisionTemplates::groups()
{
    Manager m;
    QVERIFY(m.start(QStringLiteral("TPL5"), QStringLiteral("MATCH"), fourGroups));
    QVERIFY(m.listed());
    // Under MATCH, g2 is hidden, so the rows are g1, g3 and g4.
    QTRY_COMPARE(rowNames(m.groups), (QStringList{"g1", "g3", "g4"}));
    // Showing g1 cached t1's thumbnail; its full-size file is then written by hand.
    QTRY_VERIFY(QFile::exists(m.cam.cache(QStringLiteral("t1"), true)));
    QVERIFY(!writeFile(m.cam.cache(QStringLiteral("t1"), false), "full").isEmpty());
    // Hidden templates' cache files go with their group too.
    QVERIFY(!writeFile(m.cam.cache(QStringLiteral("t2"), true), "hidden").isEmpty());

    // A new group: at most 10 characters, compared with the names shown.
    int maxLength = 0;
    bool takenRefused = false;
    // Runs when the input dialog opens modally: reads the limit, tries g1's name "mixed", which
    // must be refused, then accepts "fresh".
    widgettest::whenModal<NInputDialog>([&](NInputDialog *input) {
        maxLength = input->lineEdit()->maxLength();
        input->lineEdit()->setText(QStringLiteral("mixed"));
        takenRefused = !input->onConfirm();
        input->lineEdit()->setText(QStringLiteral("fresh"));
        input->accept();
    });
    // The click opens the input dialog; the handler above answers it.
    QTest::mouseClick(m.button("btnNew"), Qt::LeftButton);
    QTRY_COMPARE(rowNames(m.groups).size(), 4);
    QCOMPARE(maxLength, 10);
    QVERIFY(takenRefused);
    // The new group becomes the last row and is selected.
    QCOMPARE(m.selectedGroup(), rowNames(m.groups).last());
    QCOMPARE(m.cam.state().templates.last().name, QStringLiteral("fresh"));

    // Deleting g1 removes the cache files of all its templates.
    {
        BoxAnswerer ok(1);
        // The delete button inside g1's row widget; the answerer confirms the question.
        QTest::mouseClick(m.groups->itemWidget(m.groups->item(0))->findChild<QPushButton *>("ID_Delete"), Qt::LeftButton);
        QTRY_COMPARE(rowNames(m.groups).size(), 3);
        // The confirm question names the group in braces.
        QVERIFY(ok.saw(QStringLiteral("{mixed}")));
    }
    // Both sizes of t1 and of t2 are gone, even though t2 was never shown under MATCH.
    for (const char *uuid : {"t1", "t2"})
        for (bool small : {true, false})
            QVERIFY(!QFile::exists(m.cam.cache(QLatin1String(uuid), small)));
    // The dialog still keeps every group, the hidden g2 included: four remain, with g2 now first.
    QVERIFY(m.dlg->groups().size() == 4 && m.dlg->groups().at(0).uuid == QLatin1String("g2"));

    // A refused deletion: a toast, nothing removed.
    m.cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("BMIDGR"), QByteArray(), 0x15, 1); });
    {
        BoxAnswerer ok(1);
        QTest::mouseClick(m.groups->itemWidget(m.groups->item(0))->findChild<QPushButton *>("ID_Delete"), Qt::LeftButton);
        // The camera refuses; the toast appears, and the row count stays at three.
        QTRY_COMPARE(toasts(m.dlg.get()), QStringList{idsText("#IDS_DeleteGroup_Failed")});
    }
    QCOMPARE(rowNames(m.groups).size(), 3);

    // Deleting a template asks first, then removes its row.
    m.selectGroup(1);
    // After g1 went, the rows are g3, g4 and fresh, so index 1 is g4 and shows t5.
    QTRY_VERIFY(m.row(QStringLiteral("t5")));
    {
        BoxAnswerer ok(1);
        m.row(QStringLiteral("t5"))->deleteButton()->click();
        QTRY_VERIFY(!m.row(QStringLiteral("t5")));
        // The confirm question names the template in braces.
        QVERIFY(ok.saw(QStringLiteral("{five}")));
    }
    // Either the camera's group is now empty or at least the delete code was sent.
    QVERIFY(m.cam.state().templates.last().entries.isEmpty() || m.cam.codes().contains(QStringLiteral("BMIDEL")));

    // Deleting every group clears the templates and disables both buttons.
    for (int n = 3; n > 0; --n) {
        // Each pass deletes the first remaining row: 3, then 2, then 1, down to none.
        BoxAnswerer ok(1);
        QTest::mouseClick(m.groups->itemWidget(m.groups->item(0))->findChild<QPushButton *>("ID_Delete"), Qt::LeftButton);
        QTRY_COMPARE(m.groups->count(), n - 1);
    }
    // With no group left there are no template rows, and neither import nor live image is offered.
    QCOMPARE(m.items->count(), 0);
    QVERIFY(!m.button("btnImport")->isEnabled());
    QVERIFY(!m.button("btnGetImage")->isEnabled());
}

void TestVisionTemplates::importFromPc_data()
{
    // readOnly drops the file's write permissions; readOnlyMount makes the whole directory
    // read-only.
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("readOnlyMount");
    QTest::newRow("ordinary file") << false << false;
    QTest::newRow("read-only file") << true << false;
    // Not writable even for root (the tests run as root in their own mount namespace).
    QTest::newRow("read-only mount") << false << true;
}

void TestVisionTemplates::importFromPc()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, readOnlyMount);
    QTemporaryDir dir;
    const QByteArray bmp = imageBytes(64, 48, "BMP");
    const QString file = writeFile(dir.filePath(QStringLiteral("part.bmp")), bmp);
    // Detaches the bind mount when the test leaves this scope, including through a failed check.
    // The path is set only once the first mount succeeded.
    struct Unmount
    {
        QByteArray path;
        ~Unmount()
        {
            // An empty path means nothing was mounted.
            if (!path.isEmpty())
                umount2(path.constData(), MNT_DETACH);
        }
    } unmount;
    if (readOnlyMount) {
        // The test network's wrapper (scripts/netns-run.sh) also gives the test a mount namespace
        // of its own, as root: only there may a folder be mounted.
        ZD_REQUIRE_TEST_NETWORK();
        const QByteArray path = QFile::encodeName(dir.path());
        QCOMPARE(getuid(), uid_t(0));
        // The directory is bind-mounted onto itself and then remounted read-only; afterwards even
        // root cannot open the file for writing.
        QVERIFY(mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0);
        unmount.path = path;
        QVERIFY(mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
        QFile writable(file);
        QVERIFY(!writable.open(QIODevice::ReadWrite));
    }
    if (readOnly) {
        // Root ignores permission bits, so the refusal is checked only for other users.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
        if (getuid() != 0) {
            QFile writable(file);
            QVERIFY(!writable.open(QIODevice::ReadWrite));
        }
    }
    const FileDialogCalls saved = fileDialogCalls();
    // The import dialog's file selection gets the prepared file without a real dialog.
    fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
    Manager m;
    // The device information reports 64 x 48, so the 64 x 48 BMP passes the size check.
    QVERIFY(m.start(QStringLiteral("TPL6"), QStringLiteral("MATCH"), fourGroups, false,
                    {{QStringLiteral("imgWidht"), QStringLiteral("64")}, {QStringLiteral("imgHeight"), QStringLiteral("48")}}));
    QVERIFY(m.listed());
    QTRY_COMPARE(rowNames(m.items), (QStringList{"t1", "t3"}));

    BoxAnswerer boxes(1);
    QStringList offered;
    // When the import dialog opens, it names the template, picks the file through the hook, must
    // pass its checks, and is accepted.
    widgettest::whenModal<ImportTemplateDlg>([&](ImportTemplateDlg *import) {
        import->nameEdit()->setText(QStringLiteral("part"));
        import->onSelectFile();
        QVERIFY(import->onConfirm());
        import->accept();
    });
    QTest::mouseClick(m.button("btnImport"), Qt::LeftButton);
    // The upload finished once the success box was answered.
    QTRY_VERIFY_WITH_TIMEOUT(boxes.saw(idsText("#IDS_ImportTemplate_success")), zdtest::kHangBoundMs);
    QTRY_VERIFY(!m.dlg->findChild<WaittingWidget *>());
    const zdsim::SimVisionCamera state = m.cam.state();
    // The camera received the file's bytes unchanged, even when the file or its mount was
    // read-only.
    QCOMPARE(zdsim::SimVisionCamera::readNamedFields(state.uploads.last().second).value("data"), bmp);
    // The new template is the last entry of g1, and its row shows the given name.
    const QString uuid = state.templates.at(0).entries.last().uuid;
    QVERIFY(m.row(uuid));
    QCOMPARE(m.row(uuid)->name(), QStringLiteral("part"));
    QCOMPARE(m.dlg->groups().at(0).items.last().uuid, uuid);
    // Shown names only: "two" is a blob template and is not listed under MATCH.
    QCOMPARE(m.dlg->templateNames(QStringLiteral("g1")), (QStringList{"one", "free", "part"}));
    fileDialogCalls() = saved;
}

void TestVisionTemplates::imageSize_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QByteArray>("imggwh");
    QTest::addColumn<QSize>("size");
    // The device information wins when present: 640 x 480, even though IMGGWH says otherwise.
    QTest::newRow("device information") << "640" << "480" << QByteArray("64W48H") << QSize(640, 480);
    QTest::newRow("IMGGWH") << QString() << QString() << QByteArray("64W48H") << QSize(64, 48);
    // A width of 0 in the information makes the size fall back to IMGGWH.
    QTest::newRow("IMGGWH when the information says 0") << "0" << "480" << QByteArray("64W48H") << QSize(64, 48);
    // With neither source, the size is 0 x 0.
    QTest::newRow("nothing") << QString() << QString() << QByteArray() << QSize(0, 0);
}

void TestVisionTemplates::imageSize()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QByteArray, imggwh);
    QFETCH(QSize, size);
    ZDDeviceInfoMap extra;
    // A null string marks rows without device information, where no keys are inserted at all.
    if (!width.isNull()) {
        extra.insert(QStringLiteral("imgWidht"), width);
        extra.insert(QStringLiteral("imgHeight"), height);
    }
    Camera cam;
    QVERIFY(cam.start(QStringLiteral("TPL7"), fourGroups, extra));
    if (!imggwh.isEmpty()) {
        cam.camera.sim.set(QStringLiteral("IMGGWH"), imggwh, imggwh);
        // The command model reads the device's values at login.
        cam.camera.connector->logout();
        QCOMPARE(cam.camera.login(), 0);
    }
    // The size is read during init; the dialog need not be shown.
    TemplateManageDlg dlg(QStringLiteral("MATCH"), nullptr);
    QVERIFY(dlg.init(QPointer<ZDDeviceConnector>(cam.camera.connector.get()), false));
    QCOMPARE(QSize(dlg.imageWidth(), dlg.imageHeight()), size);
}

void TestVisionTemplates::liveImage()
{
    Manager m;
    QVERIFY(m.start(QStringLiteral("TPL8"), QStringLiteral("MATCH"), fourGroups));
    // The live picture is 80 x 60, and a current solution lets the edit frame open without a
    // question.
    m.cam.change([](zdsim::SimVisionCamera &c) {
        c.liveImageWidth = 80;
        c.liveImageHeight = 60;
        // A current solution, so the editing frame opens without its empty-solution question.
        zdsim::SimSolution solution;
        solution.solId = QStringLiteral("S1");
        solution.solName = QStringLiteral("Live");
        c.solutions << solution;
        c.currentId = solution.solId;
    });
    QVERIFY(m.listed());
    QTRY_COMPARE(rowNames(m.items), (QStringList{"t1", "t3"}));
    QWidget window;
    // Toasts without an edit frame go to this window; it is cleared again at the end of the test.
    mainFrame = &window;
    installVisionEditor();
    auto *view = m.dlg->findChild<ImageClipLabel *>(QStringLiteral("labImageView"));
    auto *stack = m.dlg->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_2"));
    auto *setAsTemplate = m.dlg->findChild<ToolButtonEx *>(QStringLiteral("btnSetAsTemplate"));

    // No edit frame: a toast on the main window, the page shows without an image, and setting
    // it as a template does nothing.
    m.button("btnGetImage")->click();
    // The page switches even though no image came.
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageGetImage"));
    // While on the live-image page, new, import and the group list are disabled.
    QVERIFY(!m.button("btnNew")->isEnabled() && !m.button("btnImport")->isEnabled() && !m.groups->isEnabled());
    QCOMPARE(toasts(&window), QStringList{idsText("#IDS_GetImage_Failed")});
    QVERIFY(view->imageData.isEmpty());
    // The button runs its import dialog inside the click: one that opened would be seen (and
    // closed) before the click returned.
    const auto opensNoDialog = [setAsTemplate] {
        bool opened = false;
        QPointer<QTimer> watch = widgettest::whenModal<QDialog>([&opened](QDialog *dialog) {
            opened = true;
            dialog->reject();
        });
        setAsTemplate->click();
        delete watch.data();
        return !opened;
    };
    QVERIFY(opensNoDialog());

    // The open edit frame's camera answers RUNQTR with its picture.
    ZDLoginedDevicesManage::instance()->addDevice(QStringLiteral("TPL8"), m.cam.camera.connector.get());
    {
        // The frame lives only in this block; outside it there is again no edit frame.
        VisionEditFrame frame;
        QVERIFY(frame.setParam(QStringLiteral("TPL8"), QVariant()));
        // A workflow editor with a camera node is open: the frame asks for the live image.
        QVERIFY(SolutionEditFrame::instance());
        auto *editor = new WFEditFrame;
        editor->setObjectName(QStringLiteral("WFEditFrame"));
        QVERIFY(SolutionEditFrame::instance()->showPopupPanel(editor));
        WorkflowInfo workflow;
        workflow.uuid = QStringLiteral("wfLive01");
        editor->setWorkflow(QPointer<ZDDeviceConnector>(m.cam.camera.connector.get()), workflow);
        // The refresh sends RUNQTR asking for a bmp, and the camera's 80 x 60 picture lands in the
        // view.
        m.dlg->findChild<ToolButtonEx *>(QStringLiteral("btnRefreshImage"))->click();
        QCOMPARE(QJsonDocument::fromJson(m.cam.lastPayload(QStringLiteral("RUNQTR"))).object(),
                 (QJsonObject{{"imgType", "bmp"}}));
        QCOMPARE(QImage::fromData(view->imageData).size(), QSize(80, 60));
        QTRY_VERIFY(!m.dlg->findChild<WaittingWidget *>());

        // Set as template: a name only, the camera's bytes unchanged and without a size check.
        BoxAnswerer boxes(1);
        // The import dialog for a live image has no path row; only a name is entered.
        widgettest::whenModal<ImportTemplateDlg>([&](ImportTemplateDlg *import) {
            QVERIFY(!import->pathEdit());
            import->nameEdit()->setText(QStringLiteral("live"));
            import->accept();
        });
        setAsTemplate->click();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.saw(idsText("#IDS_ImportTemplate_success")), zdtest::kHangBoundMs);
        // The uploaded bytes are the view's bytes unchanged, with no size check against the
        // template size.
        QCOMPARE(zdsim::SimVisionCamera::readNamedFields(m.cam.state().uploads.last().second).value("data"),
                 view->imageData);
        // Back to the list, the button unchecked and the group controls enabled.
        QVERIFY(!m.button("btnGetImage")->isChecked());
        // After the import, the dialog returns to the list page with the group controls enabled.
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageDefault"));
        QVERIFY(m.button("btnNew")->isEnabled() && m.groups->isEnabled());
        QCOMPARE(m.dlg->templateNames(QStringLiteral("g1")).last(), QStringLiteral("live"));
    }
    // Without a selected group set-as-template does nothing either.
    m.button("btnGetImage")->click();
    // With no group selected, set-as-template opens nothing.
    m.groups->clearSelection();
    QVERIFY(opensNoDialog());
    // Clears the edit-frame access and the main frame, so later code does not reach the window,
    // which is destroyed when this function returns.
    setVisionEditFrameAccess(nullptr);
    mainFrame = nullptr;
}

void TestVisionTemplates::selectionMode()
{
    Manager m;
    // true turns selection mode on, which shows the hint label.
    QVERIFY(m.start(QStringLiteral("TPL9"), QStringLiteral("MATCH"), fourGroups, true));
    QVERIFY(m.dlg->findChild<QLabel *>(QStringLiteral("label"))->isVisible());
    QVERIFY(m.listed());
    QTRY_VERIFY(m.row(QStringLiteral("t3")));
    // exec() blocks, so the double click is queued to run inside its event loop.
    QTimer::singleShot(0, [&] { QTest::mouseDClick(m.row(QStringLiteral("t3")), Qt::LeftButton); });
    // A double click on a row in selection mode accepts the dialog.
    QCOMPARE(m.dlg->exec(), int(QDialog::Accepted));
    QCOMPARE(m.dlg->selectedGroupId(), QStringLiteral("g1"));
    QCOMPARE(m.dlg->selectedTemplate().uuid, QStringLiteral("t3"));
    QCOMPARE(m.dlg->selectedTemplate().name, QStringLiteral("free"));

    // Without selection mode a double click does nothing.
    QVERIFY(m.open(QStringLiteral("MATCH"), false));
    QVERIFY(!m.dlg->findChild<QLabel *>(QStringLiteral("label"))->isVisible());
    QTRY_VERIFY(m.row(QStringLiteral("t3")));
    // Here a double click neither closes the dialog nor selects anything.
    QTest::mouseDClick(m.row(QStringLiteral("t3")), Qt::LeftButton);
    QVERIFY(m.dlg->isVisible());
    QVERIFY(m.dlg->selectedGroupId().isEmpty());
}

void TestVisionTemplates::closedWhileListing()
{
    // Created first, so any box raised during the late answer would be answered and recorded.
    BoxAnswerer boxes(1);
    Manager m;
    QVERIFY(m.cam.start(QStringLiteral("TPL10"), fourGroups));
    // The list request gets a refusal.
    m.cam.change([](zdsim::SimVisionCamera &c) { c.overrideReply(QStringLiteral("BMILST"), QByteArray(), 0x15, 1); });
    QVERIFY(m.open(QStringLiteral("MATCH")));
    // The user closes the dialog while the list's answer (a refusal) is on its way.
    zdsim::actInsideWaitFor(m.cam.camera.sim.device(), "BMILST", m.dlg.get(), [&] {
        QTest::mouseClick(m.dlg->findChild<QPushButton *>(QStringLiteral("btnMenu_Close")), Qt::LeftButton);
    });
    QTRY_VERIFY_WITH_TIMEOUT(m.cam.codes().contains(QStringLiteral("BMILST")), zdtest::kHangBoundMs);
    // The list waits for its late answer in the dialog's own call; a marker exchanged after it
    // comes back once that call has returned and what it posted has run.
    QVERIFY(m.cam.exchangeMarker());
    // The dialog stayed closed, and the late refusal raised no box.
    QVERIFY(!m.dlg->isVisible());
    QVERIFY(boxes.texts.isEmpty());
}

void TestVisionTemplates::resultsAfterDeletion()
{
    Manager m;
    QVERIFY(m.cam.start(QStringLiteral("TPL11"), fourGroups));
    // Each thumbnail answer takes 200 ms, keeping both fetches under way when the dialog goes.
    m.cam.camera.sim.device()->changeModel(
        [](zdsim::SimDeviceModel &model) { model.slowCodes.insert(QStringLiteral("BMIGTH"), 200); });
    QVERIFY(m.open(QStringLiteral("MATCH")));
    QVERIFY(m.listed());
    // Two rows, t1 and t3, each need a thumbnail, so two BMIGTH requests are expected.
    QTRY_COMPARE(m.items->count(), 2);
    BoxAnswerer boxes(1);
    widgettest::whenModal<ImportTemplateDlg>([&](ImportTemplateDlg *import) {
        import->nameEdit()->setText(QStringLiteral("late"));
        import->accept();
    });
    // An add and two thumbnail fetches are under way when the dialog goes.
    m.dlg->findChild<ImageClipLabel *>(QStringLiteral("labImageView"))->imageData = imageBytes(8, 8, "BMP");
    // Set as template with the planted picture; the handler names it "late" and accepts.
    m.dlg->findChild<ToolButtonEx *>(QStringLiteral("btnSetAsTemplate"))->click();
    // The waiting widget shows the add is still under way.
    QTRY_VERIFY(m.dlg->findChild<WaittingWidget *>());
    // The dialog is destroyed with the add and the fetches pending.
    m.dlg.reset();
    // The camera still receives both fetches and the upload.
    QTRY_VERIFY_WITH_TIMEOUT(m.cam.count("BMIGTH") == 2 && !m.cam.state().uploads.isEmpty(), zdtest::kHangBoundMs);
    QVERIFY(restest::drainResourceTasks(m.cam.resource));
    // After every task finished, no result reached a box, although the dialog had gone.
    QVERIFY(boxes.texts.isEmpty());
}

// Builds the application object and runs every test slot of TestVisionTemplates.
QTEST_MAIN(TestVisionTemplates)
#include "tst_vision_templates.moc"
