// The training wizard, offscreen: the entry dialog (its rows, the OCR mode, new projects with the
// name and folder checks, opening projects on the worker while events keep flowing) and the
// wizard window on a real project (steps, augmentation, keys, closing with everything saved).
// Python's json reads the files written.

#include "TrainingRun.h"
#include "WizardFixture.h"
#include "FileSizeLimit.h"
#include "WidgetTestEnv.h"

#include "annotation/ROIGraphicsStore.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "training/ImageLabelWidgets.h"
#include "training/ImageOperWidget.h"
#include "training/ImageTreeWidget.h"
#include "training/Install.h"
#include "training/ZDDataAugmentationDlg.h"
#include "training/ZDParamSettingDlg.h"
#include "training/ZDTrainingIndexDlg.h"
#include "training/ZDTrainingMainDlg.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingProjectFile.h"
#include "training/project/TrainingTaskTypes.h"
#include "training/service/TrainDetailDialog.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NMessageBox.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace trainingtest;
using namespace wizardtest;

namespace {
const QString kGroup = QStringLiteral("training");

bool rowHidden(QVBoxLayout *rows, const QString &name)
{
    for (int i = 0; i < rows->count(); ++i) {
        QLayout *row = rows->itemAt(i)->layout();
        if (row && row->objectName() == name) {
            bool hidden = true;
            for (int w = 0; w < row->count(); ++w)
                if (QWidget *widget = row->itemAt(w)->widget())
                    hidden = hidden && widget->isHidden();
            return hidden;
        }
    }
    return false;
}

// Shows the image in the wizard as the tree does, with a full disk (a 64-byte size limit) while
// the image shown so far is saved when `full`; the toasts that asks for are posted.
void showImage(ZDTrainingMainDlg *wizard, const QString &image, bool full)
{
    {
        std::optional<FileSizeLimit> limit;
        if (full)
            limit.emplace(64);
        emit wizard->imageTree()->selectImageFile(image, QString());
    }
    QCoreApplication::sendPostedEvents();
}

// Draws a rectangle on the shown image and gives it the label.
void labelRegion(ZDTrainingMainDlg *wizard, const char *text)
{
    ImageOperWidget *page = wizard->annotationPage();
    page->toolButton("toolButtonRect")->click();
    CanvasMouse{page->canvas()}.drag({10, 10}, {60, 50});
    QLineEdit *edit = page->rows().last()->comboBox()->lineEdit();
    edit->setText(QString::fromLatin1(text));
    emit edit->editingFinished();
}
} // namespace

class TestTrainingWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entryRowsAndOcrMode();
    void newProject_data();
    void newProject();
    void newProjectFileCutShort();
    void missingDocumentsFolderIsMade();
    void openWithFinalSlash();
    void openFailures_data();
    void openFailures();
    void failedOpenLeavesNoDuplicates();
    void eventsFlowDuringLoad();

    void steps();
    void augmentationDialogMadeOnce();
    void dialogsGoWithWindow_data();
    void dialogsGoWithWindow();
    void returnAndEscapeKeepItOpen();
    void closeSavesAndReleases();
    void quitClosingSavesToo();
    void closeDuringRun_data();
    void closeDuringRun();
    void annotationSaveFailureToldOnce();
    void closeWithUnwrittenFileAsks_data();
    void closeWithUnwrittenFileAsks();
    void closeWritesWhatEarlierSavesHeld_data();
    void closeWritesWhatEarlierSavesHeld();
    void paramWrittenSinceIsNotAsked_data();
    void paramWrittenSinceIsNotAsked();

private:
    int openFolder(ZDTrainingIndexDlg &dialog, const QString &folder);
    ZDTrainingMainDlg *openWizard(int images);
    QString name(const char *text) const { return m_dir.path() + QLatin1Char('/') + QString::fromUtf8(text); }

    QTemporaryDir m_dir;
    OverlayFrame m_frame;
    FileDialogCalls m_dialogs;
    int m_count = 0;
};

void TestTrainingWizard::initTestCase()
{
    QVERIFY(m_dir.isValid());
    ZDConfig::instance()->setDataRootForTest(m_dir.filePath(QStringLiteral("data")));
    ZDConfig::instance()->setProgramFolderForTest(shippedProgramFolder());
    // The shipped texts: a caption must show a translation, not its key.
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    mainFrame = &m_frame;
    m_dialogs = fileDialogCalls();
    installTraining();
}

void TestTrainingWizard::init()
{
    m_frame.clearToasts();
    trainingfile::forgetStoreFailures();
    m_frame.shown = 0;
    ZDSettings::instance()->remove(kGroup, QStringLiteral("newProjectPath"));
    ZDSettings::instance()->remove(kGroup, QStringLiteral("openProjectPath"));
}

void TestTrainingWizard::cleanup()
{
    fileDialogCalls() = m_dialogs;
    TrainingImageList::instance()->clear();
    ROILabelStore::instance()->clear();
    ROIGraphicsStore::instance()->clear();
    LabelColorList::instance()->clear();
}

