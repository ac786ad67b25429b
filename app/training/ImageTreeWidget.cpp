/*
 * Builds and drives the image tree: a two-column item model (image name, then a label cell) behind
 * a filter proxy, shown in a tree view with folder rows on top and image rows under them. In tree
 * mode 0 the tree mirrors TrainingImageList. Adding folders or files creates records and imports
 * LabelMe annotations, selection and removal are passed to the list and the annotation stores, and
 * the marked count is kept current. In other modes it lists augmentation results from fixed
 * subfolders in m_resultRecords, tracks their selection itself, deletes removed files from disk
 * and can write the records out as a JSON list. Item kinds are told apart by whatsThis tags, and
 * full paths live in tool tips.
 */
#include "training/ImageTreeWidget.h"

#include "annotation/ROIGraphicsStore.h"
#include "base/ZDI18nUtil.h"
#include "training/LabelMeFile.h"
#include "training/ZDBatchLabelDlg.h"
#include "training/project/FileFilterProxyModel.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingProjectFile.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ModalGuard.h"
#include "widgets/StyleConstants.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Item kinds are recognised by these whatsThis tags: folder rows, image rows, and the column-1
// label cells of image rows.
const QString DirItem = QStringLiteral("dirItem");
const QString ImageItem = QStringLiteral("imageItem");
const QString LabelItem = QStringLiteral("labelItem");
const QString MarkedIcon = QStringLiteral(":/res/training/icon_image_marked.png");
// The label cell's own note that it shows the marked icon (the picture alone cannot tell).
constexpr int MarkedRole = Qt::UserRole + 1;

// A static local, so the list is built once. It serves both the folder import and the scan of
// augmentation result folders.
const QStringList &imageNameFilters()
{
    static const QStringList filters{QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                     QStringLiteral("*.png")};
    return filters;
}

// The icon changes only when the MarkedRole flag really flips, so a repeated call with the same
// state leaves the cell untouched. A null cell, such as a row without a label column, is ignored.
void setMarkedIcon(QStandardItem *cell, bool marked)
{
    if (!cell)
        return;
    const bool has = cell->data(MarkedRole).toBool();
    if (marked && !has) {
        cell->setIcon(QIcon(MarkedIcon));
        cell->setData(true, MarkedRole);
    } else if (!marked && has) {
        cell->setIcon(QIcon());
        cell->setData(false, MarkedRole);
    }
}

// Label cells are disabled, so the user cannot select or edit them on their own. Column 0 of the
// row stays the one that is selected and current.
QStandardItem *newLabelCell()
{
    auto *cell = new QStandardItem();
    cell->setWhatsThis(LabelItem);
    cell->setEnabled(false);
    return cell;
}

// The LabelMe file beside a removed result image goes only when it is that image's: a.jpg and
// a.png of one results folder share a.json, and one we cannot read may be anyone's.
void removeOwnLabelMeFile(const QString &imagePath)
{
    const QString path = labelme::filePathFor(imagePath);
    QJsonObject document;
    // Any result other than Read leaves the file where it is.
    if (labelme::readOwnDocument(path, imagePath, &document, "augmentation results:", "kept")
        != labelme::OwnResult::Read)
        return;
    // A failed delete is only logged and does not stop the removal of the remaining paths.
    if (!QFile::remove(path))
        qWarning() << "augmentation results: cannot delete" << path;
}
} // namespace

MultiFileDirDialog::MultiFileDirDialog(QWidget *parent, const QString &caption, const QString &directory)
    : QFileDialog(parent, caption, directory)
{
}

// The selection is stored before accept(), so m_paths can still be read after the dialog has
// closed.
void MultiFileDirDialog::comfirm()
{
    m_paths = selectedFiles();
    accept();
}

ImageTreeWidget::ImageTreeWidget(int treeMode, QWidget *parent)
    : QWidget(parent)
    , m_treeMode(treeMode)
{
    // The form comes first because the model is set on m_treeView, which buildForm creates.
    buildForm();
    m_itemModel = new QStandardItemModel(this);
    m_itemModel->setColumnCount(2);
    m_filterModel = new FileFilterProxyModel(this);
    m_filterModel->setSourceModel(m_itemModel);
    m_treeView->setModel(m_filterModel);
    // Column 0 takes the spare width, and the label column is fixed at 10 pixels.
    m_treeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_treeView->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_treeView->header()->resizeSection(1, 10);

    connect(m_addDirBtn, &QPushButton::clicked, this, &ImageTreeWidget::onAddDirBtnClick);
    connect(m_addImageBtn, &QPushButton::clicked, this, &ImageTreeWidget::onAddImageBtnClick);
    connect(m_removeImageBtn, &QPushButton::clicked, this, &ImageTreeWidget::onRemoveImageBtnClick);
    connect(m_openAllDirCheckBox, &QCheckBox::stateChanged, this, &ImageTreeWidget::onOpenAllDirCheckBox);
    connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ImageTreeWidget::selectionChanged);
    // currentChanged is connected through connectCurrentChanged so that onRemoveImageBtnClick can
    // drop the same connection and make it again.
    connectCurrentChanged(true);
    connect(m_searchLineEdit, &QLineEdit::textEdited, this, &ImageTreeWidget::textEditedSlot);
    connect(m_treeView, &QTreeView::customContextMenuRequested, this, &ImageTreeWidget::showContextMenu);
    m_contextMenu = new QMenu(this);

    // Mode 0 is the project tree, with the add buttons, the marked count and, for classification,
    // batch annotation. Other modes show results and keep only delete.
    if (m_treeMode == 0) {
        m_addDirBtn->show();
        m_markedCountLabel->show();
        m_addImageBtn->show();
        if (isClassification()) {
            m_batchAnnotationAction = new QAction(translateText(QStringLiteral("#IDS_Batch_Annotation")), this);
            m_contextMenu->addAction(m_batchAnnotationAction);
            connect(m_batchAnnotationAction, &QAction::triggered, this, &ImageTreeWidget::onBatchAnnotation);
        }
        // For an existing project the rows are rebuilt from the records already in
        // TrainingImageList. A new project starts with an empty tree.
        if (!TrainingContext::instance()->isNewProject())
            loadImageList();
    } else {
        m_addDirBtn->hide();
        m_markedCountLabel->hide();
        m_addImageBtn->hide();
    }
    // Delete is offered in every mode and runs the same removal as the delete button.
    m_deleteImageAction = new QAction(translateText(QStringLiteral("#IDS_Delete_Image")), this);
    m_contextMenu->addAction(m_deleteImageAction);
    connect(m_deleteImageAction, &QAction::triggered, this, &ImageTreeWidget::onRemoveImageBtnClick);
}

