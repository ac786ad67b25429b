// The data augmentation dialog, offscreen: its image table, value rows and result folder, and its
// runs through a recording stand-in of the augmentation library (what the library is handed,
// read back by Python's json) and through the real libImageVary_win.so on small images.

#include "../project/TrainingFixture.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "training/ControlBaseWidget.h"
#include "training/ControlsConfig.h"
#include "training/ImageTreeWidget.h"
#include "training/ImageVaryCall.h"
#include "training/Install.h"
#include "training/ZDDataAugmentationDlg.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace trainingtest;

namespace {
// Task type the project is opened with in init; recordPerTaskType switches it per data row before
// opening its dialog.
const QString kDetection = QStringLiteral("OBJECT_DETECTION");

// Records what the dialog asks of the main window's waiting overlay.
class OverlayFrame : public QWidget, public IMainFrameOverlay
{
public:
    // Each call counts one showing and marks the overlay open, ignoring the texts, cancel callback
    // and receiver; tests compare shown with the number of runs that really started.
    void showWaittingDlg(QString, QString, FunCancelClicked, QObject *) override
    {
        ++shown;
        open = true;
    }
    // Only clears the flag, so a test sees a run that showed the overlay but never closed it as
    // shown == 1 with open still true.
    void closeWaittingDlg() override { open = false; }
    // Reset to zero and false in init, so each test counts only its own runs.
    int shown = 0;
    bool open = false;
};

// Guards g_warnings, which the augmentation thread can append to through keepWarnings while the
// test thread reads or clears it.
QMutex g_logLock;
QStringList g_warnings;
// Set at 232 from qInstallMessageHandler, before keepWarnings can be called, and put back in
// cleanupTestCase.
QtMessageHandler g_previousHandler = nullptr;

// Keeps the text of every warning, critical or fatal message under the lock, then forwards every
// message, debug and info included, to the handler that was installed before, so the log guard
// from initTestCase still sees all of them.
void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&g_logLock);
        g_warnings << text;
    }
    g_previousHandler(type, context, text);
}

// The six rows' keys with these texts, every kind enabled, and the result folder.
QJsonObject rows(const QString &path)
{
    // The checked flags give the pattern 1,0,1,1,0,1 that recordPerTaskType expects, and disabled
    // rows still carry values so the test can show those values are handed over too. The key
    // trainType feeds the record's translation entry and affine its perspective entry. Brightness
    // and contrast hold decimals such as -10.5 and 0.25 to test parsing under a comma-decimal
    // locale.
    return QJsonObject{{"trainTypeChecked", true},  {"trainType", "1,2,3,4"},
                       {"rotationChecked", false},  {"rotation", "-5,5,5,2"},
                       {"affineChecked", true},     {"affine", "1,9,2,1"},
                       {"brightnessChecked", true}, {"brightness", "-10.5,10.25,0.5,3"},
                       {"contrastChecked", false},  {"contrast", "0.5,1.5,0.25,2"},
                       {"noiseChecked", true},      {"noise", "0,7,1,4"},
                       {"path", path}};
}

// Creates the parent folders first and fills each pixel from its coordinates, so the picture is
// not one flat colour. A failed save is reported as a test failure through QVERIFY, which returns
// only from this helper.
void writeImage(const QString &path, int width = 64, int height = 48)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 2 % 256, y * 3 % 256, (x + y) % 256));
    QVERIFY(picture.save(path));
}

// A LabelMe file beside the image with one rectangle well inside it.
void writeLabelMe(const QString &image, int width, int height)
{
    // The rectangle runs from a quarter to three quarters of each side with integer division; for
    // the 120x90 images of initTestCase that is (30,22) to (90,67).
    const QJsonObject shape{{"label", "part"},
                            {"points", QJsonArray{QJsonArray{width / 4, height / 4}, QJsonArray{width * 3 / 4, height * 3 / 4}}},
                            {"group_id", QJsonValue()},
                            {"shape_type", "rectangle"},
                            {"flags", QJsonObject()}};
    const QJsonObject doc{{"version", "5.2.1"},  {"flags", QJsonObject()},         {"shapes", QJsonArray{shape}},
                          {"imagePath", QFileInfo(image).fileName()}, {"imageData", QJsonValue()},
                          {"imageWidth", width}, {"imageHeight", height}};
    // Cuts at the last dot, so "bild-ä.png" gets "bild-ä.json" beside it; with no dot, left(-1)
    // keeps the whole name.
    const QString base = image.left(image.lastIndexOf('.'));
    QVERIFY(writeBytes(base + ".json", QJsonDocument(doc).toJson()));
}