void TestTrainingWizard::entryRowsAndOcrMode()
{
    ZDTrainingIndexDlg dialog;
    QVBoxLayout *rows = dialog.rowsLayout();
    QStringList names;
    for (int i = 0; i < rows->count(); ++i)
        names << rows->itemAt(i)->layout()->objectName();
    const QString nameRow = translateText("#ID_TRAINING_PROJ_NAME");
    const QString typeRow = translateText("#ID_TRAINING_TYPE");
    const QString pathRow = translateText("#ID_TRAINING_PROJ_PATH");
    QCOMPARE(names, (QStringList{nameRow, typeRow, pathRow, "ProjBtnsGroup", "ID_TRAINING_OCR"}));
    QCOMPARE(dialog.trainTypeBox()->count(), TrainingTaskTypes::instance()->ids().size());

    // Whatever the first type, right after construction only the OCR row is hidden.
    auto check = [&](bool ocr) {
        QCOMPARE(rowHidden(rows, nameRow), ocr);
        QCOMPARE(rowHidden(rows, pathRow), ocr);
        QCOMPARE(rowHidden(rows, "ProjBtnsGroup"), ocr);
        QCOMPARE(rowHidden(rows, "ID_TRAINING_OCR"), !ocr);
        QVERIFY(!rowHidden(rows, typeRow));
    };
    check(false);
    const int ocrIndex = TrainingTaskTypes::instance()->ids().indexOf("OCR_ANNOTATION");
    QVERIFY(ocrIndex > 0);
    dialog.trainTypeBox()->setCurrentIndex(ocrIndex);
    check(true);
    dialog.trainTypeBox()->setCurrentIndex(0);
    check(false);
    dialog.ocrButton()->click();
    QCOMPARE(dialog.result(), 102);
}

void TestTrainingWizard::newProject_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("parent"); // "<tmp>" the test folder; "<file>" a plain file
    QTest::addColumn<QString>("toast");  // empty: created
    const QString tmp = QStringLiteral("<tmp>");
    QTest::newRow("empty name") << "" << tmp << "#IDS_TRAINING_PROJ_NAME_ENPTY";
    QTest::newRow("blank name") << "  \t" << tmp << "#IDS_TRAINING_PROJ_NAME_ENPTY";
    QTest::newRow("empty parent") << "p" << "" << "#IDS_TRAINING_PROJ_PATH_ENPTY";
    QTest::newRow("existing folder") << "exists" << tmp << "#IDS_TRAINING_PROJ_EXIST";
    QTest::newRow("slash") << "a/b" << tmp << "#IDS_TRAINING_PROJ_NAME_INVALID";
    QTest::newRow("backslash") << "a\\b" << tmp << "#IDS_TRAINING_PROJ_NAME_INVALID";
    QTest::newRow("dot") << "." << tmp << "#IDS_TRAINING_PROJ_NAME_INVALID";
    QTest::newRow("dot dot") << ".." << tmp << "#IDS_TRAINING_PROJ_NAME_INVALID";
    QTest::newRow("parent is a file") << "p" << "<file>" << "#IDS_TRAINING_PROJ_CREATE_FAIL";
    QTest::newRow("parent without slash") << "proj é" << tmp << "";
    QTest::newRow("parent with slash") << "proj2" << tmp + "/" << "";
}

void TestTrainingWizard::newProject()
{
    QFETCH(QString, project);
    QFETCH(QString, parent);
    QFETCH(QString, toast);
    QTemporaryDir dir;
    parent.replace("<tmp>", dir.path());
    parent.replace("<file>", dir.filePath("file"));
    QVERIFY(writeBytes(dir.filePath("file"), "x"));
    QVERIFY(QDir().mkpath(dir.filePath("exists")));
    TrainingContext::instance()->setProjectName("before");

    ZDTrainingIndexDlg dialog;
    dialog.setDeviceName("ZDS-H100");
    const int type = TrainingTaskTypes::instance()->ids().indexOf("OBJECT_DETECTION");
    dialog.trainTypeBox()->setCurrentIndex(type);
    dialog.projectNameEdit()->setText(project);
    dialog.projectPathEdit()->setText(parent);
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    dialog.newButton()->click();

    if (!toast.isEmpty()) {
        QCOMPARE(m_frame.toasts(), QStringList{translateText(toast)});
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(QDir(dir.filePath("exists")).isEmpty());
        QCOMPARE(TrainingContext::instance()->projectName(), QStringLiteral("before"));
        return;
    }
    QVERIFY(m_frame.toasts().isEmpty());
    QCOMPARE(dialog.result(), 100);
    TrainingContext *context = TrainingContext::instance();
    QCOMPARE(context->projectName(), project);
    QCOMPARE(context->device(), QStringLiteral("ZDS-H100"));
    QCOMPARE(context->trainType(), QStringLiteral("OBJECT_DETECTION"));
    QCOMPARE(context->location(), dir.path() + "/");
    QVERIFY(context->isNewProject());
    const QString folder = dir.path() + "/" + project + "/";
    const QJsonObject file = QJsonDocument::fromJson(pythonJson(folder + project)).object();
    QCOMPARE(file.value("projectName").toString(), project);
    QCOMPARE(file.value("device").toString(), QStringLiteral("ZDS-H100"));
    const QByteArray param = pythonJson(context->paramFilePath());
    QVERIFY2(param.startsWith('{'), param.constData());
}