void ImageTreeWidget::buildForm()
{
    setObjectName(QStringLiteral("ImageTreeWidget"));
    resize(347, 748);
    setAutoFillBackground(false);
    setWindowTitle(QStringLiteral("Form"));
    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setContentsMargins(0, 10, 0, 10);
    auto *buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(5);
    // The default top and bottom margins are kept, and only the left and right margins are set.
    const QMargins margins = buttons->contentsMargins();
    buttons->setContentsMargins(3, margins.top(), 0, margins.bottom());
    // Every button gets the same size policy, style and 16x16 icon, and its text goes through
    // translateText.
    auto makeButton = [this](const QString &name, const QString &icon, const QString &text) {
        auto *button = new QPushButton(translateText(text), this);
        button->setObjectName(name);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(GrayButtonStyle);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(16, 16));
        return button;
    };
    m_addDirBtn = makeButton(QStringLiteral("addDirBtn"), QStringLiteral(":/res/training/icon_project_path.png"),
                             QStringLiteral("#ID_ADD_FOLDERS"));
    m_addImageBtn = makeButton(QStringLiteral("addImageBtn"), QStringLiteral(":/res/training/icon_add_image.png"),
                               QStringLiteral("#ID_ADD_FILES"));
    m_removeImageBtn = makeButton(QStringLiteral("removeImageBtn"),
                                  QStringLiteral(":/res/training/icon_del_image.png"),
                                  QStringLiteral("#ID_DELETE_FILES"));
    buttons->addWidget(m_addDirBtn);
    buttons->addWidget(m_addImageBtn);
    buttons->addWidget(m_removeImageBtn);

    auto *searchWidget = new QWidget(this);
    searchWidget->setObjectName(QStringLiteral("searchWidget"));
    auto *searchRow = new QHBoxLayout(searchWidget);
    searchRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    searchRow->setSpacing(0);
    searchRow->setContentsMargins(0, 0, 0, 0);
    auto *searchImageLabel = new QLabel(searchWidget);
    searchImageLabel->setObjectName(QStringLiteral("searchImageLabel"));
    searchImageLabel->setMinimumSize(30, 30);
    searchImageLabel->setPixmap(QPixmap(QStringLiteral(":/res/training/icon_image_search.png")));
    m_searchLineEdit = new QLineEdit(searchWidget);
    m_searchLineEdit->setObjectName(QStringLiteral("searchLineEdit"));
    m_searchLineEdit->setPlaceholderText(translateText(QStringLiteral("#IDS_Search")));
    searchRow->addWidget(searchImageLabel);
    searchRow->addWidget(m_searchLineEdit);

    m_openAllDirCheckBox = new QCheckBox(translateText(QStringLiteral("#IDS_All_Folders")), this);
    m_openAllDirCheckBox->setObjectName(QStringLiteral("openAllDirCheckBox"));
    m_openAllDirCheckBox->hide();

    m_treeView = new QTreeView(this);
    m_treeView->setObjectName(QStringLiteral("imageTreeView"));
    m_treeView->setHeaderHidden(true);
    m_treeView->header()->setStretchLastSection(false);
    m_treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeView->setStyleSheet(QStringLiteral(
        "QTreeView {background-color: rgb(240, 240, 240);} QTreeView::item {background-color: rgb(240, 240, 240);}"
        " QTreeView::branch {background-color: rgb(240, 240, 240);}"
        " QTreeView::item:selected {background-color: #0c3484;color: white;}"));

    m_markedCountLabel = new QLabel(this);
    m_markedCountLabel->setObjectName(QStringLiteral("markedCountLabel"));
    m_markedCountLabel->setMinimumSize(0, 20);
    // 16777215 is QWIDGETSIZE_MAX, so only the height is pinned, at 20.
    m_markedCountLabel->setMaximumSize(16777215, 20);
    // Shows 0 / 0 until updateMarkedCount writes the real counts.
    m_markedCountLabel->setText(translateText(QStringLiteral("#IDS_Marked")) + QStringLiteral(": 0 / 0"));

    vertical->addLayout(buttons);
    vertical->addWidget(searchWidget);
    vertical->addWidget(m_openAllDirCheckBox);
    vertical->addWidget(m_treeView);
    vertical->addWidget(m_markedCountLabel);
}

