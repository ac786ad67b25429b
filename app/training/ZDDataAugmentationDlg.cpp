/*
 * Runs data augmentation over chosen annotated images. The parameter widgets are made from the ids
 * listed for the page and filled from the saved settings file. Each row of the image table matches
 * the entries of m_fileList and m_checkStates at the same index. Each checkbox's whatsThis and
 * each name item's tool tip hold the full path, which is used to find that row again. A run copies
 * the checked files, the parameters and the result folder and works on a detached thread.
 * Meanwhile the GUI thread spins the event loop until the run ends, then lists the result folder
 * in the tree.
 */
#include "training/ZDDataAugmentationDlg.h"

#include "base/ZDI18nUtil.h"
#include "training/ControlBaseWidget.h"
#include "training/ControlsConfig.h"
#include "training/ImageTreeWidget.h"
#include "training/ImageVaryCall.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <memory>
#include <system_error>
#include <thread>

namespace {
// Page id whose item ids decide which parameter widgets are built.
const char *const kAugmentationPage = "DataAugmentationDialog";
const char *const kPanelStyle = "background-color: rgb(240, 240, 240); border-radius: 3px;";

QString tr_(const char *key)
{
    return translateText(QLatin1String(key));
}

// Column 0 holds a wrapper widget around the checkbox; null when the row has no cell widget or the
// wrapper has no box.
QCheckBox *rowCheckBox(QTableWidget *table, int row)
{
    QWidget *cell = table->cellWidget(row, 0);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}
} // namespace

ZDDataAugmentationDlg::ZDDataAugmentationDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    contentWidget->setStyleSheet(QStringLiteral("background-color: rgb(217, 217, 217);"));
    setResizable(true);
    setMinMaxButtonsVisible(true, true);
    setMinMaxButtonsEnabled(true, true);
    // The minimum is capped by the screen: on a 1280×720 screen it becomes 1280×680.
    const QSize available = currentScreenRect(true).size();
    setMinimumSize(qMin(available.width(), 1380), qMin(available.height(), 680));
    resize(fitSizeToScreen(QSize(1200, 800), 0, 0));
    setTitle(tr_("#ID_DATA_AUGMENTATION"));

    auto *main = new QHBoxLayout(contentWidget);
    main->setContentsMargins(10, 10, 10, 10);
    auto *left = new QWidget(contentWidget);
    auto *right = new QWidget(contentWidget);
    for (QWidget *panel : {left, right}) {
        panel->setAttribute(Qt::WA_StyledBackground);
        panel->setStyleSheet(QLatin1String(kPanelStyle));
    }
    // Stretch 8 to 3 between the preview side and the result tree.
    main->addWidget(left, 8);
    main->addWidget(right, 3);

    auto *leftLayout = new QVBoxLayout(left);
    auto *topRow = new QHBoxLayout;
    topRow->setSpacing(6);
    m_previewLabel = new QLabel(left);
    m_previewLabel->setObjectName(QStringLiteral("previewLabel"));
    m_previewLabel->setAlignment(Qt::AlignCenter);
    m_imageTable = new QTableWidget(0, 2, left);
    m_imageTable->setObjectName(QStringLiteral("imageTable"));
    topRow->addWidget(m_previewLabel, 8);
    topRow->addWidget(m_imageTable, 2);
    leftLayout->addLayout(topRow);

    m_paramLayout = new QGridLayout;
    leftLayout->addLayout(m_paramLayout);

    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(5);
    pathRow->addWidget(new QLabel(tr_("#IDS_Augmentation_Result_Dir"), left));
    m_resultPathEdit = new QLineEdit(left);
    m_resultPathEdit->setObjectName(QStringLiteral("resultPathEdit"));
    m_resultPathEdit->setReadOnly(true);
    m_resultPathEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pathRow->addWidget(m_resultPathEdit);
    m_resultPathButton = new QPushButton(left);
    m_resultPathButton->setObjectName(QStringLiteral("resultPathBtn"));
    m_resultPathButton->setStyleSheet(GrayButtonStyle);
    m_resultPathButton->setFixedSize(40, 40);
    m_resultPathButton->setIcon(QIcon(QStringLiteral(":/res/training/icon_project_path.png")));
    m_resultPathButton->setIconSize(QSize(32, 32));
    pathRow->addWidget(m_resultPathButton);
    leftLayout->addLayout(pathRow);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    m_augmentButton = new QPushButton(tr_("#ID_DATA_AUGMENTATION"), left);
    m_augmentButton->setObjectName(QStringLiteral("dataEnhanceBtn"));
    m_augmentButton->setStyleSheet(GrayButtonStyle);
    m_augmentButton->setFixedSize(80, 30);
    buttonRow->addWidget(m_augmentButton);
    leftLayout->addLayout(buttonRow);

    auto *rightLayout = new QVBoxLayout(right);
    m_resultTree = new ImageTreeWidget(1, right);
    rightLayout->addWidget(m_resultTree);

    m_imageTable->setEditTriggers(QAbstractItemView::DoubleClicked);
    m_imageTable->verticalHeader()->setVisible(false);
    m_imageTable->setHorizontalHeaderLabels({tr_("#IDS_Augmentation_Select"), tr_("#IDS_Augmentation_Image")});
    m_imageTable->setColumnWidth(0, 70);
    m_imageTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    // The widgets must exist before loadParams, which reads the saved values into them.
    buildParamWidgets();
    loadParams();

    connect(m_imageTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ZDDataAugmentationDlg::sectionClickedSlot);
    connect(m_imageTable, &QTableWidget::cellClicked, this, &ZDDataAugmentationDlg::cellClickedSlot);
    connect(m_imageTable, &QTableWidget::itemClicked, this, &ZDDataAugmentationDlg::onItemClicked);
    connect(m_augmentButton, &QPushButton::clicked, this, &ZDDataAugmentationDlg::onDataEnhanceButtonClicked);
    connect(m_resultPathButton, &QPushButton::clicked, this, &ZDDataAugmentationDlg::onResultPathBtnClicked);
    connect(m_resultTree, &ImageTreeWidget::selectImageFile, this, &ZDDataAugmentationDlg::selectImageFileSlot);
}