void TestTrainingWizard::newProjectFileCutShort()
{
    // The project file cannot be written whole (a full disk): the failure names it, the folder
    // made for it goes again, and the project open before stays.
    QTemporaryDir dir;
    TrainingContext::instance()->setProjectName("before");
    ZDTrainingIndexDlg dialog;
    dialog.setDeviceName("ZDS-H100");
    dialog.trainTypeBox()->setCurrentIndex(TrainingTaskTypes::instance()->ids().indexOf("OBJECT_DETECTION"));
    dialog.projectNameEdit()->setText("cut");
    dialog.projectPathEdit()->setText(dir.path());
    {
        FileSizeLimit limit(16);
        QVERIFY(limit.active());
        dialog.newButton()->click();
    }
    QCOMPARE(m_frame.toasts(), QStringList{fileFailureText(QStringLiteral("#IDS_Save_Failed"), dir.filePath("cut/cut"))});
    QCOMPARE(dialog.result(), 0);
    QVERIFY(QDir(dir.path()).isEmpty());
    QCOMPARE(TrainingContext::instance()->projectName(), QStringLiteral("before"));
    // Once there is room again the same name makes the project.
    dialog.newButton()->click();
    QCOMPARE(dialog.result(), 100);
    QVERIFY(QFileInfo(dir.filePath("cut/cut")).isFile());
}