QJsonObject pythonObject(const QString &path)
{
    // Has Python's json module load the file and print it again with sorted keys, so the file is
    // checked by a parser other than Qt's. A non-zero exit turns into an object whose only key is
    // ERROR, holding stderr, which callers test with contains("ERROR"). The run is given 60000 ms.
    const oracle::Result r = oracle::run(
        oracle::python(),
        {"-c", "import json,sys;print(json.dumps(json.load(open(sys.argv[1],encoding='utf-8')),sort_keys=True))", path},
        {}, 60000);
    return r.exitCode == 0 ? QJsonDocument::fromJson(r.out).object() : QJsonObject{{"ERROR", QString::fromUtf8(r.err)}};
}
} // namespace

// All tests share one temporary folder and the two annotated images made once in initTestCase;
// init reopens the project and resets the image list, result folder, record and failure memory
// before each test.
class TestTrainingAugmentation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void recordPerTaskType_data();
    void recordPerTaskType();
    void emptyResultFolderIsRefused();
    void everyKindDisabled();
    void threePartRowBlocksTheRun();
    void headerTicksAndUnticksAll();
    void chosenFolderGetsSlash();
    void missingLibrary();
    void changesDuringRunDoNotReachIt();
    void ownerGoneDuringRun();
    void realLibrary();
    void unwrittenFilesAreTold_data();
    void unwrittenFilesAreTold();

private:
    // The project's two annotated images and a dialog over them (stored params first, when given).
    std::unique_ptr<ZDDataAugmentationDlg> openDialog(const QJsonObject &stored = QJsonObject());
    // Clicking returns only after the dialog's wait for its run has ended, which is why tests read
    // the record and the overlay counters straight after this call.
    void run(ZDDataAugmentationDlg &dialog) { dialog.augmentButton()->click(); }
    // Only toasts created on m_frame are found, and init deletes the earlier ones, so the list
    // holds only what the current test caused.
    QStringList toasts() const;
    QString recordPath() const { return m_dir.filePath(QStringLiteral("record.json")); }
    // A space and non-ASCII letters test UTF-8 handling of paths, and the trailing slash lets
    // tests append names such as "rotate/earlier.png" directly.
    QString resultFolder() const { return m_dir.path() + QStringLiteral("/résultats ü/"); }

    QTemporaryDir m_dir;
    OverlayFrame m_frame;
    // The two image paths in project order; the record's files array has to equal them in this
    // order.
    QStringList m_images;
};

void TestTrainingAugmentation::initTestCase()
{
    // Every path below lives under m_dir, so an invalid temporary folder would make all later
    // steps meaningless.
    QVERIFY(m_dir.isValid());
    ZDConfig::instance()->setDataRootForTest(m_dir.filePath(QStringLiteral("data")));
    ZDConfig::instance()->setProgramFolderForTest(shippedProgramFolder());
    // Toasts and the waiting overlay are shown on the main frame, so pointing it at m_frame lets
    // the tests count both.
    mainFrame = &m_frame;
    // One PNG with a non-ASCII name and one JPEG, each with a LabelMe file made by writeLabelMe,
    // so the run sees both formats and a UTF-8 path.
    m_images = QStringList{m_dir.path() + QStringLiteral("/images/bild-ä.png"),
                           m_dir.path() + QStringLiteral("/images/plain.jpg")};
    for (const QString &image : qAsConst(m_images)) {
        writeImage(image, 120, 90);
        writeLabelMe(image, 120, 90);
    }
    // Names the file where the recording library writes what it was handed; set once, since every
    // test reads the record at the same path.
    qputenv("MORVANE_AUGSTUB_RECORD", recordPath().toUtf8());
    QVERIFY(zdtest::guardTestLog()); // the augmentation thread logs; keepWarnings passes on to the guard
    // Installed after the guard, so the handler saved here is the guard's and keepWarnings passes
    // everything on to it.
    g_previousHandler = qInstallMessageHandler(keepWarnings);
    installTraining();
}