void ZDDataAugmentationDlg::buildParamWidgets()
{
    const QStringList ids = PageItemIdSet::instance()->itemIds(QLatin1String(kAugmentationPage));
    for (const QString &id : ids) {
        // An id the factory makes no widget for is skipped, so the grid holds only the widgets
        // made.
        if (ControlBaseWidget *widget = ControlBaseWidgetFactory::create(id, this))
            m_paramWidgets.append(widget);
    }
    // More than eight widgets go in three columns, otherwise two. With nine widgets, index 4 lands
    // at row 1, column 1; with eight, they fill four rows of two.
    const int columns = m_paramWidgets.size() > 8 ? 3 : 2;
    for (int i = 0; i < m_paramWidgets.size(); ++i)
        m_paramLayout->addWidget(m_paramWidgets.at(i), i / columns, i % columns);
}

void ZDDataAugmentationDlg::loadParams()
{
    const QString path = TrainingContext::instance()->augmentationSettingsPath();
    QString text;
    // No settings path, or no readable file, leaves the widgets as built and the result folder
    // empty.
    if (path.isEmpty() || !trainingfile::readText(path, &text))
        return;
    // Text that is not a JSON object yields an empty object, which every widget is still asked to
    // read.
    const QJsonObject values = QJsonDocument::fromJson(text.toUtf8()).object();
    for (ControlBaseWidget *widget : qAsConst(m_paramWidgets))
        widget->readValue(values);
    // "path" is the key paramObject writes the result folder under; when it is absent or empty,
    // the Documents folder is shown instead.
    QString folder = values.value(QLatin1String("path")).toString();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_resultPathEdit->setText(folder);
    showResultFolder(folder);
}

void ZDDataAugmentationDlg::showResultFolder(const QString &folder)
{
    // The tree lists "<root><kind folder>": a root without its final "/" would miss them.
    if (!folder.isEmpty())
        m_resultTree->addDataEnhanceResult(trainingfile::withSlash(folder));
}

// Stops at the first invalid widget, so each check shows at most one toast, naming that widget's
// label.
bool ZDDataAugmentationDlg::validateParams()
{
    for (ControlBaseWidget *widget : qAsConst(m_paramWidgets)) {
        if (!widget->isValid()) {
            showToast(widget->labelText() + tr_("#ID_Training_Param_Setting_Error"), 3000, 12, -1, -1);
            return false;
        }
    }
    return true;
}

QJsonObject ZDDataAugmentationDlg::paramObject() const
{
    QJsonObject values;
    for (ControlBaseWidget *widget : m_paramWidgets)
        widget->writeValue(values);
    // Inserted after the widgets' values, so it replaces any "path" a widget wrote.
    values.insert(QStringLiteral("path"), m_resultPathEdit->text());
    return values;
}