void TestTrainingWizard::missingDocumentsFolderIsMade()
{
    // The documents folder of a fresh account: named by the user-dirs file, not there yet.
    QTemporaryDir config;
    const QString documents = config.path() + "/home/Documents";
    QVERIFY(writeBytes(config.path() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n"));
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

    ZDTrainingIndexDlg dialog;
    QCOMPARE(dialog.projectPathEdit()->text(), documents);
    dialog.projectNameEdit()->setText("first");
    dialog.newButton()->click();
    // Another missing parent is not made.
    ZDTrainingIndexDlg other;
    other.projectNameEdit()->setText("second");
    other.projectPathEdit()->setText(config.path() + "/elsewhere");
    other.newButton()->click();
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(dialog.result(), 100);
    QVERIFY(QFileInfo::exists(documents + "/first/first"));
    QCOMPARE(other.result(), 0);
    QVERIFY(!QFileInfo::exists(config.path() + "/elsewhere"));
    QCOMPARE(m_frame.toasts(), QStringList{translateText("#IDS_TRAINING_PROJ_CREATE_FAIL")});
}

int TestTrainingWizard::openFolder(ZDTrainingIndexDlg &dialog, const QString &folder)
{
    fileDialogCalls().existingDirectory = [folder](QWidget *, const QString &, const QString &) { return folder; };
    dialog.openButton()->click();
    return dialog.result();
}

void TestTrainingWizard::openWithFinalSlash()
{
    const QStringList images = makeProject(name("open"), "proj1", 3);
    TrainingContext::instance()->setProjectName("other");
    ZDTrainingIndexDlg dialog;
    QString caption;
    fileDialogCalls().existingDirectory = [&](QWidget *, const QString &text, const QString &) {
        caption = text;
        return name("open/proj1/");
    };
    dialog.openButton()->click();
    QCOMPARE(dialog.result(), 101);
    // The folder dialog's caption is the key's translation, not the key.
    bool translated = false;
    QCOMPARE(caption, translateText(QStringLiteral("#IDS_Select_Proj_Dir"), QString(), &translated));
    QVERIFY(translated);
    QCOMPARE(ZDSettings::instance()->value("openProjectPath", kGroup).toString(), name("open/"));
    QCOMPARE(TrainingContext::instance()->projectName(), QStringLiteral("proj1"));
    QCOMPARE(TrainingImageList::instance()->size(), 3);
    QCOMPARE(LabelColorList::instance()->colors().size(), 1);
    QCOMPARE(m_frame.shown, 1);
    QCOMPARE(m_frame.lastText, translateText("#IDS_Loading_Proj_Data"));
    QVERIFY(!m_frame.open);
    QVERIFY(dialog.isEnabled());
}

void TestTrainingWizard::openFailures_data()
{
    QTest::addColumn<QString>("damage"); // "no project file" or "image list is a folder"
    QTest::addColumn<QString>("toast");
    QTest::newRow("-1") << "no project file" << "#IDS_Loading_Proj_File_Err";
    QTest::newRow("-2") << "image list is a folder" << "#IDS_Loading_Image_File_Err";
}

void TestTrainingWizard::openFailures()
{
    QFETCH(QString, damage);
    QFETCH(QString, toast);
    const QString parent = name("fail") + QString::number(++m_count);
    makeProject(parent, "bad", 1);
    makeProject(parent, "good", 2);
    if (damage == QLatin1String("no project file")) {
        QVERIFY(QFile::remove(parent + "/bad/bad"));
    } else {
        QVERIFY(QFile::remove(parent + "/bad/imagelist"));
        QVERIFY(QDir().mkpath(parent + "/bad/imagelist"));
    }
    ZDTrainingIndexDlg dialog;
    QCOMPARE(openFolder(dialog, parent + "/bad"), 0);
    QCOMPARE(m_frame.toasts(), QStringList{translateText(toast)});
    QVERIFY(dialog.isEnabled());
    QVERIFY(!m_frame.open);
    // Still usable.
    QCOMPARE(openFolder(dialog, parent + "/good"), 101);
    QCOMPARE(TrainingImageList::instance()->size(), 2);
}

void TestTrainingWizard::failedOpenLeavesNoDuplicates()
{
    const QString parent = name("dup");
    makeProject(parent, "bad", 1);
    QVERIFY(QFile::remove(parent + "/bad/imagelist"));
    QVERIFY(QDir().mkpath(parent + "/bad/imagelist"));
    makeProject(parent, "a", 4);
    ZDTrainingIndexDlg first;
    QCOMPARE(openFolder(first, parent + "/a"), 101);
    QCOMPARE(TrainingImageList::instance()->size(), 4);
    // Another open fails after the project file; the next good one starts from empty stores.
    ZDTrainingIndexDlg second;
    QCOMPARE(openFolder(second, parent + "/bad"), 0);
    QCOMPARE(openFolder(second, parent + "/a"), 101);
    QCOMPARE(TrainingImageList::instance()->size(), 4);
    QCOMPARE(LabelColorList::instance()->colors().size(), 1);
}

void TestTrainingWizard::eventsFlowDuringLoad()
{
    // The project file is a pipe: the worker waits in it until a timer of the GUI thread, which
    // must keep ticking meanwhile, writes the file's bytes.
    const QString parent = name("pipe");
    makeProject(parent, "p", 1);
    const QString file = parent + "/p/p";
    const QByteArray bytes = readBytes(file);
    QVERIFY(QFile::remove(file));
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    int ticks = 0;
    bool written = false;
    QTimer timer;
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, [&] {
        if (++ticks < 5 || written)
            return;
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return; // the worker is not reading yet
        written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        ::close(fd);
    });
    timer.start();
    ZDTrainingIndexDlg dialog;
    QCOMPARE(openFolder(dialog, parent + "/p"), 101);
    QVERIFY(written);
    QVERIFY(ticks >= 5);
}

ZDTrainingMainDlg *TestTrainingWizard::openWizard(int images)
{
    return wizardtest::openWizard(name("wizard") + QString::number(++m_count), images);
}

void TestTrainingWizard::steps()
{
    QPointer<ZDTrainingMainDlg> wizard = openWizard(1);
    QVERIFY(wizard && ZDTrainingMainDlg::isOpen());
    auto enabled = [&] {
        QString flags;
        for (QPushButton *b : wizard->stepButtons())
            flags += b->isEnabled() ? '1' : '0';
        return flags;
    };
    auto inAnnotation = [&](bool annotation) {
        QCOMPARE(wizard->annotationPage()->isVisible(), annotation);
        QCOMPARE(wizard->trainDetailPage()->isVisible(), !annotation);
        QCOMPARE(wizard->imageTree()->isEnabled(), annotation);
        QCOMPARE(wizard->annotationButton()->isHidden(), annotation);
        QCOMPARE(wizard->trainButton()->isHidden(), !annotation);
        QCOMPARE(enabled(), QString(annotation ? "0111" : "1110"));
    };
    inAnnotation(true);

    // Nothing annotated: refused with a toast.
    wizard->trainButton()->click();
    QCOMPARE(m_frame.toasts(), QStringList{translateText("#IDS_No_Labeled_Image")});
    inAnnotation(true);

    // One rectangle on the image, shown through the tree's signal: training opens.
    const QString image = TrainingImageList::instance()->recordAt(0).imageFilePathName;
    emit wizard->imageTree()->selectImageFile(image, QString());
    QCOMPARE(wizard->annotationPage()->currentImage(), image);
    wizard->annotationPage()->toolButton("toolButtonRect")->click();
    const CanvasMouse mouse{wizard->annotationPage()->canvas()};
    mouse.drag({10, 10}, {60, 50});
    QCOMPARE(mouse.regionCount(), 1);
    wizard->trainButton()->click();
    inAnnotation(false);

    // A job under way disables every step; its end re-enables all but the current one.
    emit wizard->trainDetailPage()->enableAllButton(false);
    QCOMPARE(enabled(), QStringLiteral("0000"));
    emit wizard->trainDetailPage()->enableAllButton(true);
    QCOMPARE(enabled(), QStringLiteral("1110"));

    wizard->annotationButton()->click();
    inAnnotation(true);
    delete wizard;
    QVERIFY(!ZDTrainingMainDlg::isOpen());
}

void TestTrainingWizard::augmentationDialogMadeOnce()
{
    QPointer<ZDTrainingMainDlg> wizard = openWizard(0);
    QVERIFY(wizard);
    wizard->augmentationButton()->click();
    QVERIFY(!wizard->augmentationDlg());

    TrainingImageRecord record;
    record.imageFilePath = m_dir.path() + "/images";
    record.imageFileName = "extra.png";
    record.imageFilePathName = record.imageFilePath + "/extra.png";
    writeImage(record.imageFilePathName);
    TrainingImageList::instance()->addImage(record);
    QList<ZDDataAugmentationDlg *> seen;
    for (int run = 0; run < 2; ++run) {
        widgettest::whenModal<ZDDataAugmentationDlg>([&](ZDDataAugmentationDlg *dialog) {
            seen << dialog;
            dialog->reject();
        });
        wizard->augmentationButton()->click();
    }
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0), seen.at(1));
    QCOMPARE(wizard->augmentationDlg(), seen.at(0));
    QCOMPARE(seen.at(0)->whatsThis(), QStringLiteral("DataAugmentationDialog"));
    QCOMPARE(wizard->annotationButton()->isHidden(), true);
    delete wizard;
}