// Every connect call adds another connection, so on and off must alternate. Two connects in a row
// would deliver each current change to onCurrentChanged twice.
void ImageTreeWidget::connectCurrentChanged(bool on)
{
    if (on)
        connect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &ImageTreeWidget::onCurrentChanged);
    else
        disconnect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   &ImageTreeWidget::onCurrentChanged);
}

bool ImageTreeWidget::isClassification() const
{
    return TrainingContext::instance()->trainType() == QLatin1String("IMAGE_CLASSIFICATION");
}

// Both plain and rotated detection count as detection. A train type that is neither detection nor
// classification gets no label cell content or marked icon from this file.
bool ImageTreeWidget::isDetection() const
{
    const QString type = TrainingContext::instance()->trainType();
    return type == QLatin1String("OBJECT_DETECTION") || type == QLatin1String("ROTATED_OBJ_DETECTION");
}

// These are the only subfolder names addDataEnhanceResult lists below an augmentation root.
QStringList ImageTreeWidget::resultFolderNames()
{
    return {QStringLiteral("translation"), QStringLiteral("rotate"),   QStringLiteral("perspective"),
            QStringLiteral("brightness"),  QStringLiteral("contrast"), QStringLiteral("noise")};
}

// A linear search of the top-level rows by the full path held in each folder's tool tip. The
// display text may differ, since augmentation folders show only their name.
QStandardItem *ImageTreeWidget::folderRow(const QString &path) const
{
    for (int row = 0; row < m_itemModel->rowCount(); ++row) {
        QStandardItem *item = m_itemModel->item(row, 0);
        if (item && item->toolTip() == path)
            return item;
    }
    return nullptr;
}

// The folder item is not inserted here, so a caller can fill it with rows before it joins the
// model.
QStandardItem *ImageTreeWidget::newFolderItem(const QString &text, const QString &path) const
{
    auto *folder = new QStandardItem(text);
    folder->setToolTip(path);
    folder->setWhatsThis(DirItem);
    folder->setEditable(false);
    return folder;
}

QStandardItem *ImageTreeWidget::appendFolderRow(const QString &text, const QString &path)
{
    QStandardItem *folder = newFolderItem(text, path);
    m_itemModel->appendRow(folder);
    return folder;
}

// In project mode each image row gets a label cell in column 1. Other modes have column 0 only,
// and labelCellOf never looks for a cell there.
QStandardItem *ImageTreeWidget::appendImageRow(QStandardItem *folder, const QString &name, const QString &path)
{
    auto *image = new QStandardItem(name);
    image->setToolTip(path);
    image->setWhatsThis(ImageItem);
    image->setEditable(false);
    if (m_treeMode == 0)
        folder->appendRow({image, newLabelCell()});
    else
        folder->appendRow(image);
    return image;
}

// For folder C:/img and name a.png, the record holds a.png, C:/img and C:/img/a.png. The folder is
// used exactly as given, and one '/' is placed between folder and name.
TrainingImageRecord ImageTreeWidget::newRecord(const QString &folder, const QString &name) const
{
    TrainingImageRecord record;
    record.imageFileName = name;
    record.imageFilePath = folder;
    record.imageFilePathName = folder + QLatin1Char('/') + name;
    return record;
}

void ImageTreeWidget::importLabelMe(QStandardItem *imageItem, const TrainingImageRecord &record)
{
    // Nothing more happens unless convert reports success for the image under the record's uuid.
    if (!LabelMeJsonToProjectJson::convert(record.imageFilePathName, record.uuid))
        return;
    // The cell is found through the row's parent. Without a parent it stays null, which
    // setMarkedIcon ignores.
    QStandardItem *cell = imageItem->parent() ? imageItem->parent()->child(imageItem->row(), 1) : nullptr;
    // For detection, the converted shapes and labels are loaded into the stores and the image is
    // marked. For classification, only the label the list now holds for the path is shown.
    if (isDetection()) {
        ROIGraphicsStore::instance()->loadFile(record.uuid);
        ROILabelStore::instance()->loadLabelFile(record.uuid);
        TrainingImageList::instance()->setMarked(record.imageFilePathName, true);
        setMarkedIcon(cell, true);
    } else if (isClassification() && cell) {
        cell->setText(TrainingImageList::instance()->imageLabelOf(record.imageFilePathName));
    }
}

void ImageTreeWidget::loadImageList()
{
    TrainingImageList *images = TrainingImageList::instance();
    // Records are taken in list order. A folder row is created at the first record of its folder,
    // so folders appear in first-seen order even when one folder's records are not adjacent.
    for (int i = 0; i < images->size(); ++i) {
        const TrainingImageRecord record = images->recordAt(i);
        QStandardItem *folder = folderRow(record.imageFilePath);
        if (!folder)
            folder = appendFolderRow(record.imageFilePath, record.imageFilePath);
        QStandardItem *image = appendImageRow(folder, record.imageFileName, record.imageFilePathName);
        // This runs only in project mode, where appendImageRow always adds the label cell, so the
        // cell exists.
        QStandardItem *cell = folder->child(image->row(), 1);
        if (isClassification()) {
            if (!record.imageLabel.isEmpty()) {
                cell->setText(record.imageLabel);
                cell->setToolTip(record.imageLabel);
            }
        } else if (isDetection()) {
            setMarkedIcon(cell, record.bIsMarked);
        }
    }
    // Expansion and the count update happen once, after all rows are in place.
    m_treeView->expandAll();
    updateMarkedCount();
}

