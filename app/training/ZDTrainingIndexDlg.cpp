/*
 * Runs the training wizard's start page, where the user can create a project, open one, or go to
 * OCR annotation; each choice ends the dialog with its own result code. A new project is checked,
 * gets a folder of its own, and has its project and default parameter files written through the
 * training context, which is rolled back if the project file fails. Opening runs the loaders on a
 * detached thread while the GUI thread polls an atomic on its stack and keeps processing events.
 * Choosing the OCR task type swaps the name, path and project buttons for the OCR button, and the
 * rows are found by the object names given to their layouts.
 */
#include "training/ZDTrainingIndexDlg.h"

#include "annotation/ROIGraphicsStore.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "training/project/LabelColors.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingTaskTypes.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

#include <thread>

namespace {
const QString kGroup = QStringLiteral("training");
// Task type id for which the OCR button replaces the project rows.
const QString kOcrType = QStringLiteral("OCR_ANNOTATION");
// Object names of the OCR row and the new/open button row, matched in onTrainTypeChanged; label
// rows are named by their translated label instead.
const QString kOcrRow = QStringLiteral("ID_TRAINING_OCR");
const QString kButtonsRow = QStringLiteral("ProjBtnsGroup");

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void toast(const char *key)
{
    // Three seconds at font size 12 in the default position, the same for every toast of this
    // dialog.
    showToast(translateText(QString::fromLatin1(key)), 3000, 12, -1, -1);
}

void setLayoutVisible(QLayout *layout, bool visible)
{
    // Only widgets placed directly in the layout change; spacers and nested layouts are left as
    // they are.
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *w = layout->itemAt(i)->widget())
            w->setVisible(visible);
    }
}
} // namespace

ZDTrainingIndexDlg::ZDTrainingIndexDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setTitle(translateText(QStringLiteral("#ID_TRAINING_INDEX_DLG_TITLE")));
    setMinimumSize(500, 300);
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px;background-color: rgb(240, 240, 240);"));

    m_mainLayout = new QVBoxLayout(contentWidget);
    m_mainLayout->setContentsMargins(20, 0, 20, 0);
    m_mainLayout->setSpacing(0);

    m_projectNameEdit = new QLineEdit(contentWidget);
    m_projectNameEdit->setObjectName(QStringLiteral("projectNameEdit"));
    addRow(QStringLiteral("#ID_TRAINING_PROJ_NAME"), m_projectNameEdit);

    m_trainTypeBox = new ComboBoxEx(contentWidget);
    m_trainTypeBox->setObjectName(QStringLiteral("trainTypeBox"));
    // A display text that is no key comes back unchanged.
    for (const QString &text : TrainingTaskTypes::instance()->texts())
        m_trainTypeBox->addItem(translateText(QLatin1Char('#') + text));
    addRow(QStringLiteral("#ID_TRAINING_TYPE"), m_trainTypeBox);
    // Connected after the items are added, so filling the box calls no handler.
    connect(m_trainTypeBox, &QComboBox::currentTextChanged, this, &ZDTrainingIndexDlg::onTrainTypeChanged);

    m_projectPathEdit = new QLineEdit(contentWidget);
    m_projectPathEdit->setObjectName(QStringLiteral("projectPathEdit"));
    m_projectPathEdit->setReadOnly(true);
    // Starts from the last parent folder chosen, or from the documents folder the first time.
    m_projectPathEdit->setText(ZDSettings::instance()->value(QStringLiteral("newProjectPath"), kGroup, documentsFolder()).toString());
    m_pathButton = new QPushButton(contentWidget);
    m_pathButton->setObjectName(QStringLiteral("pathButton"));
    m_pathButton->setStyleSheet(GrayButtonStyle);
    m_pathButton->setFixedSize(30, 30);
    m_pathButton->setIcon(QIcon(QStringLiteral(":/res/training/icon_project_path.png")));
    m_pathButton->setIconSize(QSize(24, 24));
    connect(m_pathButton, &QPushButton::clicked, this, &ZDTrainingIndexDlg::onSelectPathClicked);
    addRow(QStringLiteral("#ID_TRAINING_PROJ_PATH"), m_projectPathEdit, m_pathButton);

    auto *buttons = new QHBoxLayout;
    buttons->setAlignment(Qt::AlignHCenter);
    buttons->setContentsMargins(3, 3, 3, 3);
    buttons->setSpacing(buttonSpacing);
    m_newButton = new QPushButton(translateText(QStringLiteral("#ID_TRAINING_NEW_PROJ")), contentWidget);
    m_newButton->setObjectName(QStringLiteral("newProjectButton"));
    m_openButton = new QPushButton(translateText(QStringLiteral("#ID_TRAINING_OPEN_PROJ")), contentWidget);
    m_openButton->setObjectName(QStringLiteral("openProjectButton"));
    for (QPushButton *b : {m_newButton, m_openButton}) {
        b->setStyleSheet(GrayButtonStyle);
        b->setFixedSize(90, 35);
        buttons->addWidget(b);
    }
    connect(m_newButton, &QPushButton::clicked, this, &ZDTrainingIndexDlg::onNewProjectClicked);
    connect(m_openButton, &QPushButton::clicked, this, &ZDTrainingIndexDlg::onOpenProjectClicked);
    buttons->setObjectName(kButtonsRow);
    m_mainLayout->addLayout(buttons);

    auto *ocr = new QHBoxLayout;
    ocr->setAlignment(Qt::AlignHCenter);
    ocr->setContentsMargins(3, 3, 3, 3);
    ocr->setSpacing(buttonSpacing);
    m_ocrButton = new QPushButton(translateText(QStringLiteral("#ID_TRAINING_OCR")), contentWidget);
    m_ocrButton->setObjectName(QStringLiteral("ocrButton"));
    m_ocrButton->setStyleSheet(GrayButtonStyle);
    fitWidthToText(m_ocrButton, m_ocrButton->text(), m_ocrButton->font(), 6, ocrButtonMinWidth);
    connect(m_ocrButton, &QPushButton::clicked, this, &ZDTrainingIndexDlg::onOcrClicked);
    ocr->addWidget(m_ocrButton);
    ocr->setObjectName(kOcrRow);
    m_mainLayout->addLayout(ocr);
    // Hidden until an OCR task type is chosen.
    m_ocrButton->hide();
}