void TestTrainingAugmentation::init()
{
    openProject(m_dir.path(), QStringLiteral("proj"), kDetection);
    // The task directory holds files written by earlier tests, such as the augmentation settings,
    // and a leftover one would be read by the next dialog.
    QDir(TrainingContext::instance()->taskDirectory()).removeRecursively();
    // Removing the result folder and the record makes the "does not exist" checks and the folder
    // counts speak only about the current test.
    QDir(resultFolder()).removeRecursively();
    QFile::remove(recordPath());
    TrainingImageList::instance()->clear();
    // Both images go in checked and marked, so a fresh dialog starts with every box ticked ("xx"
    // in headerTicksAndUnticksAll).
    for (const QString &image : qAsConst(m_images)) {
        TrainingImageRecord record;
        record.imageFileName = QFileInfo(image).fileName();
        record.imageFilePath = QFileInfo(image).absolutePath();
        record.imageFilePathName = image;
        record.bIsChecked = true;
        record.bIsMarked = true;
        record.imageLabel = QStringLiteral("part");
        TrainingImageList::instance()->addImage(record);
    }
    // Each test starts on the recording library; missingLibrary and realLibrary change this path
    // for their own run only.
    setImageVaryLibraryPathForTest(QStringLiteral(IMAGEVARY_RECORDER_PATH));
    qDeleteAll(m_frame.findChildren<ToastLabel *>());
    m_frame.shown = 0;
    m_frame.open = false;
    // Files that could not be written are told only once per cause; forgetting earlier failures
    // lets unwrittenFilesAreTold see its first toast again.
    trainingfile::forgetStoreFailures();
    // The lock is needed because an augmentation thread left over from the last test may still be
    // logging.
    QMutexLocker lock(&g_logLock);
    g_warnings.clear();
}

void TestTrainingAugmentation::cleanup()
{
    // Without this, a later run in the recording library would wait for a gate file that no test
    // writes.
    qunsetenv("MORVANE_AUGSTUB_GATE");
    // Puts back the normal folder picker after tests that replaced existingDirectory.
    fileDialogCalls() = FileDialogCalls::standard();
}

void TestTrainingAugmentation::cleanupTestCase()
{
    // Undone in reverse order of initTestCase, so the guard gets its handler back before the main
    // frame and paths are reset.
    qInstallMessageHandler(g_previousHandler);
    mainFrame = nullptr;
    setImageVaryLibraryPathForTest(QString());
    ZDConfig::instance()->setProgramFolderForTest(QString());
}

// The stored settings are written before the dialog is built, so its constructor reads them; with
// an empty object nothing is written and the dialog opens with no settings file. loadImages then
// fills the image table from TrainingImageList.
std::unique_ptr<ZDDataAugmentationDlg> TestTrainingAugmentation::openDialog(const QJsonObject &stored)
{
    if (!stored.isEmpty())
        writeBytes(TrainingContext::instance()->augmentationSettingsPath(), QJsonDocument(stored).toJson());
    std::unique_ptr<ZDDataAugmentationDlg> dialog(new ZDDataAugmentationDlg(nullptr));
    dialog->loadImages();
    return dialog;
}

QStringList TestTrainingAugmentation::toasts() const
{
    QStringList texts;
    for (ToastLabel *toast : m_frame.findChildren<ToastLabel *>())
        texts << toast->text();
    return texts;
}

void TestTrainingAugmentation::recordPerTaskType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("mode");
    // Classification runs are expected with mode 0 and both detection kinds with mode 1.
    QTest::newRow("classification") << "IMAGE_CLASSIFICATION" << 0;
    QTest::newRow("detection") << "OBJECT_DETECTION" << 1;
    QTest::newRow("rotated detection") << "ROTATED_OBJ_DETECTION" << 1;
}