void ImageTreeWidget::onAddDirBtnClick()
{
    // The wizard, and the tree with it, may go while the dialog is open (the program quits).
    const std::optional<QStringList> chosenFolders = runModalFor(this, [this] {
        return fileDialogCalls().existingDirectories(this, translateText(QStringLiteral("#ID_ADD_FOLDERS")),
                                                     QDir::homePath());
    });
    // Returning at once on an empty optional keeps this code away from members of a tree that may
    // already be gone.
    if (!chosenFolders)
        return;
    for (const QString &chosen : *chosenFolders) {
        if (chosen.isEmpty())
            continue;
        const QDir dir(chosen);
        const QStringList names = dir.entryList(imageNameFilters(), QDir::Files, QDir::Unsorted);
        // A folder with no matching images shows a toast and returns, so any folders chosen after
        // it are not processed.
        if (names.isEmpty()) {
            showToast(translateText(QStringLiteral("#IDS_NoImage_In_Dir")), 3000, 12, -1, -1);
            return;
        }
        // A folder added again gets only the images its row does not list yet, as single files
        // do: the rows, records and annotations already there stay.
        QStandardItem *folder = folderRow(chosen);
        QSet<QString> listed;
        const bool known = folder != nullptr;
        if (known) {
            // Rows are compared by name, because within one folder row the name identifies the
            // image.
            for (int row = 0; row < folder->rowCount(); ++row)
                listed.insert(folder->child(row, 0)->text());
        } else {
            // A new folder row is filled before it joins the model: one insertion for the view.
            folder = newFolderItem(chosen, chosen);
        }
        for (const QString &name : names) {
            if (listed.contains(name))
                continue;
            const TrainingImageRecord record = newRecord(chosen, name);
            // The record goes into the list before importLabelMe, which marks and labels the image
            // through the list by its path.
            TrainingImageList::instance()->addImage(record);
            QStandardItem *image = appendImageRow(folder, name, record.imageFilePathName);
            importLabelMe(image, record);
        }
        if (!known)
            m_itemModel->appendRow(folder);
        // expand works on view indexes, so the folder's source index is mapped through the filter
        // first.
        m_treeView->expand(m_filterModel->mapFromSource(folder->index()));
    }
    updateMarkedCount();
}

void ImageTreeWidget::onAddImageBtnClick()
{
    const std::optional<QStringList> files = runModalFor(this, [this] {
        return fileDialogCalls().openFiles(this, translateText(QStringLiteral("#IDS_SelectFile")), QString(),
                                           QStringLiteral("Image Files (*.bmp *.jpg *.jpeg *.png)"));
    });
    if (!files)
        return;
    // Each file is filed under its absolute folder path and reuses a folder row with that path. A
    // file whose name the row already lists is skipped.
    for (const QString &file : *files) {
        const QFileInfo info(file);
        const QString folderPath = info.absolutePath();
        const QString name = info.fileName();
        QStandardItem *folder = folderRow(folderPath);
        bool known = false;
        if (folder) {
            for (int row = 0; row < folder->rowCount() && !known; ++row)
                known = folder->child(row, 0)->text() == name;
        }
        if (known)
            continue;
        if (!folder)
            folder = appendFolderRow(folderPath, folderPath);
        const TrainingImageRecord record = newRecord(folderPath, name);
        QStandardItem *image = appendImageRow(folder, name, record.imageFilePathName);
        TrainingImageList::instance()->addImage(record);
        importLabelMe(image, record);
        // Expands the last top-level row the filter shows, which is where a newly appended folder
        // lands.
        const int last = m_filterModel->rowCount() - 1;
        if (last >= 0)
            m_treeView->expand(m_filterModel->index(last, 0));
    }
    updateMarkedCount();
}

// True only for column-0 image rows. Folder rows and label cells return false, and an index
// without an item gives a null item, which also returns false.
bool ImageTreeWidget::isImageIndex(const QModelIndex &sourceIndex) const
{
    const QStandardItem *item = m_itemModel->itemFromIndex(sourceIndex);
    return item && sourceIndex.column() == 0 && item->whatsThis() == ImageItem;
}

QStandardItem *ImageTreeWidget::labelCellOf(const QModelIndex &sourceIndex) const
{
    if (m_treeMode != 0 || !sourceIndex.isValid())
        return nullptr;
    // The label cell is the column-1 sibling in the same row as the image.
    return m_itemModel->itemFromIndex(sourceIndex.sibling(sourceIndex.row(), 1));
}

QString ImageTreeWidget::labelTextOf(const QModelIndex &sourceIndex) const
{
    // A label is passed on only for classification in project mode. Detection and result trees
    // give an empty string.
    if (m_treeMode != 0 || !isClassification())
        return QString();
    const QStandardItem *cell = labelCellOf(sourceIndex);
    return cell ? cell->text() : QString();
}