void TestTrainingWizard::dialogsGoWithWindow_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("quit"); // closed and deleted as the program's end does; else deleted
    QTest::newRow("augmentation, quit") << "augmentation" << true;
    QTest::newRow("augmentation, deleted") << "augmentation" << false;
    QTest::newRow("parameters, quit") << "parameters" << true;
    QTest::newRow("parameters, deleted") << "parameters" << false;
}

// The wizard may go while its augmentation or parameter dialog is open (the program quits): the
// dialog goes along, nothing of either is touched afterwards, and the quit's close still writes
// the augmentation results listed so far.
void TestTrainingWizard::dialogsGoWithWindow()
{
    QFETCH(QString, step);
    QFETCH(bool, quit);
    QPointer<ZDTrainingMainDlg> wizard = openWizard(1);
    QVERIFY(wizard);
    const QString results = name("results") + QString::number(m_count) + "/";
    writeImage(results + "rotate/r.png");
    fileDialogCalls().existingDirectory = [results](QWidget *, const QString &, const QString &) { return results; };
    const QString list = TrainingContext::instance()->augmentedImageListPath();
    const QString param = TrainingContext::instance()->paramFilePath();
    const QByteArray paramBefore = readBytes(param);
    QPointer<QDialog> dialog;
    widgettest::ModalDrop seen;
    widgettest::dropWhileModal([&] {
        dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (auto *augmentation = qobject_cast<ZDDataAugmentationDlg *>(dialog.data()))
            augmentation->resultPathButton()->click(); // lists r.png
        if (quit)
            ZDTrainingMainDlg::closeOpenWindow();
        else
            delete wizard;
    }, QString(), &seen);
    (step == QLatin1String("augmentation") ? wizard->augmentationButton() : wizard->paramButton())->click();
    QVERIFY(!wizard);
    QVERIFY(!ZDTrainingMainDlg::isOpen());
    QCOMPARE(seen.dialogs, 1);
    QVERIFY(seen.closed);
    QVERIFY(!dialog);
    QCOMPARE(readBytes(param), paramBefore);
    if (step == QLatin1String("augmentation") && quit) {
        const QByteArray written = pythonJson(list);
        QVERIFY2(written.contains("r.png"), written.constData());
    }
}

void TestTrainingWizard::returnAndEscapeKeepItOpen()
{
    QPointer<ZDTrainingMainDlg> wizard = openWizard(0);
    QVERIFY(wizard);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
        QTest::keyClick(wizard, Qt::Key(key));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(wizard && wizard->isVisible());
    }
    delete wizard;
}