void TestTrainingAugmentation::recordPerTaskType()
{
    QFETCH(QString, type);
    QFETCH(int, mode);
    TrainingContext::instance()->setTrainType(type);
    // Decimals are read with '.' whatever the locale says.
    const QLocale previous;
    // Under a German locale "-10.5" would not parse as a decimal; the record still has to show
    // -10.5, and the locale is set back right after the run.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto dialog = openDialog(rows(resultFolder()));
    // The stored path is shown unchanged, trailing slash included.
    QCOMPARE(dialog->resultPathEdit()->text(), resultFolder());
    run(*dialog);
    QLocale::setDefault(previous);

    const QJsonObject record = pythonObject(recordPath());
    QVERIFY2(!record.contains("ERROR"), qPrintable(record.value("ERROR").toString()));
    // Paths with non-ASCII characters arrive as UTF-8.
    QCOMPARE(record["outputRoot"].toString(), resultFolder());
    QCOMPARE(record["files"].toArray(), QJsonArray::fromStringList(m_images));
    QCOMPARE(record["mode"].toInt(), mode);
    QCOMPARE(record["counter"].toInt(), 0);
    // The six kinds are read in row order and joined, so "1,0,1,1,0,1" checks every flag at once
    // against the Checked values in rows().
    QStringList flags;
    for (const char *kind : {"translation", "rotation", "perspective", "brightness", "contrast", "noise"})
        flags << QString::number(record[QLatin1String(kind) + "Enabled"].toInt());
    QCOMPARE(flags.join(','), QStringLiteral("1,0,1,1,0,1"));
    // Each row's four comma-separated parts arrive as four numbers, disabled rows (rotation,
    // contrast) included.
    QCOMPARE(record["translation"].toArray(), (QJsonArray{1, 2, 3, 4}));
    QCOMPARE(record["rotation"].toArray(), (QJsonArray{-5, 5, 5, 2}));
    QCOMPARE(record["perspective"].toArray(), (QJsonArray{1, 9, 2, 1}));
    QCOMPARE(record["brightness"].toArray(), (QJsonArray{-10.5, 10.25, 0.5, 3}));
    QCOMPARE(record["contrast"].toArray(), (QJsonArray{0.5, 1.5, 0.25, 2}));
    QCOMPARE(record["noise"].toArray(), (QJsonArray{0, 7, 1, 4}));
    // The run creates the result folder when it is missing.
    QVERIFY(QFileInfo(resultFolder()).isDir());

    // The parameter file holds the rows and the folder as the run used them.
    const QByteArray saved = pythonJson(TrainingContext::instance()->augmentationSettingsPath());
    QVERIFY2(!saved.startsWith("ERROR"), saved.constData());
    QCOMPARE(QJsonDocument::fromJson(saved).object(), rows(resultFolder()));
    // One run shows the overlay once, and it is closed again when the wait ends.
    QCOMPARE(m_frame.shown, 1);
    QVERIFY(!m_frame.open);
}

void TestTrainingAugmentation::emptyResultFolderIsRefused()
{
    auto dialog = openDialog();
    QVERIFY(dialog->resultPathEdit()->text().isEmpty());
    run(*dialog);
    // The toast is the result folder caption followed by the error text, and nothing else runs: no
    // record, no settings file and no overlay, so the folder is checked before anything is saved.
    QCOMPARE(toasts(), QStringList{translateText("#IDS_Augmentation_Result_Dir") +
                                   translateText("#ID_Training_Param_Setting_Error")});
    QVERIFY(!QFileInfo::exists(recordPath()));
    QVERIFY(!QFileInfo::exists(TrainingContext::instance()->augmentationSettingsPath()));
    QCOMPARE(m_frame.shown, 0);
}