void ImageTreeWidget::selectionChanged(QItemSelection selected, QItemSelection deselected)
{
    // While m_removingRows is set, every change is ignored. The removal clears the list's
    // selection itself afterwards.
    if (m_removingRows)
        return;
    TrainingImageList *images = TrainingImageList::instance();
    QStringList folders;
    // A selected row can yield an index for each of its columns. The whatsThis checks let only
    // folder and image items through, and an index without an item is skipped.
    for (const QModelIndex &proxy : selected.indexes()) {
        const QModelIndex index = m_filterModel->mapToSource(proxy);
        const QStandardItem *item = m_itemModel->itemFromIndex(index);
        if (!item)
            continue;
        if (item->whatsThis() == DirItem) {
            folders.append(item->toolTip());
        } else if (item->whatsThis() == ImageItem) {
            if (m_treeMode == 0) {
                images->select(item->toolTip());
            } else {
                for (const TrainingImageRecord &record : qAsConst(m_resultRecords)) {
                    if (record.imageFilePathName == item->toolTip())
                        m_selectedResults.append(record);
                }
            }
        }
    }
    for (const QModelIndex &proxy : deselected.indexes()) {
        const QModelIndex index = m_filterModel->mapToSource(proxy);
        const QStandardItem *item = m_itemModel->itemFromIndex(index);
        if (!item || item->whatsThis() != ImageItem)
            continue;
        if (m_treeMode == 0) {
            images->deselect(item->toolTip());
        } else {
            for (int i = 0; i < m_selectedResults.size(); ++i) {
                if (m_selectedResults.at(i).imageFilePathName == item->toolTip()) {
                    m_selectedResults.removeAt(i);
                    break;
                }
            }
        }
    }
    // In project mode the list keeps its own flags in step. In results mode each record's
    // isSelected is recomputed from m_selectedResults.
    if (m_treeMode == 0) {
        images->syncSelectionFlags();
    } else {
        QSet<QString> chosen;
        for (const TrainingImageRecord &record : qAsConst(m_selectedResults))
            chosen.insert(record.imageFilePathName);
        for (TrainingImageRecord &record : m_resultRecords)
            record.isSelected = chosen.contains(record.imageFilePathName);
    }
    // A selected folder row selects all of its images, but only when none of them is selected yet.
    // For example, a folder of 3 images with 1 already selected keeps just that one.
    for (const QString &folder : qAsConst(folders)) {
        if (m_treeMode == 0) {
            if (images->selectedCountInFolder(folder) == 0)
                images->setFolderSelected(folder, true);
        } else {
            int count = 0;
            for (const TrainingImageRecord &record : qAsConst(m_resultRecords))
                count += (record.imageFilePath == folder && record.isSelected) ? 1 : 0;
            if (count == 0) {
                for (TrainingImageRecord &record : m_resultRecords) {
                    if (record.imageFilePath == folder)
                        record.isSelected = true;
                }
            }
        }
    }
}

void ImageTreeWidget::onCurrentChanged(QModelIndex current, QModelIndex)
{
    // Clicks, arrow keys and moveTo all reach the page through here.
    onImageTreeWidgetClicked(current);
}

void ImageTreeWidget::onImageTreeWidgetClicked(QModelIndex index)
{
    const QModelIndex source = m_filterModel->mapToSource(index);
    // Folder rows and label cells return without touching the current image.
    if (!isImageIndex(source))
        return;
    // The proxy index is kept because next and previous steps walk the proxy, meaning only the
    // rows the filter shows.
    m_currentImageIndex = index;
    const QString path = m_itemModel->itemFromIndex(source)->toolTip();
    const QString label = labelTextOf(source);
    if (QFileInfo::exists(path)) {
        m_hasCurrentImage = true;
        emit selectImageFile(path, label);
        return;
    }
    // A missing file may be on a drive that is away for now: its annotations stay, and the
    // remove command still drops it on purpose.
    showToast(translateText(QStringLiteral("#IDS_Image_Is_Not_Exist")), 3000, 12, -1, -1);
    // With the flag cleared, nextImage and prevImage do nothing until another existing image
    // becomes current. An empty path and label are emitted in place of the missing file.
    m_hasCurrentImage = false;
    emit selectImageFile(QString(), QString());
}

void ImageTreeWidget::moveTo(const QModelIndex &target, bool next)
{
    // Next replaces the selection with the target. Previous toggles the target's selection and
    // leaves other selected rows as they are.
    m_treeView->selectionModel()->setCurrentIndex(
        target, next ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::ToggleCurrent);
    onImageTreeWidgetClicked(target);
}

void ImageTreeWidget::nextImage()
{
    // Stepping needs a current image row that exists on disk. Otherwise the call does nothing.
    if (!m_hasCurrentImage || !m_currentImageIndex.isValid()
        || !isImageIndex(m_filterModel->mapToSource(m_currentImageIndex)))
        return;
    const QModelIndex current = m_currentImageIndex;
    const QModelIndex parent = current.parent();
    // The step stays inside the folder while there is a row after this one. For example, row 3 of
    // a 5-row folder moves to row 4, and row 4 moves on to the next folder.
    if (current.row() + 1 < m_filterModel->rowCount(parent)) {
        moveTo(m_filterModel->index(current.row() + 1, 0, parent), true);
        return;
    }
    // parent.row() is the current folder's top-level row, so the search starts at the folder after
    // it and passes over folders the filter has emptied. At the last image nothing happens.
    for (int folder = parent.row() + 1; folder < m_filterModel->rowCount(); ++folder) {
        const QModelIndex folderIndex = m_filterModel->index(folder, 0);
        if (m_filterModel->rowCount(folderIndex) > 0) {
            moveTo(m_filterModel->index(0, 0, folderIndex), true);
            return;
        }
    }
}