void TestTrainingWizard::closeSavesAndReleases()
{
    QPointer<ZDTrainingMainDlg> wizard = openWizard(2);
    QVERIFY(wizard);
    const QString image = TrainingImageList::instance()->recordAt(1).imageFilePathName;
    const QString uuid = TrainingImageList::instance()->uuidOf(image);
    emit wizard->imageTree()->selectImageFile(image, QString());
    wizard->annotationPage()->toolButton("toolButtonRect")->click();
    CanvasMouse{wizard->annotationPage()->canvas()}.drag({10, 10}, {60, 50});
    QLineEdit *edit = wizard->annotationPage()->rows().at(0)->comboBox()->lineEdit();
    edit->setText("bus");
    emit edit->editingFinished();

    TrainingContext *context = TrainingContext::instance();
    const QString folder = context->projectFolder();
    QVERIFY(QMetaObject::invokeMethod(wizard, "onBtnMenu_Close_Clicked"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!wizard);
    QVERIFY(!ZDTrainingMainDlg::isOpen());

    // The shown image's graphics, label and LabelMe files, the colours and the image list.
    QVERIFY(QFileInfo::exists(context->taskDirectory() + uuid));
    QVERIFY(QFileInfo::exists(context->labelDirectory() + uuid));
    const QJsonObject labelMe = QJsonDocument::fromJson(pythonJson(image.left(image.lastIndexOf('.')) + ".json")).object();
    QCOMPARE(labelMe.value("shapes").toArray().at(0).toObject().value("label").toString(), QStringLiteral("bus"));
    const QByteArray colours = pythonJson(folder + "labelColorList");
    QVERIFY2(colours.contains("bus"), colours.constData());
    const QByteArray list = pythonJson(folder + "imagelist");
    QVERIFY2(list.contains(uuid.toUtf8()), list.constData());
    // The stores are empty.
    QCOMPARE(TrainingImageList::instance()->size(), 0);
    QVERIFY(LabelColorList::instance()->colors().isEmpty());
    QVERIFY(!ROIGraphicsStore::instance()->contains(image));
    int index = -1;
    ROILabelHistory history;
    ROILabelStore::instance()->history(image, index, history);
    QVERIFY(history.isEmpty());
}

void TestTrainingWizard::quitClosingSavesToo()
{
    // The scanner editor closes the wizard with close() when the program quits, not through the
    // close button: the shown image and the image list are saved all the same.
    QPointer<ZDTrainingMainDlg> wizard = openWizard(1);
    QVERIFY(wizard);
    const QString image = TrainingImageList::instance()->recordAt(0).imageFilePathName;
    const QString uuid = TrainingImageList::instance()->uuidOf(image);
    const QString list = TrainingContext::instance()->projectFolder() + "imagelist";
    QVERIFY(QFile::remove(list));
    emit wizard->imageTree()->selectImageFile(image, QString());
    wizard->annotationPage()->toolButton("toolButtonRect")->click();
    CanvasMouse{wizard->annotationPage()->canvas()}.drag({10, 10}, {60, 50});
    wizard->close();
    delete wizard;
    QVERIFY(QFileInfo::exists(TrainingContext::instance()->taskDirectory() + uuid));
    QVERIFY(pythonJson(list).contains(uuid.toUtf8()));
    QCOMPARE(TrainingImageList::instance()->size(), 0);
}

void TestTrainingWizard::closeDuringRun_data()
{
    // "no", "yes": the close button and its answer; "quit": ended without a question, as the
    // program ends its wizard once its event loop has ended (a signal). The questions of the
    // program's own ways out are tested through them (tests/app/shell/tst_quit_questions).
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("pending");      // the pollers wait on unanswered requests, else in their pauses
    QTest::newRow("close button, no") << "no" << false;
    QTest::newRow("close button, yes, between polls") << "yes" << false;
    QTest::newRow("close button, yes, requests pending") << "yes" << true;
    QTest::newRow("quit, requests pending") << "quit" << true;
}

// Closing the wizard while a run is under way asks first; giving the run up ends every poller at
// once (a pending request aborted, not waited out), frees its threads, and sends nothing more.
void TestTrainingWizard::closeDuringRun()
{
    QFETCH(QString, how);
    QFETCH(bool, pending);
    TrainingRun run(name("run") + QString::number(++m_count));
    QVERIFY(run.start(how == QLatin1String("no"), pending));
    QPointer<ZDTrainingMainDlg> wizard = run.wizard;

    QString question;
    bool asked = false;
    QPointer<QTimer> answer = widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        asked = true;
        for (QLabel *label : box->findChildren<QLabel *>())
            question += label->text();
        how == QLatin1String("no") ? box->reject() : box->accept();
    });
    QElapsedTimer took;
    took.start();
    if (how == QLatin1String("quit")) {
        // What the program does once its event loop has ended: no question can keep it open.
        ZDTrainingMainDlg::closeOpenWindow();
    } else {
        QVERIFY(QMetaObject::invokeMethod(wizard, "onBtnMenu_Close_Clicked"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const qint64 closing = took.elapsed();
    delete answer;
    QCOMPARE(asked, how != QLatin1String("quit"));
    if (asked)
        QVERIFY2(question.contains(translateText(QStringLiteral("#IDS_Training_Close_While_Running"))), qPrintable(question));

    if (how == QLatin1String("no")) {
        run.verifyGoingOn();
        if (QTest::currentTestFailed())
            return;
        widgettest::whenModal<NMessageBox>([](NMessageBox *box) { box->accept(); });
        QVERIFY(QMetaObject::invokeMethod(wizard, "onBtnMenu_Close_Clicked"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!wizard);
        return;
    }
    run.verifyGivenUp(closing);
}

// Leaving an image whose files cannot be written (a full disk) tells so once over the wizard,
// naming the files, not at every image after it; once they are written, the next failure is
// told again. The regions stay on the canvas's store meanwhile.
void TestTrainingWizard::annotationSaveFailureToldOnce()
{
    QPointer<ZDTrainingMainDlg> wizard = openWizard(2);
    QVERIFY(wizard);
    // A failed check must not leave the one wizard window of the program open.
    const auto leave = qScopeGuard([&] { delete wizard.data(); });
    TrainingContext *context = TrainingContext::instance();
    const QString first = TrainingImageList::instance()->recordAt(0).imageFilePathName;
    const QString second = TrainingImageList::instance()->recordAt(1).imageFilePathName;
    const QString uuid = TrainingImageList::instance()->uuidOf(first);
    const QStringList files{context->taskDirectory() + uuid, context->labelDirectory() + uuid,
                            context->projectFolder() + "labelColorList",
                            first.left(first.lastIndexOf('.')) + ".json"};
    widgettest::ToastsSeen overWizard(wizard);
    widgettest::ToastsSeen overFrame(&m_frame);
    const auto show = [&](const QString &image, bool full) { showImage(wizard, image, full); };
    const auto label = [&](const char *text) { labelRegion(wizard, text); };

    show(first, false);
    label("car-with-a-rather-long-name-for-the-colour-list");
    show(second, true);
    QCOMPARE(overWizard.take(), QStringList{fileFailureText("#IDS_Save_Failed", files.join(", "))});
    QVERIFY(!QFileInfo::exists(files.at(0)));
    QVERIFY(!QFileInfo::exists(files.at(1)));
    QVERIFY(ROIGraphicsStore::instance()->contains(first));

    // Back and forth on a full disk: nothing more is said.
    show(first, true);
    show(second, true);
    QVERIFY(overWizard.take().isEmpty());

    // Space again: the held work lands as the images are left, quietly; the next failure is told
    // again.
    show(first, false);
    show(second, false);
    QVERIFY(overWizard.take().isEmpty());
    QVERIFY2(pythonJson(files.at(1)).contains("car-with"), pythonJson(files.at(1)).constData());
    QVERIFY(QFileInfo::exists(files.at(0)));
    QVERIFY(trainingfile::unwrittenStoreFiles().isEmpty());
    show(first, false);
    label("bus-with-a-rather-long-name-for-the-colour-list");
    show(second, true);
    QCOMPARE(overWizard.take(), QStringList{fileFailureText("#IDS_Save_Failed", files.join(", "))});
    QVERIFY(overFrame.take().isEmpty());
    show(first, false);
}

void TestTrainingWizard::closeWithUnwrittenFileAsks_data()
{
    QTest::addColumn<bool>("close");  // the answer to the question
    QTest::addColumn<bool>("folder"); // a folder at "imagelist", else a size limit while closing
    QTest::newRow("keep it open, folder") << false << true;
    QTest::newRow("keep it open, size limit") << false << false;
    QTest::newRow("close all the same, folder") << true << true;
}

// Closing while "imagelist" cannot be written asks first, naming it: "no" keeps the window
// and its work, which a later close writes; "yes" closes and leaves the earlier file as it was.
void TestTrainingWizard::closeWithUnwrittenFileAsks()
{
    QFETCH(bool, close);
    QFETCH(bool, folder);
    QPointer<ZDTrainingMainDlg> wizard = openWizard(1);
    QVERIFY(wizard);
    const auto leave = qScopeGuard([&] { delete wizard.data(); });
    const QString image = TrainingImageList::instance()->recordAt(0).imageFilePathName;
    const QString list = TrainingContext::instance()->projectFolder() + "imagelist";
    emit wizard->imageTree()->selectImageFile(image, QString());
    wizard->annotationPage()->toolButton("toolButtonRect")->click();
    CanvasMouse{wizard->annotationPage()->canvas()}.drag({10, 10}, {60, 50});
    QVERIFY(TrainingImageList::instance()->isChecked(image));
    const QString kept = folder ? list + "/kept" : list;
    if (folder) {
        QVERIFY(QFile::remove(list));
        QVERIFY(writeBytes(kept, "the user's"));
    }
    const QByteArray before = readBytes(kept);
    widgettest::ToastsSeen overFrame(&m_frame);
    widgettest::ToastsSeen overWizard(wizard);

    QString question;
    QPointer<QTimer> answer = widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        for (QLabel *label : box->findChildren<QLabel *>())
            question += label->text();
        close ? box->accept() : box->reject();
    });
    {
        std::optional<FileSizeLimit> limit;
        if (!folder)
            limit.emplace(64);
        QVERIFY(QMetaObject::invokeMethod(wizard, "onBtnMenu_Close_Clicked"));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    delete answer;
    QVERIFY2(question.contains("(imagelist"), qPrintable(question));
    QVERIFY2(question.contains(translateText("#IDS_Training_Close_Unsaved")), qPrintable(question));
    QCOMPARE(readBytes(kept), before);
    // The question said it: no toast besides.
    QVERIFY(overFrame.take().isEmpty());
    QVERIFY(overWizard.take().isEmpty());
    if (close) {
        QVERIFY(!wizard);
        QCOMPARE(TrainingImageList::instance()->size(), 0);
        QVERIFY(trainingfile::unwrittenStoreFiles().isEmpty());
        return;
    }
    QVERIFY(wizard && wizard->isVisible());
    QVERIFY(TrainingImageList::instance()->isChecked(image));

    // The cause mended, the close asks nothing and writes what the window held.
    if (folder)
        QVERIFY(QDir(list).removeRecursively());
    bool asked = false;
    answer = widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        asked = true;
        box->accept();
    });
    QVERIFY(QMetaObject::invokeMethod(wizard, "onBtnMenu_Close_Clicked"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete answer;
    QVERIFY(!asked);
    QVERIFY(!wizard);
    const QJsonArray records = QJsonDocument::fromJson(pythonJson(list)).array();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).toObject().value("bIsMarked").toBool(), true);
}