void TestTrainingAugmentation::everyKindDisabled()
{
    QJsonObject stored = rows(resultFolder());
    // With every row unticked the run still starts; only the enabled flags change.
    for (const char *key : {"trainTypeChecked", "rotationChecked", "affineChecked", "brightnessChecked",
                            "contrastChecked", "noiseChecked"})
        stored[QLatin1String(key)] = false;
    // An earlier result in the rotate subfolder gives the tree something to list once the run has
    // filled it from the result folder.
    writeImage(resultFolder() + "rotate/earlier.png");
    auto dialog = openDialog(stored);
    // The "elsewhere" folder does not exist, so adding it lists nothing, which shows the count of
    // one after the run comes from the result folder.
    dialog->resultTree()->addDataEnhanceResult(m_dir.path() + "/elsewhere/");
    QCOMPARE(dialog->resultTree()->resultRecords().size(), 0);
    run(*dialog);
    const QJsonObject record = pythonObject(recordPath());
    for (const char *kind : {"translation", "rotation", "perspective", "brightness", "contrast", "noise"})
        QCOMPARE(record[QLatin1String(kind) + "Enabled"].toInt(-1), 0);
    QCOMPARE(dialog->resultTree()->resultRecords().size(), 1);
    // The tree's top item is named after the rotate subfolder that holds earlier.png.
    QCOMPARE(dialog->resultTree()->itemModel()->item(0, 0)->text(), QStringLiteral("rotate"));
}

void TestTrainingAugmentation::threePartRowBlocksTheRun()
{
    QJsonObject stored = rows(resultFolder());
    // A brightness row with three parts fails the row check, which needs exactly four non-empty
    // parts.
    stored["brightness"] = "1,2,3";
    auto dialog = openDialog(stored);
    run(*dialog);
    QString caption;
    // The row is found by its line edit's key, so the caption it is compared with is the one the
    // dialog itself shows for brightness.
    for (ControlBaseWidget *widget : dialog->paramWidgets()) {
        if (auto *row = dynamic_cast<DataAugmentationParamWidget *>(widget)) {
            if (row->lineEdit()->whatsThis() == QLatin1String("brightness"))
                caption = row->labelText();
        }
    }
    QCOMPARE(caption, translateText("#IDS_Augmentation_Brightness"));
    // The toast names the failing row by caption, and the run is stopped before the library is
    // called or the overlay shown.
    QCOMPARE(toasts(), QStringList{caption + translateText("#ID_Training_Param_Setting_Error")});
    QVERIFY(!QFileInfo::exists(recordPath()));
    QCOMPARE(m_frame.shown, 0);
}

void TestTrainingAugmentation::headerTicksAndUnticksAll()
{
    auto dialog = openDialog(rows(resultFolder()));
    QTableWidget *table = dialog->imageTable();
    // Column 0 holds a widget with a checkbox and column 1 the file name, with the full path as
    // tooltip.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("plain.jpg"));
    QCOMPARE(table->item(1, 1)->toolTip(), m_images.at(1));
    // Reads what the checkboxes show, while states below reads what the dialog holds; each step
    // compares both so they cannot drift apart.
    auto boxes = [table]() {
        QString ticks;
        for (int row = 0; row < table->rowCount(); ++row)
            ticks += table->cellWidget(row, 0)->findChild<QCheckBox *>()->isChecked() ? 'x' : '-';
        return ticks;
    };
    auto states = [&dialog]() {
        QString ticks;
        for (Qt::CheckState state : dialog->checkStates())
            ticks += state == Qt::Checked ? 'x' : '-';
        return ticks;
    };

    // With both boxes ticked, clicking the header of column 0 unticks all ("--").
    emit table->horizontalHeader()->sectionClicked(0);
    QCOMPARE(boxes(), QStringLiteral("--"));
    QCOMPARE(states(), QStringLiteral("--"));
    // A click on the checkbox cell toggles just that row, giving "-x".
    emit table->cellClicked(1, 0);
    QCOMPARE(boxes(), QStringLiteral("-x"));
    QCOMPARE(states(), QStringLiteral("-x"));
    // A click on another column's header changes nothing.
    emit table->horizontalHeader()->sectionClicked(1);
    QCOMPARE(states(), QStringLiteral("-x"));
    // With only some rows ticked, the header click ticks all ("xx").
    emit table->horizontalHeader()->sectionClicked(0);
    QCOMPARE(boxes(), QStringLiteral("xx"));
    QCOMPARE(states(), QStringLiteral("xx"));

    // No ticked image: the button does nothing at all.
    emit table->horizontalHeader()->sectionClicked(0);
    run(*dialog);
    // With no ticked image there is no toast, no overlay and no record: the button does nothing.
    QVERIFY(toasts().isEmpty());
    QCOMPARE(m_frame.shown, 0);
    QVERIFY(!QFileInfo::exists(recordPath()));
}