void ImageTreeWidget::prevImage()
{
    if (!m_hasCurrentImage || !m_currentImageIndex.isValid()
        || !isImageIndex(m_filterModel->mapToSource(m_currentImageIndex)))
        return;
    const QModelIndex current = m_currentImageIndex;
    const QModelIndex parent = current.parent();
    // The mirror of nextImage: it moves to the row before, else to the last shown image of the
    // nearest earlier folder that shows any rows.
    if (current.row() > 0) {
        moveTo(m_filterModel->index(current.row() - 1, 0, parent), false);
        return;
    }
    for (int folder = parent.row() - 1; folder >= 0; --folder) {
        const QModelIndex folderIndex = m_filterModel->index(folder, 0);
        const int count = m_filterModel->rowCount(folderIndex);
        if (count > 0) {
            moveTo(m_filterModel->index(count - 1, 0, folderIndex), false);
            return;
        }
    }
}

void ImageTreeWidget::textEditedSlot(QString text)
{
    m_filterModel->setFilterKeyColumn(0);
    m_filterModel->setFilterRegularExpression(text);
    // The last shown annotated image becomes current. It is looked for among the annotated
    // images' rows only (their folder rows carry the records' folder): walking every shown row
    // through the filter per keystroke made typing in a large project slow.
    TrainingImageList *images = TrainingImageList::instance();
    QSet<QString> candidates;
    QSet<QString> candidateFolders;
    // Candidates are the annotated records whose file name contains the text as a plain,
    // case-sensitive substring.
    for (const TrainingImageRecord &record : images->checkedImages()) {
        if (record.imageFileName.contains(text)) {
            candidates.insert(record.imageFilePathName);
            candidateFolders.insert(record.imageFilePath);
        }
    }
    QModelIndex chosenSource;
    // Folders and rows are walked from the bottom, so the first hit is the last match in tree
    // order. With matches in folders 0 and 2, the bottom one in folder 2 is chosen.
    for (int folder = m_itemModel->rowCount() - 1; folder >= 0 && !chosenSource.isValid(); --folder) {
        const QStandardItem *folderItem = m_itemModel->item(folder, 0);
        if (!candidateFolders.contains(folderItem->toolTip()))
            continue;
        for (int row = folderItem->rowCount() - 1; row >= 0; --row) {
            const QStandardItem *image = folderItem->child(row, 0);
            // The path ties the row to an annotated record, and the shown name ties it to the
            // typed text.
            if (candidates.contains(image->toolTip()) && image->text().contains(text)) {
                chosenSource = image->index();
                break;
            }
        }
    }
    QString chosen;
    QString label;
    if (chosenSource.isValid()) {
        // The proxy index is stored for stepping. The flag is cleared only when nothing matched.
        m_currentImageIndex = m_filterModel->mapFromSource(chosenSource);
        chosen = m_itemModel->itemFromIndex(chosenSource)->toolTip();
        label = labelTextOf(chosenSource);
    } else {
        m_hasCurrentImage = false;
    }
    // Emitted on every keystroke, with an empty path and label when no annotated image matches.
    emit selectImageFile(chosen, label);
}

void ImageTreeWidget::showContextMenu(QPoint pos)
{
    m_contextMenu->popup(m_treeView->viewport()->mapToGlobal(pos));
}

void ImageTreeWidget::onBatchAnnotation()
{
    // On the heap: the tree's child, it goes along when the tree goes while it is open.
    auto *dialog = new ZDBatchLabelDlg(this);
    // An empty optional means the tree went while the dialog was open and took the dialog with it
    // as its child, so neither is touched.
    const std::optional<int> answer = execModalFor(this, dialog);
    if (!answer)
        return;
    // The text is read before the dialog is deleted, and the answer is checked after, so a
    // rejected dialog is freed too.
    const QString label = dialog->text();
    delete dialog;
    if (*answer != QDialog::Accepted)
        return;
    TrainingImageList *images = TrainingImageList::instance();
    QStringList paths;
    const QModelIndexList selected = m_treeView->selectionModel()->selectedIndexes();
    // Collects the path, writes the label into the row's cell when it has one, and emits
    // changeImageLabel once for each image.
    auto labelRow = [&](const QModelIndex &source) {
        paths.append(m_itemModel->itemFromIndex(source)->toolTip());
        if (QStandardItem *cell = labelCellOf(source)) {
            cell->setText(label);
            cell->setToolTip(label);
        }
        emit changeImageLabel(label);
    };
    // Exactly two selected indexes in one top-level row are read as a single folder row selected
    // across both of its columns.
    const bool oneFolder = selected.size() == 2 && selected.at(0).row() == selected.at(1).row()
                           && selected.at(0).parent() == selected.at(1).parent() && !selected.at(0).parent().isValid();
    if (oneFolder) {
        images->clearSelection();
        // The folder's column-0 index is used whichever of the two columns came first.
        const QModelIndex folder = selected.at(0).sibling(selected.at(0).row(), 0);
        // Only the images the filter currently shows under the folder are labelled and selected.
        for (int row = 0; row < m_filterModel->rowCount(folder); ++row) {
            const QModelIndex source = m_filterModel->mapToSource(m_filterModel->index(row, 0, folder));
            images->select(m_itemModel->itemFromIndex(source)->toolTip());
            labelRow(source);
        }
        images->syncSelectionFlags();
    } else {
        for (const QModelIndex &proxy : selected) {
            const QModelIndex source = m_filterModel->mapToSource(proxy);
            if (isImageIndex(source))
                labelRow(source);
        }
        // The label goes to the rows shown selected, not to images a folder once flagged.
        images->clearSelection();
        for (const QString &path : qAsConst(paths))
            images->select(path);
        images->syncSelectionFlags();
    }
    // The list gives the label to its current selection, which both branches have just set to
    // exactly the labelled images.
    images->applyLabelToSelection(label);
    emit saveSettingImageLabel(paths);
    updateMarkedCount();
}