void TestTrainingWizard::closeWritesWhatEarlierSavesHeld_data()
{
    QTest::addColumn<bool>("quit"); // the program's quit question, else the title bar's close
    QTest::newRow("close button") << false;
    QTest::newRow("quit question") << true;
}

// The labels of an image the user has left, cut by a full disk as it was left, are held until
// written: a close while the disk is full asks, naming the image and the project file as the user
// knows them, not by uuid or path; "no", then space again, and the next close writes them and
// asks nothing.
void TestTrainingWizard::closeWritesWhatEarlierSavesHeld()
{
    QFETCH(bool, quit);
    QPointer<ZDTrainingMainDlg> wizard = openWizard(2);
    QVERIFY(wizard);
    const auto leave = qScopeGuard([&] { delete wizard.data(); });
    const TrainingImageList *images = TrainingImageList::instance();
    const QString first = images->recordAt(0).imageFilePathName;
    showImage(wizard, first, false);
    labelRegion(wizard, "car-with-a-rather-long-name");
    // Left on a full disk: its label file is cut.
    showImage(wizard, images->recordAt(1).imageFilePathName, true);
    TrainingContext *context = TrainingContext::instance();
    const QString uuid = images->uuidOf(first);
    const QString labelFile = context->labelDirectory() + uuid;
    QVERIFY(!QFileInfo::exists(labelFile));

    QPushButton *closeButton = wizard->findChild<QPushButton *>(QStringLiteral("btnMenu_Close"));
    QVERIFY(closeButton);
    QString question;
    int asked = 0;
    bool answered = true;
    auto askOnce = [&](bool yes) {
        QPointer<QTimer> answer = widgettest::whenModal<NMessageBox>([&, yes](NMessageBox *box) {
            ++asked;
            for (QLabel *label : box->findChildren<QLabel *>())
                question += label->text();
            yes ? box->accept() : box->reject();
        });
        if (quit)
            answered = ZDTrainingMainDlg::confirmQuit();
        else
            QTest::mouseClick(closeButton, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete answer;
    };
    {
        FileSizeLimit limit(64);
        askOnce(false);
    }
    QCOMPARE(asked, 1);
    if (quit)
        QVERIFY(!answered);
    QVERIFY(wizard && wizard->isVisible());
    QVERIFY2(question.contains(QStringLiteral("img0.png")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("imagelist")), qPrintable(question));
    QVERIFY2(!question.contains(uuid), qPrintable(question));
    QVERIFY2(!question.contains(QDir::toNativeSeparators(m_dir.path())), qPrintable(question));
    QVERIFY(!QFileInfo::exists(labelFile));

    // Space again: nothing is asked, and what was held is on disk.
    askOnce(true);
    QCOMPARE(asked, 1);
    if (quit) {
        QVERIFY(answered);
        QVERIFY(wizard);
    } else {
        QVERIFY(!wizard);
    }
    const QByteArray labels = pythonJson(labelFile);
    QVERIFY2(labels.contains("car-with-a-rather-long-name"), labels.constData());
    QVERIFY(QFileInfo::exists(context->taskDirectory() + uuid));
    const QByteArray colours = pythonJson(context->projectFolder() + "labelColorList");
    QVERIFY2(colours.contains("car-with-a-rather-long-name"), colours.constData());
    const QByteArray labelMe = pythonJson(first.left(first.lastIndexOf('.')) + ".json");
    QVERIFY2(labelMe.contains("car-with-a-rather-long-name"), labelMe.constData());
}

void TestTrainingWizard::paramWrittenSinceIsNotAsked_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("parameter dialog's save") << "dialog";
    QTest::newRow("training page's result folder") << "training page";
}