void TestTrainingAugmentation::chosenFolderGetsSlash()
{
    const QString chosen = m_dir.path() + QStringLiteral("/chosen");
    // An earlier result in the chosen folder's noise subfolder makes the tree show one record once
    // the folder is chosen.
    writeImage(chosen + "/noise/n.png");
    // The picker returns the folder without a trailing slash; the dialog has to add it both in the
    // edit and in the training context.
    fileDialogCalls().existingDirectory = [chosen](QWidget *, const QString &, const QString &) { return chosen; };
    auto dialog = openDialog();
    dialog->resultPathButton()->click();
    QCOMPARE(dialog->resultPathEdit()->text(), chosen + "/");
    QCOMPARE(TrainingContext::instance()->dataEnhanceResultPath(), chosen + "/");
    QCOMPARE(dialog->resultTree()->resultRecords().size(), 1);
}

void TestTrainingAugmentation::missingLibrary()
{
    // A path in a folder that does not exist, so loading the library fails.
    const QString missing = m_dir.path() + QStringLiteral("/nowhere/libImageVary_win.so");
    setImageVaryLibraryPathForTest(missing);
    auto dialog = openDialog(rows(resultFolder()));
    run(*dialog);
    // The overlay is still shown and closed when the library cannot be loaded, so the wait ends on
    // this path too.
    QCOMPARE(m_frame.shown, 1);
    QVERIFY(!m_frame.open);
    QMutexLocker lock(&g_logLock);
    const QString joined = g_warnings.join('\n');
    // The failure is only logged, from the augmentation thread, so the text is looked for in the
    // warnings keepWarnings collected, under the lock.
    QVERIFY2(joined.contains(missing + " load fail"), qPrintable(joined));
}

void TestTrainingAugmentation::changesDuringRunDoNotReachIt()
{
    // The run waits at the gate until the changes below are made.
    const QString gate = m_dir.filePath(QStringLiteral("gate"));
    QFile::remove(gate);
    // While this file does not exist, the recording library does not finish the run.
    qputenv("MORVANE_AUGSTUB_GATE", gate.toUtf8());
    auto dialog = openDialog(rows(resultFolder()));
    QTableWidget *table = dialog->imageTable();
    DataAugmentationParamWidget *translation = nullptr;
    // The translation row is the one whose checkbox key is trainTypeChecked.
    for (ControlBaseWidget *widget : dialog->paramWidgets()) {
        if (auto *row = dynamic_cast<DataAugmentationParamWidget *>(widget)) {
            if (row->checkBox()->whatsThis() == QLatin1String("trainTypeChecked"))
                translation = row;
        }
    }
    QVERIFY(translation);
    bool changed = false;
    // Runs in the dialog's wait for its run, which cannot end before the gate opens.
    QTimer::singleShot(0, this, [&]() {
        table->cellWidget(0, 0)->findChild<QCheckBox *>()->setChecked(false);
        translation->checkBox()->setChecked(false);
        // The run may end now; the dialog learns of it only after this returns.
        QVERIFY(writeBytes(gate, QByteArray()));
        // A second click while the run is under way starts nothing (a second run would write
        // the record again, with the changes).
        dialog->augmentButton()->click();
        changed = true;
    });
    run(*dialog);
    QVERIFY(changed);
    const QJsonObject record = pythonObject(recordPath());
    // The record still lists both images with translation enabled, so the run used the image ticks
    // and rows as they were when the button was clicked.
    QCOMPARE(record["files"].toArray(), QJsonArray::fromStringList(m_images));
    QCOMPARE(record["translationEnabled"].toInt(), 1);
    // Still one overlay showing: the second click did not start a run.
    QCOMPARE(m_frame.shown, 1);
    // The change counts for the next run.
    QCOMPARE(dialog->checkStates().first(), Qt::Unchecked);
}