void ZDTrainingIndexDlg::addRow(const QString &label, QWidget *first, QWidget *second)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(rowSpacing);
    const QString text = translateText(label);
    auto *caption = new QLabel(QStringLiteral("%1:").arg(text), contentWidget);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption->setMinimumWidth(labelWidth);
    caption->setMaximumWidth(labelWidth);
    caption->setWordWrap(true);
    row->addWidget(caption);
    // Fixed vertically, so the field keeps its own height instead of filling the row.
    QSizePolicy policy = first->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    first->setSizePolicy(policy);
    row->addWidget(first);
    if (second)
        row->addWidget(second);
    // The row is named by the translated label, the text onTrainTypeChanged compares against, so
    // both places must translate the same key.
    row->setObjectName(text);
    m_mainLayout->addLayout(row);
}

void ZDTrainingIndexDlg::onTrainTypeChanged(const QString &text)
{
    // The display text is mapped back to a type id; rows with other names, such as the type row
    // itself, stay visible in both modes.
    const bool ocrMode = TrainingTaskTypes::instance()->idOf(text) == kOcrType;
    const QString nameRow = translateText(QStringLiteral("#ID_TRAINING_PROJ_NAME"));
    const QString pathRow = translateText(QStringLiteral("#ID_TRAINING_PROJ_PATH"));
    for (int i = 0; i < m_mainLayout->count(); ++i) {
        QLayout *row = m_mainLayout->itemAt(i)->layout();
        if (!row)
            continue;
        const QString name = row->objectName();
        bool visible = true;
        if (name == kOcrRow)
            visible = ocrMode;
        else if (name == kButtonsRow || name == nameRow || name == pathRow)
            visible = !ocrMode;
        setLayoutVisible(row, visible);
    }
}

void ZDTrainingIndexDlg::onSelectPathClicked()
{
    const QStringList chosen = showFileDialog(QStringLiteral("opendir"), translateText(QStringLiteral("#ID_TRAINING_PROJ_PATH")),
                                              QString(), QString(), nullptr, m_projectPathEdit->text());
    // A cancel returns no entry, and more than one entry is ignored too.
    if (chosen.size() != 1)
        return;
    m_projectPathEdit->setText(chosen.first());
    m_projectPathEdit->setToolTip(chosen.first());
    ZDSettings::instance()->setValue(QStringLiteral("newProjectPath"), chosen.first(), kGroup);
}