void ImageTreeWidget::onRemoveImageBtnClick()
{
    TrainingImageList *images = TrainingImageList::instance();
    QSet<QString> selectedResults;
    // In results mode the selection comes from the isSelected flags that selectionChanged keeps.
    if (m_treeMode != 0) {
        for (const TrainingImageRecord &record : qAsConst(m_resultRecords))
            if (record.isSelected)
                selectedResults.insert(record.imageFilePathName);
    }
    // Per folder row, the rows of its selected images in ascending order.
    QList<QPair<QStandardItem *, QList<int>>> collected;
    for (int folder = 0; folder < m_itemModel->rowCount(); ++folder) {
        QStandardItem *folderItem = m_itemModel->item(folder, 0);
        QList<int> rows;
        for (int row = 0; row < folderItem->rowCount(); ++row) {
            const QString path = folderItem->child(row, 0)->toolTip();
            if (m_treeMode == 0 ? images->isSelected(path) : selectedResults.contains(path))
                rows.append(row);
        }
        if (!rows.isEmpty())
            collected.append({folderItem, rows});
    }
    QList<QString> removed;
    // The view moves its current index off removed rows; that is no choice of the user, and the
    // page must not save an image whose files were just deleted.
    connectCurrentChanged(false);
    // The selection model reports removed selected rows as deselected, one by one; the
    // selection is cleared as a whole below.
    m_removingRows = true;
    // Paths are gathered before any row goes, from the last folder and its last row backwards.
    for (int f = collected.size() - 1; f >= 0; --f) {
        QStandardItem *folderItem = collected.at(f).first;
        const QList<int> &rows = collected.at(f).second;
        for (int i = rows.size() - 1; i >= 0; --i)
            removed.append(folderItem->child(rows.at(i), 0)->toolTip());
    }
    if (m_treeMode == 0) {
        // The stores first, as one batch each: they find their files by the images' records.
        ROILabelStore::instance()->removeImages(removed);
        ROIGraphicsStore::instance()->removeImages(removed);
        for (const QString &path : qAsConst(removed))
            images->removeImage(path);
    }
    QSet<QStandardItem *> emptiedFolders;
    for (int f = collected.size() - 1; f >= 0; --f) {
        QStandardItem *folderItem = collected.at(f).first;
        const QList<int> &rows = collected.at(f).second;
        // Whole runs of rows at once (a folder emptied goes with the empty folders below):
        // row by row, a view with thousands of selected rows is slow.
        if (rows.size() == folderItem->rowCount()) {
            emptiedFolders.insert(folderItem);
            continue;
        }
        // Runs of consecutive rows are removed from the end, so removing one run does not shift
        // the rows still to go. This relies on each folder's rows being ascending. For example,
        // rows 2, 3, 4 and 7 give removeRows(7, 1) and then removeRows(2, 3).
        int end = rows.size() - 1;
        while (end >= 0) {
            int begin = end;
            while (begin > 0 && rows.at(begin - 1) == rows.at(begin) - 1)
                --begin;
            folderItem->removeRows(rows.at(begin), end - begin + 1);
            end = begin - 1;
        }
    }
    // Empty folder rows go too, each run of neighbours at once.
    auto folderGone = [&](int folder) {
        QStandardItem *folderItem = m_itemModel->item(folder, 0);
        return folderItem->rowCount() == 0 || emptiedFolders.contains(folderItem);
    };
    // Walks the top-level rows from the bottom, widening each run of gone folders upwards. Folders
    // that were empty before also go. With folders 1, 2 and 4 gone out of 0..4, this gives
    // removeRows(4, 1) and then removeRows(1, 2).
    for (int end = m_itemModel->rowCount() - 1; end >= 0; --end) {
        if (!folderGone(end))
            continue;
        int begin = end;
        while (begin > 0 && folderGone(begin - 1))
            --begin;
        m_itemModel->removeRows(begin, end - begin + 1);
        end = begin;
    }
    // The flag and the connection come back only after every row is gone. No current image is
    // assumed afterwards, since it may have been among the removed rows.
    m_removingRows = false;
    connectCurrentChanged(true);
    m_hasCurrentImage = false;
    if (m_treeMode == 0) {
        images->clearSelection();
        // removedFiles carries the paths in the order they were gathered, last folder and last row
        // first.
        emit removedFiles(removed);
    } else {
        m_selectedResults.clear();
        const QSet<QString> gone(removed.cbegin(), removed.cend());
        // Records are removed from the back, so the indexes still to visit stay valid.
        for (int i = m_resultRecords.size() - 1; i >= 0; --i) {
            if (gone.contains(m_resultRecords.at(i).imageFilePathName))
                m_resultRecords.removeAt(i);
        }
        for (const QString &path : qAsConst(removed)) {
            // Only the results mode deletes image files from disk here.
            QFile::remove(path);
            removeOwnLabelMeFile(path);
        }
    }
    updateMarkedCount();
}