// The wizard, and the dialog with it, may go while the dialog waits for its run (the program
// quits): the wait ends with the run, the waiting overlay closes, nothing of the dialog is touched.
void TestTrainingAugmentation::ownerGoneDuringRun()
{
    // The same gate as in changesDuringRunDoNotReachIt, so the run is still going on when the
    // wizard is deleted.
    const QString gate = m_dir.filePath(QStringLiteral("gate"));
    QFile::remove(gate);
    qputenv("MORVANE_AUGSTUB_GATE", gate.toUtf8());
    // Written directly, since openDialog would make a dialog without a parent.
    writeBytes(TrainingContext::instance()->augmentationSettingsPath(), QJsonDocument(rows(resultFolder())).toJson());
    auto *wizard = new QWidget;
    // As a child of the wizard, the dialog is deleted together with it.
    auto *dialog = new ZDDataAugmentationDlg(wizard);
    dialog->loadImages();
    // Becomes null when the dialog is deleted, which is how the test checks the dialog went with
    // the wizard.
    const QPointer<ZDDataAugmentationDlg> alive(dialog);
    // Deletes the wizard, and with it the dialog, while the dialog is waiting, then opens the gate
    // so the run can end.
    QTimer::singleShot(0, this, [&]() {
        delete wizard;
        QVERIFY(writeBytes(gate, QByteArray()));
    });
    run(*dialog);
    // The dialog is gone, yet the overlay was shown once and closed, so closing it does not depend
    // on the dialog still existing.
    QVERIFY(!alive);
    QCOMPARE(m_frame.shown, 1);
    QVERIFY(!m_frame.open);
    // The run itself went through.
    QCOMPARE(pythonObject(recordPath())["files"].toArray(), QJsonArray::fromStringList(m_images));
}

void TestTrainingAugmentation::realLibrary()
{
    // An empty path selects the library path the program uses itself; the check shows that file is
    // there before the run relies on it.
    setImageVaryLibraryPathForTest(QString());
    QVERIFY(QFileInfo::exists(imageVaryLibraryPath()));
    const QJsonObject stored{{"trainTypeChecked", true},  {"trainType", "-2,2,1,1"},
                             {"rotationChecked", true},   {"rotation", "-5,5,5,1"},
                             {"affineChecked", true},     {"affine", "1,3,1,1"},
                             {"brightnessChecked", true}, {"brightness", "-10,10,10,1"},
                             {"contrastChecked", true},   {"contrast", "0.9,1.1,0.1,1"},
                             {"noiseChecked", true},      {"noise", "0,5,1,1"},
                             {"path", resultFolder()}};
    auto dialog = openDialog(stored);
    run(*dialog);
    QCOMPARE(m_frame.shown, 1);
    QVERIFY(!m_frame.open);

    QStringList expected;
    // Every kind writes into its own subfolder of the result folder, named by resultFolderNames;
    // each is expected to hold two images, as many as the project has, each with a LabelMe file
    // beside it that Python can parse.
    for (const QString &kind : ImageTreeWidget::resultFolderNames()) {
        const QDir folder(resultFolder() + kind);
        const QStringList images = folder.entryList({"*.png", "*.jpg"}, QDir::Files);
        QCOMPARE(images.size(), 2);
        for (const QString &image : images) {
            const QString json = folder.filePath(image.left(image.lastIndexOf('.')) + ".json");
            QVERIFY2(QFileInfo::exists(json), qPrintable(json));
            QVERIFY(!pythonObject(json).contains("ERROR"));
            expected << folder.filePath(image);
        }
    }
    // Both lists are sorted before comparing, so the tree may list the results in any order.
    QStringList listed;
    for (const TrainingImageRecord &record : dialog->resultTree()->resultRecords())
        listed << record.imageFilePathName;
    expected.sort();
    listed.sort();
    QCOMPARE(listed, expected);

    // Writes the results list file, which is read back with Python and turned into records;
    // WithoutUuid builds records without one, so only the paths are compared.
    dialog->saveResultImageList();
    const QByteArray python = pythonJson(TrainingContext::instance()->augmentedImageListPath());
    QVERIFY2(!python.startsWith("ERROR"), python.constData());
    QStringList written;
    for (const QJsonValue &value : QJsonDocument::fromJson(python).array()) {
        TrainingImageRecord record(TrainingImageRecord::WithoutUuid);
        QVERIFY(TrainingImageList::recordFromJson(record, value.toObject()));
        written << record.imageFilePathName;
    }
    written.sort();
    QCOMPARE(written, expected);
}