void ZDDataAugmentationDlg::saveParams()
{
    const QString path = TrainingContext::instance()->augmentationSettingsPath();
    if (path.isEmpty())
        return;
    // Saved as the dialog closes or a run starts: a failure is told where it outlives the dialog.
    trainingfile::writeHeldJson(path, QJsonDocument(paramObject()));
}

QStringList ZDDataAugmentationDlg::checkedFiles() const
{
    QStringList files;
    // Bounded by both lists, so a length mismatch cannot index past either; the order follows
    // m_fileList.
    for (int i = 0; i < m_fileList.size() && i < m_checkStates.size(); ++i) {
        if (m_checkStates.at(i) == Qt::Checked)
            files << m_fileList.at(i);
    }
    return files;
}

// Rebuilds the table from the annotated images with every row ticked; the state list is reset to
// the new list's length before the rows are made.
void ZDDataAugmentationDlg::loadImages()
{
    m_fileList = TrainingImageList::instance()->annotatedImagePaths();
    m_checkStates.clear();
    for (int i = 0; i < m_fileList.size(); ++i)
        m_checkStates.append(Qt::Checked);
    m_imageTable->setRowCount(0);
    for (int i = 0; i < m_fileList.size(); ++i) {
        const QString &file = m_fileList.at(i);
        m_imageTable->insertRow(i);
        auto *cell = new QWidget;
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        auto *box = new QCheckBox(cell);
        box->setChecked(true);
        // whatsThis carries the full path, so the state slot can find the row's index in
        // m_fileList.
        box->setWhatsThis(file);
        cellLayout->addWidget(box, 0, Qt::AlignCenter);
        m_imageTable->setCellWidget(i, 0, cell);
        auto *item = new QTableWidgetItem(QFileInfo(file).fileName());
        // The tool tip keeps the full path while the cell shows only the file name; onItemClicked
        // previews from it.
        item->setToolTip(file);
        item->setTextAlignment(Qt::AlignCenter);
        m_imageTable->setItem(i, 1, item);
        m_imageTable->setRowHeight(i, 40);
        connect(box, &QCheckBox::stateChanged, this, &ZDDataAugmentationDlg::onImageCheckBoxStateChanged);
    }
}

// The result tree writes its own list of augmented images; the dialog adds nothing to it.
void ZDDataAugmentationDlg::saveResultImageList()
{
    m_resultTree->writeAugmentedImageList();
}

// Ignores calls not made through a signal from a checkbox; the int from stateChanged is stored as
// a Qt::CheckState at the box's index.
void ZDDataAugmentationDlg::onImageCheckBoxStateChanged(int isChicked)
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const int at = m_fileList.indexOf(box->whatsThis());
    if (at >= 0 && at < m_checkStates.size())
        m_checkStates[at] = Qt::CheckState(isChicked);
}

// Lets a click anywhere in the select cell toggle the box. setChecked emits stateChanged, whose
// slot already stores the new state, so the write after it stores the same value.
void ZDDataAugmentationDlg::cellClickedSlot(int row, int column)
{
    if (column != 0)
        return;
    QCheckBox *box = rowCheckBox(m_imageTable, row);
    if (!box)
        return;
    box->setChecked(!box->isChecked());
    const int at = m_fileList.indexOf(box->whatsThis());
    if (at >= 0 && at < m_checkStates.size())
        m_checkStates[at] = box->checkState();
}

// A header click on the select column: when no entry is Unchecked (a partial state counts as
// ticked), everything becomes Unchecked; otherwise everything becomes Checked. An empty list
// counts as all ticked and there is nothing to change.
void ZDDataAugmentationDlg::sectionClickedSlot(int logicalIndex)
{
    if (logicalIndex != 0)
        return;
    bool allTicked = true;
    for (Qt::CheckState state : qAsConst(m_checkStates))
        allTicked = allTicked && state != Qt::Unchecked;
    const Qt::CheckState next = allTicked ? Qt::Unchecked : Qt::Checked;
    for (Qt::CheckState &state : m_checkStates)
        state = next;
    // The list is updated first; the boxes then follow, and their stateChanged writes the same
    // state again.
    for (int row = 0; row < m_imageTable->rowCount(); ++row) {
        if (QCheckBox *box = rowCheckBox(m_imageTable, row))
            box->setCheckState(next);
    }
}