bool ZDTrainingIndexDlg::isPlainFolderName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Dots are judged on the trimmed name, while separators and NUL are judged on the name as
    // typed; " p1 " passes, for example, while "a/b", "..", " . " and "   " fail.
    return !trimmed.isEmpty() && trimmed != QLatin1String(".") && trimmed != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void ZDTrainingIndexDlg::onNewProjectClicked()
{
    const QString name = m_projectNameEdit->text();
    QString path = m_projectPathEdit->text();
    // Checks run in this order, so an empty name is reported before an empty path.
    if (name.trimmed().isEmpty())
        return toast("#IDS_TRAINING_PROJ_NAME_ENPTY");
    if (path.isEmpty())
        return toast("#IDS_TRAINING_PROJ_PATH_ENPTY");
    // A name with a separator would point below a folder that does not exist, and "." or ".."
    // name folders that exist already: neither can become the project's own folder.
    if (!isPlainFolderName(name))
        return toast("#IDS_TRAINING_PROJ_NAME_INVALID");
    // A fresh account may lack its documents folder; only the default parent is made here.
    if (QDir::cleanPath(path) == QDir::cleanPath(documentsFolder()) && !QFileInfo::exists(path))
        QDir().mkpath(path);
    // A trailing slash is ensured before joining; "/home/u/Documents" and "p1", for example, give
    // "/home/u/Documents/p1".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    const QString folder = path + name;
    // An existing file or folder of that name stops creation, so an earlier project is never
    // reused.
    if (QFileInfo::exists(folder))
        return toast("#IDS_TRAINING_PROJ_EXIST");
    // One level only: the parent must exist. Without the folder the writers below would write
    // nothing and the wizard would open a project without files.
    if (!QDir().mkdir(folder))
        return toast("#IDS_TRAINING_PROJ_CREATE_FAIL");

    const QStringList ids = TrainingTaskTypes::instance()->ids();
    const int index = m_trainTypeBox->currentIndex();
    TrainingContext *context = TrainingContext::instance();
    // The four context fields as they were, restored if the project file cannot be written.
    const QStringList was{context->projectName(), context->device(), context->trainType(), context->location()};
    context->setProjectName(name);
    context->setDevice(m_deviceName);
    // A current index outside the id list, such as -1 for an empty box, stores an empty type.
    context->setTrainType(index >= 0 && index < ids.size() ? ids.at(index) : QString());
    context->setLocation(path);
    if (!context->writeProjectFile()) {
        // Nothing of the project is there: the folder made above goes again, so the name can be
        // used once the cause (a full disk) is mended, and the open project stays the one it was.
        showToast(fileFailureText(QStringLiteral("#IDS_Save_Failed"), context->projectFolder() + name), 3000, 12, -1, -1);
        QDir().rmdir(folder);
        context->setProjectName(was.at(0));
        context->setDevice(was.at(1));
        context->setTrainType(was.at(2));
        context->setLocation(was.at(3));
        return;
    }
    context->writeDefaultParamFile();
    // Reached only after the project file is written; NewProject becomes the dialog's result.
    done(NewProject);
}

void ZDTrainingIndexDlg::loadProject(const QString &folder, std::atomic<int> *result)
{
    // Runs on the worker thread. The codes are 0 for success, -1 for the project file, -2 for the
    // image list, -3 for the graphics and -4 for the labels. The first failing step skips the
    // rest, and label colours load only after all four succeed.
    int code = 0;
    // An open after a failed one starts from empty stores: the readers append.
    TrainingImageList::instance()->clear();
    ROILabelStore::instance()->clear();
    LabelColorList::instance()->clear();
    if (!TrainingContext::instance()->readProjectFile(folder))
        code = -1;
    else if (!TrainingImageList::instance()->load())
        code = -2;
    else if (!ROIGraphicsStore::instance()->loadAll())
        code = -3;
    else if (!ROILabelStore::instance()->loadAll())
        code = -4;
    else
        LabelColorList::instance()->load();
    // A std::atomic, not a QSemaphore: the waiting thread's acquire load then orders every
    // store written here before its reads, in a way the thread sanitizer can check too.
    result->store(code, std::memory_order_release);
}

void ZDTrainingIndexDlg::onOpenProjectClicked()
{
    const QString start = ZDSettings::instance()->value(QStringLiteral("openProjectPath"), kGroup, documentsFolder()).toString();
    QString folder = fileDialogCalls().existingDirectory(this, translateText(QStringLiteral("#IDS_Select_Proj_Dir")), start);
    if (folder.isEmpty())
        return;
    // The trailing slash is dropped so the last separator marks the parent; "/data/p1/", for
    // example, becomes "/data/p1" and "/data/" is remembered for the next open.
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    ZDSettings::instance()->setValue(QStringLiteral("openProjectPath"), folder.left(folder.lastIndexOf(QLatin1Char('/')) + 1), kGroup);

    std::atomic<int> loaded{kLoadPending};
    // Detached: the loop below waits for the result, so nothing joins the thread.
    std::thread(&ZDTrainingIndexDlg::loadProject, folder, &loaded).detach();

    QPointer<ZDTrainingIndexDlg> self(this);
    // Disabled while the worker fills the shared stores, so no click reaches them; processEvents
    // still repaints the window and serves the waiting dialog.
    setEnabled(false);
    showWaitingDlg(translateText(QStringLiteral("#IDS_Loading_Proj_Data")), QString(), nullptr, nullptr);
    // The worker's store is its last touch of loaded, which lives on this stack.
    int result = kLoadPending;
    // Polled every 10 ms with events processed between checks; the loop ends only once the worker
    // has stored a code other than kLoadPending.
    while ((result = loaded.load(std::memory_order_acquire)) == kLoadPending) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    closeWaitingDlg();
    // The dialog can be deleted during processEvents; in that case no member is touched.
    if (!self)
        return;
    setEnabled(true);
    // Each failure code has its own message and keeps the dialog open for another try.
    switch (result) {
    case -1: return toast("#IDS_Loading_Proj_File_Err");
    case -2: return toast("#IDS_Loading_Image_File_Err");
    case -3: return toast("#IDS_Loading_Graphics_File_Err");
    case -4: return toast("#IDS_Loading_Label_File_Err");
    default: break;
    }
    done(OpenProject);
}

// Ends the dialog without creating or opening a project.
void ZDTrainingIndexDlg::onOcrClicked() { done(OcrAnnotation); }