void TestTrainingAugmentation::unwrittenFilesAreTold_data()
{
    // The settings are saved as the dialog closes and as a run starts; the results list as the
    // wizard takes the dialog's end. A run under a size limit would cut the stand-in's record.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("folder"); // a folder at the path, else a size limit
    // The results list rows use closing only, because act saves that list directly whatever how
    // says.
    QTest::newRow("settings, closing, size limit") << "settings" << "close" << false;
    QTest::newRow("settings, closing, folder") << "settings" << "close" << true;
    QTest::newRow("settings, run, folder") << "settings" << "run" << true;
    QTest::newRow("results list, size limit") << "results" << "close" << false;
    QTest::newRow("results list, folder") << "results" << "close" << true;
}

// A file the dialog writes by itself that cannot be written is told once over the main window,
// where it outlives the dialog, naming the file; what was on disk stays; a run goes on with what
// the dialog holds; what was not written is held for a later write.
void TestTrainingAugmentation::unwrittenFilesAreTold()
{
    QFETCH(QString, file);
    QFETCH(QString, how);
    QFETCH(bool, folder);
    // An earlier result makes the results list non-empty, so a later write of it has earlier.png
    // to show.
    writeImage(resultFolder() + "rotate/earlier.png");
    auto dialog = openDialog(rows(resultFolder()));
    QCOMPARE(dialog->resultTree()->resultRecords().size(), 1);
    TrainingContext *context = TrainingContext::instance();
    const QString path = file == QLatin1String("settings") ? context->augmentationSettingsPath()
                                                           : context->augmentedImageListPath();
    // A folder at the file's path makes the write fail; kept inside it is the content that has to
    // stay untouched.
    if (folder) {
        QVERIFY(QFile::remove(path) || !QFileInfo::exists(path));
        QVERIFY(writeBytes(path + "/kept", "the user's"));
    } else {
        // Otherwise the file exists with a short text, and a size limit of 64 set in act makes
        // writing the longer content fail.
        QVERIFY(writeBytes(path, "earlier"));
    }
    const QString kept = folder ? path + "/kept" : path;
    const QByteArray before = readBytes(kept);
    // Watches toasts on the main frame, where the failure is told because the dialog may close
    // right after.
    widgettest::ToastsSeen seen(&m_frame);
    // The limit is set only around the save and lifted before posted events are delivered, so work
    // queued by the save runs without it.
    auto act = [&] {
        std::optional<FileSizeLimit> limit;
        if (!folder)
            limit.emplace(64);
        if (file == QLatin1String("results"))
            dialog->saveResultImageList();
        else if (how == QLatin1String("run"))
            run(*dialog);
        else
            QVERIFY(QMetaObject::invokeMethod(dialog.get(), "onCancelButtonClicked"));
        limit.reset();
        QCoreApplication::sendPostedEvents();
    };

    act();
    // Exactly one toast, naming the path that could not be written.
    QCOMPARE(seen.take(), QStringList{fileFailureText("#IDS_Save_Failed", path)});
    QCOMPARE(readBytes(kept), before);
    if (how == QLatin1String("run"))
        QVERIFY(pythonObject(recordPath()).contains("files"));

    // Once: the next save of the same cause says nothing more.
    act();
    QVERIFY(seen.take().isEmpty());
    QCOMPARE(readBytes(kept), before);

    // The cause mended, what the dialog wrote is held for the wizard's close, the dialog gone.
    dialog.reset();
    if (folder)
        QVERIFY(QDir(path).removeRecursively());
    // With the cause removed, the held content is written; a settings file shows its "path" key
    // and the results list shows earlier.png.
    QVERIFY(trainingfile::writeUnwrittenStoreFiles());
    const QByteArray written = pythonJson(path);
    QVERIFY2(written.contains(file == QLatin1String("results") ? "earlier.png" : "\"path\""), written.constData());
}

QTEST_MAIN(TestTrainingAugmentation)
#include "tst_training_augmentation.moc"