// Only the name column previews, from its item's tool tip, which holds the full path.
void ZDDataAugmentationDlg::onItemClicked(QTableWidgetItem *item)
{
    if (item && item->column() == 1)
        showPreview(item->toolTip());
}

// Previews an image picked in the result tree; the signal's second argument is not used.
void ZDDataAugmentationDlg::selectImageFileSlot(QString file, QString)
{
    if (!file.isEmpty())
        showPreview(file);
}

// A path that gives no pixmap clears the preview; otherwise the picture is scaled to the label's
// current size, keeping its aspect ratio.
void ZDDataAugmentationDlg::showPreview(const QString &path)
{
    const QPixmap picture(path);
    if (picture.isNull()) {
        m_previewLabel->clear();
        return;
    }
    m_previewLabel->setPixmap(picture.scaled(m_previewLabel->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
}

void ZDDataAugmentationDlg::onResultPathBtnClicked()
{
    QString folder =
        fileDialogCalls().existingDirectory(this, tr_("#IDS_Augmentation_Result_Dir"), QString());
    // A cancelled folder dialog returns an empty string and changes nothing.
    if (folder.isEmpty())
        return;
    // The chosen folder gets a trailing slash before it is shown, stored in the training context
    // and listed.
    folder = trainingfile::withSlash(folder);
    m_resultPathEdit->setText(folder);
    TrainingContext::instance()->setDataEnhanceResultPath(folder);
    showResultFolder(folder);
}

void ZDDataAugmentationDlg::onDataEnhanceButtonClicked()
{
    // The wait below keeps the event loop turning: a second click must not start a run inside it.
    if (m_running)
        return;
    if (!validateParams())
        return;
    if (checkedFiles().isEmpty())
        return;
    // Without a result folder the library would write its kind folders at the filesystem root,
    // or refuse: refused here, before anything is written.
    if (m_resultPathEdit->text().isEmpty()) {
        showToast(tr_("#IDS_Augmentation_Result_Dir") + tr_("#ID_Training_Param_Setting_Error"), 3000, 12, -1, -1);
        return;
    }
    const QString trainType = TrainingContext::instance()->trainType();
    const int mode = imageAugmentationMode(trainType);
    // A negative mode means the task type has no augmentation run: the click is logged and nothing
    // is saved.
    if (mode < 0) {
        qWarning().noquote() << "data augmentation: no run for the task type" << trainType;
        return;
    }
    // Settings are saved before the run starts, so they are kept whatever the run does.
    saveParams();

    // Everything the worker needs, taken now: later clicks change the dialog, not the run.
    ImageAugmentationRun run;
    run.files = checkedFiles();
    run.params = paramObject();
    run.outputRoot = m_resultPathEdit->text();
    run.mode = mode;

    showWaitingDlg(QString(), QString(), nullptr, nullptr);
    // Starts at 1 and is taken at once, so tryAcquire below fails until the worker releases it.
    // The shared_ptr keeps the semaphore alive for the detached worker, whatever happens to the
    // dialog.
    auto done = std::make_shared<QSemaphore>(1);
    done->acquire();
    try {
        // The lambda copies run and shares done; neither refers to the dialog.
        std::thread worker([run, done]() {
            runImageAugmentation(run);
            done->release();
        });
        worker.detach();
    } catch (const std::system_error &error) {
        qWarning() << "data augmentation: the worker thread cannot be started:" << error.what();
        closeWaitingDlg();
        return;
    }
    // Taken before the wait, so the dialog's deletion during processEvents can be detected
    // afterwards.
    const QPointer<ZDDataAugmentationDlg> self(this);
    m_running = true;
    // Polls every 10 ms and handles events between polls, so the waiting dialog and the windows
    // keep responding.
    while (!done->tryAcquire()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    closeWaitingDlg();
    // The wizard, and this dialog with it, may have gone meanwhile (the program quits).
    if (!self)
        return;
    // Reached only while the dialog still exists; the result folder is then listed again in the
    // tree.
    m_running = false;
    showResultFolder(m_resultPathEdit->text());
}

// Both closing paths save the settings before rejecting, so edits persist even without a run.
void ZDDataAugmentationDlg::onCancelButtonClicked()
{
    saveParams();
    reject();
}

void ZDDataAugmentationDlg::closeDialog()
{
    saveParams();
    reject();
}