// "param" that could not be written and was written since by the parameter dialog or the
// training page is no longer unwritten: the close asks nothing about it.
void TestTrainingWizard::paramWrittenSinceIsNotAsked()
{
    QFETCH(QString, writer);
    QPointer<ZDTrainingMainDlg> wizard = openWizard(1);
    QVERIFY(wizard);
    const auto leave = qScopeGuard([&] { delete wizard.data(); });
    const QString param = TrainingContext::instance()->paramFilePath();
    {
        FileSizeLimit limit(64);
        QVERIFY(!TrainingContext::instance()->writeDefaultParamFile());
    }
    QCoreApplication::sendPostedEvents();

    QByteArray expected;
    if (writer == QLatin1String("dialog")) {
        expected = "described-by-the-user";
        QPointer<QTimer> save = widgettest::whenModal<ZDParamSettingDlg>([](ZDParamSettingDlg *dialog) {
            dialog->modelDescEdit()->setText(QStringLiteral("described-by-the-user"));
            dialog->findChild<QPushButton *>(QStringLiteral("IDD_OK"))->click();
        });
        wizard->paramButton()->click();
        delete save;
    } else {
        const QString chosen = name("models") + QString::number(m_count);
        expected = chosen.toUtf8();
        fileDialogCalls().existingDirectory = [chosen](QWidget *, const QString &, const QString &) { return chosen; };
        QPushButton *folder = wizard->trainDetailPage()->findChild<QPushButton *>(QStringLiteral("modelPathBtn"));
        QVERIFY(folder);
        folder->click();
    }
    const QByteArray written = pythonJson(param);
    QVERIFY2(written.contains(expected), written.constData());

    QString question;
    QPointer<QTimer> answer = widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        for (QLabel *label : box->findChildren<QLabel *>())
            question += label->text();
        box->accept();
    });
    QTest::mouseClick(wizard->findChild<QPushButton *>(QStringLiteral("btnMenu_Close")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete answer;
    QVERIFY2(question.isEmpty(), qPrintable(question));
    QVERIFY(!wizard);
}

QTEST_MAIN(TestTrainingWizard)
#include "tst_training_wizard.moc"