void ImageTreeWidget::showImageLabel(QString filepath, QString label)
{
    if (!m_currentImageIndex.isValid())
        return;
    const QModelIndex source = m_filterModel->mapToSource(m_currentImageIndex);
    const QStandardItem *item = m_itemModel->itemFromIndex(source);
    // A label applies only when filepath is the image at the current index. A label for any other
    // path is dropped.
    if (!item || item->toolTip() != filepath)
        return;
    TrainingImageList::instance()->setImageLabel(filepath, label);
    if (QStandardItem *cell = labelCellOf(source)) {
        cell->setText(label);
        cell->setToolTip(label);
    }
    updateMarkedCount();
    emit saveSettingImageLabel(filepath);
}

void ImageTreeWidget::showMarkIcon(QString filepath, bool isShow)
{
    // The list entry is set by path, and the icon is set on the current row's label cell.
    TrainingImageList::instance()->setMarked(filepath, isShow);
    if (m_currentImageIndex.isValid())
        setMarkedIcon(labelCellOf(m_filterModel->mapToSource(m_currentImageIndex)), isShow);
    updateMarkedCount();
}

void ImageTreeWidget::updateMarkedCount()
{
    // The count label is hidden in results mode, so it is not written there.
    if (m_treeMode != 0)
        return;
    const TrainingImageList *images = TrainingImageList::instance();
    // The text shows annotated images over all images, for example "Marked: 3 / 10".
    m_markedCountLabel->setText(translateText(QStringLiteral("#IDS_Marked")) + QStringLiteral(": ")
                                + QString::number(images->annotatedCount()) + QStringLiteral(" / ")
                                + QString::number(images->size()));
}

void ImageTreeWidget::onOpenAllDirCheckBox(int state)
{
    // The int from stateChanged is cast back to Qt::CheckState and set on every folder row.
    for (int row = 0; row < m_itemModel->rowCount(); ++row)
        m_itemModel->item(row, 0)->setCheckState(Qt::CheckState(state));
}

void ImageTreeWidget::onImageFileTreeModelItemChanged(QStandardItem *item)
{
    // Only checkable or tristate items are handled. A folder copies its state to its images, and
    // an image recomputes its folder's state, so 2 of 5 checked gives PartiallyChecked.
    if (!item || !(item->isCheckable() || item->isAutoTristate() || item->isUserTristate()))
        return;
    {
        // Model signals are blocked while states are set, so these setCheckState calls do not come
        // back into this slot. The view is repainted by hand afterwards for the same reason.
        const QSignalBlocker block(m_itemModel);
        if (item->whatsThis() == DirItem) {
            for (int row = 0; row < item->rowCount(); ++row)
                item->child(row, 0)->setCheckState(item->checkState());
        } else if (QStandardItem *folder = item->parent()) {
            int checked = 0;
            for (int row = 0; row < folder->rowCount(); ++row)
                checked += folder->child(row, 0)->checkState() == Qt::Checked ? 1 : 0;
            folder->setCheckState(checked == 0                     ? Qt::Unchecked
                                  : checked == folder->rowCount() ? Qt::Checked
                                                                  : Qt::PartiallyChecked);
        }
    }
    m_treeView->viewport()->update();
}

void ImageTreeWidget::addDataEnhanceResult(QString root)
{
    // The old rows and both result lists are cleared, so the tree shows only this root's results.
    m_itemModel->removeRows(0, m_itemModel->rowCount());
    m_itemModel->setColumnCount(2);
    m_resultRecords.clear();
    m_selectedResults.clear();
    const QDir rootDir(root);
    // Only the folders the augmentation writes: any other folder below a freely chosen root
    // (the user's documents) is not ours to list or delete from.
    const QStringList allowed = resultFolderNames();
    const QStringList subFolders = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : subFolders) {
        if (!allowed.contains(name))
            continue;
        const QString full = root + name;
        qDebug() << "augmentation results:" << full;
        // The row shows just the folder name, while the full path goes into its tool tip, which
        // selection and removal compare against.
        QStandardItem *folder = appendFolderRow(name, full);
        const QStringList files = QDir(full).entryList(imageNameFilters(), QDir::Files, QDir::Unsorted);
        for (const QString &file : files) {
            // Result records are kept only in m_resultRecords and never enter TrainingImageList.
            TrainingImageRecord record = newRecord(full, file);
            m_resultRecords.append(record);
            appendImageRow(folder, file, record.imageFilePathName);
        }
    }
    m_treeView->expandAll();
}

void ImageTreeWidget::writeAugmentedImageList()
{
    // Nothing is written when there are no results or no path is configured.
    if (m_resultRecords.isEmpty())
        return;
    const QString path = TrainingContext::instance()->augmentedImageListPath();
    if (path.isEmpty())
        return;
    // The target folder is created first, so the write does not fail on a missing directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonArray list;
    for (const TrainingImageRecord &record : qAsConst(m_resultRecords))
        list.append(TrainingImageList::recordToJson(record));
    // Written as the augmentation dialog closes: a failure is told where it outlives the dialog.
    trainingfile::writeHeldJson(path, QJsonDocument(list));
}
