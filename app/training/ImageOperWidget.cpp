/*
 * Builds the annotation page: a toolbar of shape and undo tools, the image canvas, and a tab below
 * them. The tab holds either the class-label box (classification) or a scrolling list of
 * region-label rows. For region pages, m_labelHistory keeps a list of label lists, and
 * m_labelHistoryIndex points at the one shown. Canvas signals add, remove, clear, undo and redo
 * entries, while row signals rename, delete and focus regions and pass those changes back to the
 * canvas. Rows are rebuilt or renumbered from the current list after each change. Switching or
 * closing an image first saves the previous image's regions, label history and LabelMe file.
 */
#include "training/ImageOperWidget.h"

#include "annotation/ROIGraphicsStore.h"
#include "annotation/ZDImageViewWidget.h"
#include "base/ZDI18nUtil.h"
#include "training/ImageLabelWidgets.h"
#include "training/LabelMeFile.h"
#include "training/project/LabelColors.h"
#include "training/project/TrainingContext.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMutexLocker>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpacerItem>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {
// The training type is compared with this. Every other type gets the region-label list.
const QString PageClassification = QStringLiteral("IMAGE_CLASSIFICATION");
const QString ButtonFolder = QStringLiteral(":/res/training/toolbutton/");

// Example: "icon_toolbutton_rect" selected gives
// ":/res/training/toolbutton/icon_toolbutton_rect_hover.png" on dark blue. Unselected, it gives
// ".../icon_toolbutton_rect.png" on a transparent background.
QString shapeButtonStyle(const QString &picture, bool selected)
{
    QString style = QStringLiteral("border: none; border-radius: 5px;background-repeat: no-repeat;"
                                   "background-position: center;");
    if (selected)
        style += QStringLiteral("background-color: rgb(12, 52, 132) !important;background-image: url(%1);")
                     .arg(ButtonFolder + picture + QStringLiteral("_hover.png"));
    else
        style += QStringLiteral("background-color: transparent;background-image: url(%1);")
                     .arg(ButtonFolder + picture + QStringLiteral(".png"));
    return style;
}

QToolButton *makeToolButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(25, 25);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // WA_StyledBackground lets the stylesheets set later paint the button pictures. Auto-fill
    // stays off, so only the stylesheet paints the background.
    button->setAttribute(Qt::WA_StyledBackground);
    button->setAutoFillBackground(false);
    return button;
}

} // namespace

ImageOperWidget::ImageOperWidget(QWidget *parent)
    : QWidget(parent)
{
    // buildForm must run first, because every button, m_separator and m_tabWidget used below are
    // created there.
    buildForm();
    setStyleSheet(QStringLiteral("background-color: rgb(240, 240, 240);"));
    m_canvas = new ZDImageViewWidget(this);
    // The task type is read once. The layout chosen here does not follow later changes to it.
    m_taskType = TrainingContext::instance()->trainType();

    m_labelPane = new QScrollArea(this);
    m_labelPane->setWidgetResizable(true);
    m_labelContainer = new QWidget(this);
    m_labelContainer->setStyleSheet(QStringLiteral("QWidget { background-color: white; }"));
    if (m_taskType == PageClassification) {
        // Classification pages draw no regions, so all shape, undo, redo and clean tools are
        // hidden. Only the original-size button stays.
        for (QToolButton *button : {m_line, m_rect, m_circle, m_ring, m_polygon, m_arc, m_forward, m_backward,
                                    m_clean, m_mouse})
            button->hide();
        m_separator->hide();
        m_canvas->setTaskType(m_taskType);
        m_labelPane->setWidget(m_labelContainer);
        m_tabWidget->addTab(m_labelPane, translateText(QStringLiteral("#IDS_Operation")));
        auto *grid = new QGridLayout(m_labelContainer);
        m_imageLabels = new ImageLabels(m_labelContainer);
        grid->addWidget(m_imageLabels);
        // The class-label box stays hidden until showImage receives an image.
        m_imageLabels->hide();
    } else {
        // Region pages keep the mouse, line, rectangle and polygon tools.
        m_circle->hide();
        m_ring->hide();
        m_arc->hide();
        selectShapeButton(m_mouse);
        m_canvas->setTaskType(m_taskType);
        m_rowLayout = new QVBoxLayout(m_labelContainer);
        m_rowLayout->setAlignment(Qt::AlignTop);
        m_labelPane->setWidget(m_labelContainer);
        m_tabWidget->addTab(m_labelPane, translateText(QStringLiteral("#IDS_Operation")));
        // The history starts as one empty list at index 0, so undoing the first added region goes
        // back to no rows.
        m_labelHistory = ROILabelHistory{ROILabelList()};
        m_labelHistoryIndex = 0;
    }
    m_labelVocabulary = ROILabelStore::instance()->readVocabulary();

    // The layout is found by the object name set in buildForm. If that name changes, findChild
    // returns null here.
    findChild<QVBoxLayout *>(QStringLiteral("imageLayout"))->addWidget(m_canvas);
    m_canvas->clearImage();
    // With WidgetWithChildrenShortcut, both shortcuts fire only while the focus is inside the
    // label pane: Ctrl+A goes to the previous image, Ctrl+D to the next. Elsewhere these keys are
    // left alone.
    auto *prev = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), m_labelPane);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    auto *next = new QShortcut(QKeySequence(QStringLiteral("Ctrl+D")), m_labelPane);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    const QList<QPair<QToolButton *, QString>> actions{{m_backward, QStringLiteral("icon_toolbutton_backward")},
                                                       {m_forward, QStringLiteral("icon_toolbutton_forward")},
                                                       {m_clean, QStringLiteral("icon_toolbutton_clean")},
                                                       {m_oriSize, QStringLiteral("icon_toolbutton_1_1")}};
    for (const auto &action : actions) {
        // The hover and pressed states share the _hover picture.
        const QString hover = ButtonFolder + action.second + QStringLiteral("_hover.png");
        action.first->setStyleSheet(
            trainingToolButtonStyle(ButtonFolder + action.second + QStringLiteral(".png"), hover, hover));
    }

    connect(m_mouse, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonMouseClicked);
    connect(m_line, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonLineClicked);
    connect(m_rect, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonRectClicked);
    connect(m_circle, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonCircleClicked);
    connect(m_ring, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonRingClicked);
    connect(m_polygon, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonPolygonClicked);
    connect(m_arc, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonArcClicked);
    connect(m_forward, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonForwardClicked);
    connect(m_backward, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonBackwardClicked);
    connect(m_clean, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonCleanClicked);
    connect(m_oriSize, &QToolButton::clicked, this, &ImageOperWidget::onToolButtonOriSizeCliecked);
    // Undo, redo and clean reach the canvas only through these signals. The canvas answers with
    // the label signals connected below, and those move the history.
    connect(this, &ImageOperWidget::forwardOper, m_canvas, &ZDImageViewWidget::forwardOper);
    connect(this, &ImageOperWidget::backwardOper, m_canvas, &ZDImageViewWidget::backwardOper);
    connect(this, &ImageOperWidget::cleanAllROI, m_canvas, &ZDImageViewWidget::cleanAllROI);
    connect(this, &ImageOperWidget::setROIGraphicsText, m_canvas, &ZDImageViewWidget::setROIGraphicsText);
    connect(m_canvas, &ZDImageViewWidget::showMarkIconSignal, this, &ImageOperWidget::showMarkIcon);
    connect(m_canvas, &ZDImageViewWidget::addImageROILabel, this, &ImageOperWidget::addImageROILabelSlot);
    connect(m_canvas, &ZDImageViewWidget::addImageROILabels, this, &ImageOperWidget::addImageROILabelsSlot);
    connect(m_canvas, &ZDImageViewWidget::removeImageROILabel, this, &ImageOperWidget::removeImageROILabelSlot);
    connect(m_canvas, &ZDImageViewWidget::removeImageROILabels, this, &ImageOperWidget::removeImageROILabelsSlot);
    connect(m_canvas, &ZDImageViewWidget::forwardROILabel, this, &ImageOperWidget::forwardROILabelSlot);
    connect(m_canvas, &ZDImageViewWidget::backwardROILabel, this, &ImageOperWidget::backwardROILabelSlot);
    connect(m_canvas, &ZDImageViewWidget::cleanAllROILabel, this, &ImageOperWidget::cleanAllROILabelSlot);
    connect(m_canvas, &ZDImageViewWidget::scrollToROILabel, this, &ImageOperWidget::scrollToROILabelSlot);
    connect(m_canvas, &ZDImageViewWidget::scrollToROILabels, this, &ImageOperWidget::scrollToROILabelsSlot);
    connect(m_canvas, &ZDImageViewWidget::prevImage, this, &ImageOperWidget::prevImage);
    connect(m_canvas, &ZDImageViewWidget::nextImage, this, &ImageOperWidget::nextImage);
    connect(prev, &QShortcut::activated, this, &ImageOperWidget::prevImage);
    connect(next, &QShortcut::activated, this, &ImageOperWidget::nextImage);
    // m_imageLabels exists only on classification pages.
    if (m_imageLabels)
        connect(m_imageLabels, &ImageLabels::setImageLabel, this, &ImageOperWidget::onSetImageLabelSlot);
}

void ImageOperWidget::buildForm()
{
    setObjectName(QStringLiteral("ImageOperWidget"));
    resize(963, 701);
    setWindowTitle(QStringLiteral("Form"));
    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    auto *bar = new QHBoxLayout();
    bar->setObjectName(QStringLiteral("horizontalLayout"));
    bar->setSpacing(6);
    m_mouse = makeToolButton(this, QStringLiteral("toolButtonMouse"));
    m_line = makeToolButton(this, QStringLiteral("toolButtonLine"));
    m_rect = makeToolButton(this, QStringLiteral("toolButtonRect"));
    m_circle = makeToolButton(this, QStringLiteral("toolButtonCircle"));
    m_ring = makeToolButton(this, QStringLiteral("toolButtonRing"));
    m_polygon = makeToolButton(this, QStringLiteral("toolButtonPolygon"));
    m_arc = makeToolButton(this, QStringLiteral("toolButtonArc"));
    // This order must match the picture list in selectShapeButton, which pairs buttons and
    // pictures by index.
    m_shapeButtons = {m_mouse, m_line, m_rect, m_circle, m_ring, m_polygon, m_arc};
    for (QToolButton *button : m_shapeButtons)
        bar->addWidget(button);
    m_separator = new QFrame(this);
    m_separator->setObjectName(QStringLiteral("line"));
    m_separator->setFrameShape(QFrame::VLine);
    m_separator->setFrameShadow(QFrame::Sunken);
    bar->addWidget(m_separator);
    m_backward = makeToolButton(this, QStringLiteral("toolButtonBackward"));
    m_forward = makeToolButton(this, QStringLiteral("toolButtonForward"));
    m_clean = makeToolButton(this, QStringLiteral("toolButtonClean"));
    bar->addWidget(m_backward);
    bar->addWidget(m_forward);
    bar->addWidget(m_clean);
    bar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_oriSize = makeToolButton(this, QStringLiteral("toolButtonOriSize"));
    bar->addWidget(m_oriSize);
    auto *imageLayout = new QVBoxLayout();
    imageLayout->setObjectName(QStringLiteral("imageLayout"));
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setMaximumSize(16777215, 16777215);
    vertical->addLayout(bar);
    // Stretch factors of 7 and 3 give the image about 70% of the spare height and the tab about
    // 30%.
    vertical->addLayout(imageLayout, 7);
    vertical->addWidget(m_tabWidget, 3);
}

QToolButton *ImageOperWidget::toolButton(const QString &name) const
{
    // Returns null when no QToolButton child has that object name.
    return findChild<QToolButton *>(name);
}

bool ImageOperWidget::isDetection() const
{
    // Only these two types load and save regions and label history in showImage and
    // saveSettingSlot. Other region types still get rows.
    return m_taskType == QLatin1String("OBJECT_DETECTION") || m_taskType == QLatin1String("ROTATED_OBJ_DETECTION");
}

void ImageOperWidget::selectShapeButton(QToolButton *selected)
{
    static const QStringList pictures{QStringLiteral("icon_toolbutton_mouse"), QStringLiteral("icon_toolbutton_line"),
                                      QStringLiteral("icon_toolbutton_rect"),  QStringLiteral("icon_toolbutton_circle"),
                                      QStringLiteral("icon_toolbutton_ring"),  QStringLiteral("icon_toolbutton_polygon"),
                                      QStringLiteral("icon_toolbutton_arc")};
    // Each button gets the picture at its own index. The selected button shows its hover picture
    // on blue, and all the others show their plain picture.
    for (int i = 0; i < m_shapeButtons.size(); ++i)
        m_shapeButtons.at(i)->setStyleSheet(shapeButtonStyle(pictures.at(i), m_shapeButtons.at(i) == selected));
}

void ImageOperWidget::chooseShape(QToolButton *button, const QString &shape)
{
    // Without an image nothing changes, not even the button look.
    if (m_currentImage.isEmpty())
        return;
    selectShapeButton(button);
    // Only roiShape differs between the tools; the mouse tool passes "#".
    const QVariantMap params{{QStringLiteral("changedId"), QStringLiteral("vxROI")},
                             {QStringLiteral("inheritVisible"), false},
                             {QStringLiteral("maxCount"), 0},
                             {QStringLiteral("roiMutex"), true},
                             {QStringLiteral("roiType"), QStringLiteral("ROI")},
                             {QStringLiteral("roiShape"), shape},
                             {QStringLiteral("roiText"), QString()}};
    m_canvas->setROIParams(params);
}

void ImageOperWidget::onToolButtonMouseClicked() { chooseShape(m_mouse, QStringLiteral("#")); }
void ImageOperWidget::onToolButtonLineClicked() { chooseShape(m_line, QStringLiteral("line")); }
void ImageOperWidget::onToolButtonRectClicked() { chooseShape(m_rect, QStringLiteral("rect")); }
void ImageOperWidget::onToolButtonCircleClicked() { chooseShape(m_circle, QStringLiteral("circle")); }
void ImageOperWidget::onToolButtonRingClicked() { chooseShape(m_ring, QStringLiteral("ring")); }
void ImageOperWidget::onToolButtonPolygonClicked() { chooseShape(m_polygon, QStringLiteral("polygon")); }
void ImageOperWidget::onToolButtonArcClicked() { chooseShape(m_arc, QStringLiteral("arc")); }

void ImageOperWidget::onToolButtonForwardClicked()
{
    // Undo, redo and clean are sent only while an image is shown.
    if (!m_currentImage.isEmpty())
        emit forwardOper();
}

void ImageOperWidget::onToolButtonBackwardClicked()
{
    if (!m_currentImage.isEmpty())
        emit backwardOper();
}

void ImageOperWidget::onToolButtonCleanClicked()
{
    if (!m_currentImage.isEmpty())
        emit cleanAllROI();
}

void ImageOperWidget::onToolButtonOriSizeCliecked()
{
    // Loading the image again is how the page returns to original size, followed by the same zoom
    // call that showImage makes.
    m_canvas->loadImage(m_currentImage);
    m_canvas->zoom(0);
}

ROILabelList ImageOperWidget::currentList() const
{
    // An index of -1, left by loadImageLabels when the store has no history, yields an empty list.
    if (m_labelHistoryIndex < 0 || m_labelHistoryIndex >= m_labelHistory.size())
        return ROILabelList();
    return m_labelHistory.at(m_labelHistoryIndex);
}

void ImageOperWidget::pushLabelList(const ROILabelList &list)
{
    // Any redo steps beyond the current index are dropped before appending. Example: 5 lists at
    // index 2 are cut to 3, the new list makes 4, and the index becomes 3.
    while (m_labelHistory.size() > m_labelHistoryIndex + 1)
        m_labelHistory.removeLast();
    m_labelHistory.append(list);
    m_labelHistoryIndex = m_labelHistory.size() - 1;
}

void ImageOperWidget::deleteAllRows()
{
    // Deleting a row widget also takes it out of the layout.
    for (ImageROILabels *row : qAsConst(m_rows))
        delete row;
    m_rows.clear();
}

void ImageOperWidget::rebuildRows(const ROILabelList &list)
{
    deleteAllRows();
    // Classification pages have no row layout, so on them this only clears.
    if (!m_rowLayout)
        return;
    for (const ROILabelEntry &entry : list) {
        auto *row = new ImageROILabels(this);
        row->setIndexText(QString::number(entry.index));
        // The label is set before the item list, and setLabelList puts the shown text back after
        // refilling, so this label survives.
        row->setCurrentLabel(entry.label);
        row->setUuid(entry.uuid);
        row->setLabelList(m_labelVocabulary);
        connect(row, &ImageROILabels::deleteSelf, this, &ImageOperWidget::deleteImageROILabel);
        connect(row, &ImageROILabels::currTextChanged, this, &ImageOperWidget::imageLabelTextChanged);
        connect(row, &ImageROILabels::roiLabelFocusIn, this, &ImageOperWidget::roiLabelFocusIn);
        connect(row, &ImageROILabels::clearLabelList, this, &ImageOperWidget::clearLabelListSlot);
        m_rowLayout->addWidget(row);
        m_rows.append(row);
    }
    // New rows go at the end, so scrolling to the bottom shows the newest one.
    scrollToBottom();
}

void ImageOperWidget::scrollToBottom()
{
    QScrollBar *bar = m_labelPane->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ImageOperWidget::showLabelList()
{
    rebuildRows(currentList());
}

void ImageOperWidget::addImageROILabelSlot(QString uuid)
{
    ROILabelList list = currentList();
    ROILabelEntry entry;
    // The new entry is numbered after the last one and has an empty label until the user names it.
    // Example: 3 entries give it index 4.
    entry.index = list.size() + 1;
    entry.uuid = uuid;
    list.append(entry);
    pushLabelList(list);
    rebuildRows(list);
}

void ImageOperWidget::addImageROILabelsSlot(QStringList roiTextList, QStringList uuidList)
{
    // m_listMutex is held for the whole batch.
    QMutexLocker lock(&m_listMutex);
    qDebug() << "annotation page: adding" << uuidList.size() << "region labels";
    ROILabelList list = currentList();
    const int before = list.size();
    for (int i = 0; i < uuidList.size(); ++i) {
        ROILabelEntry entry;
        // Numbering continues from the old size: 2 entries plus 3 uuids give 3, 4 and 5. value(i)
        // gives an empty label where roiTextList is shorter than uuidList.
        entry.index = before + i + 1;
        entry.uuid = uuidList.at(i);
        entry.label = roiTextList.value(i);
        list.append(entry);
    }
    pushLabelList(list);
    // The whole batch is one history step, so one undo removes all of it.
    rebuildRows(list);
}

bool ImageOperWidget::removeRow(const QString &uuid)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->uuid() == uuid) {
            // Only the first row with that uuid is removed.
            delete m_rows.takeAt(i);
            return true;
        }
    }
    return false;
}

void ImageOperWidget::renumberRows()
{
    // Rows are numbered by position, as renumberEntries numbers the list, so row numbers and entry
    // indexes agree.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setIndexText(QString::number(i + 1));
}

// Removes only the first entry with that uuid. An unknown uuid leaves the list as it is.
static void removeEntry(ROILabelList &list, const QString &uuid)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).uuid == uuid) {
            list.removeAt(i);
            return;
        }
    }
}

static void renumberEntries(ROILabelList &list)
{
    for (int i = 0; i < list.size(); ++i)
        list[i].index = i + 1;
}

void ImageOperWidget::removeImageROILabelSlot(QString uuid)
{
    // No row, no step: a list pushed for nothing would leave the label history one undo ahead
    // of the canvas.
    if (!removeRow(uuid))
        return;
    // The removal becomes a new step, so undo brings the region's row back.
    ROILabelList list = currentList();
    removeEntry(list, uuid);
    renumberEntries(list);
    pushLabelList(list);
    renumberRows();
}

void ImageOperWidget::deleteImageROILabel(QString uuid)
{
    // Reached from a row's delete button. The history is updated before the canvas removes the
    // region. If the canvas then reports removeImageROILabel, the row is already gone, and that
    // slot stops at its guard.
    if (!removeRow(uuid))
        return;
    ROILabelList list = currentList();
    removeEntry(list, uuid);
    renumberEntries(list);
    pushLabelList(list);
    renumberRows();
    m_canvas->removeROI(uuid);
}

void ImageOperWidget::removeImageROILabelsSlot(QStringList uuidList)
{
    // Unknown uuids are skipped without notice, but a step is pushed even when none of them was
    // found.
    ROILabelList list = currentList();
    for (const QString &uuid : uuidList) {
        removeRow(uuid);
        removeEntry(list, uuid);
    }
    renumberEntries(list);
    pushLabelList(list);
    renumberRows();
}

void ImageOperWidget::cleanAllROILabelSlot()
{
    deleteAllRows();
    // Clearing is pushed as an empty list, so the cleared rows can be brought back by undo.
    pushLabelList(ROILabelList());
}

void ImageOperWidget::backwardROILabelSlot()
{
    // Undo stops at index 0.
    if (m_labelHistoryIndex > 0) {
        --m_labelHistoryIndex;
        showLabelList();
    }
}

void ImageOperWidget::forwardROILabelSlot()
{
    // Redo stops at the newest list.
    if (m_labelHistoryIndex < m_labelHistory.size() - 1) {
        ++m_labelHistoryIndex;
        showLabelList();
    }
}

void ImageOperWidget::imageLabelTextChanged(QString uuid, QString text)
{
    // A rename is written into every list of the history, so undo and redo keep the new name.
    // Renaming is not a step of its own.
    for (ROILabelList &list : m_labelHistory) {
        for (ROILabelEntry &entry : list) {
            if (entry.uuid == uuid)
                entry.label = text;
        }
    }
    // The check is case-sensitive: "Cat" is added even when "cat" is already known. A new word is
    // written to the store at once and given to every row.
    if (!m_labelVocabulary.contains(text, Qt::CaseSensitive)) {
        m_labelVocabulary.append(text);
        ROILabelStore::instance()->writeVocabulary(m_labelVocabulary);
        for (ImageROILabels *row : qAsConst(m_rows))
            row->setLabelList(m_labelVocabulary);
    }
    emit setROIGraphicsText(uuid, text);
}

void ImageOperWidget::roiLabelFocusIn(ImageROILabels *label)
{
    const QString uuid = label->uuid();
    // Only the focused row stays highlighted, and the canvas selects the matching region.
    for (ImageROILabels *row : qAsConst(m_rows))
        row->setHighlighted(row->uuid() == uuid);
    m_canvas->selectROI(uuid);
}

void ImageOperWidget::scrollToROILabelSlot(QString uuid)
{
    qDebug() << "annotation page: region selected" << uuid;
    for (ImageROILabels *row : qAsConst(m_rows)) {
        if (row->uuid() == uuid) {
            // Scrolls until the row's top-left corner, with 50-pixel margins, is visible. Every
            // other row loses its highlight.
            m_labelPane->ensureVisible(row->x(), row->y(), 50, 50);
            row->setHighlighted(true);
        } else {
            row->setHighlighted(false);
        }
    }
}

void ImageOperWidget::scrollToROILabelsSlot(QStringList uuidList)
{
    // Unlike the single-uuid slot, rows not in uuidList keep whatever highlight they had.
    for (const QString &uuid : uuidList) {
        for (ImageROILabels *row : qAsConst(m_rows)) {
            if (row->uuid() == uuid) {
                m_labelPane->ensureVisible(row->x(), row->y(), 50, 50);
                row->setHighlighted(true);
                break;
            }
        }
    }
}

void ImageOperWidget::clearLabelListSlot()
{
    // Each row's items are refilled from the vocabulary. The text each row shows is kept.
    for (ImageROILabels *row : qAsConst(m_rows))
        row->setLabelList(m_labelVocabulary);
}

void ImageOperWidget::onSetImageLabelSlot(QString label)
{
    // The label is paired with the path of the image currently shown.
    emit setImageLabel(m_currentImage, label);
}

void ImageOperWidget::changeImageLabel(QString label)
{
    // Region pages have no class-label box, so the call does nothing there.
    if (m_imageLabels)
        m_imageLabels->setLabel(label);
}

void ImageOperWidget::loadImageLabels(const QString &imagePath)
{
    m_labelHistory.clear();
    // The index is set to -1 before asking the store, so an index still at -1 afterwards means
    // there is no saved history.
    m_labelHistoryIndex = -1;
    ROILabelStore::instance()->history(imagePath, m_labelHistoryIndex, m_labelHistory);
    // The saved history is used only if the store gave an index inside the list it returned.
    if (m_labelHistoryIndex != -1 && m_labelHistoryIndex < m_labelHistory.size()) {
        showLabelList();
        return;
    }
    // Otherwise the page starts a fresh history, the same start the constructor makes.
    m_labelHistory = ROILabelHistory{ROILabelList()};
    m_labelHistoryIndex = 0;
    deleteAllRows();
}

void ImageOperWidget::showImage(QString file, QString label)
{
    // Asking again for the shown file neither reloads nor saves.
    if (file == m_currentImage)
        return;
    if (!file.isEmpty()) {
        // The outgoing image is saved before m_currentImage changes. saveAnnotations writes the
        // in-memory history only for the file equal to m_currentImage, so this order keeps each
        // history with its own image.
        saveSettingSlot(m_currentImage);
        m_currentImage = file;
        m_canvas->loadImage(file);
        m_canvas->zoom(0);
        if (m_taskType == PageClassification) {
            if (m_imageLabels) {
                m_imageLabels->showLabel(label);
                m_imageLabels->show();
            }
        } else if (isDetection()) {
            // Regions are loaded onto the canvas before their label history is loaded.
            m_canvas->loadROIs();
            loadImageLabels(m_currentImage);
        }
        return;
    }
    // An empty file closes the image: the old one is saved, the canvas is emptied, and the class
    // box is hidden.
    saveSettingSlot(m_currentImage);
    m_canvas->saveROIs();
    m_currentImage.clear();
    m_canvas->clearImage();
    m_canvas->setImage(QImage());
    if (m_imageLabels)
        m_imageLabels->hide();
}

void ImageOperWidget::saveSettingSlot()
{
    saveSettingSlot(m_currentImage);
}

void ImageOperWidget::saveSettingImageLabelSlot(QStringList fileList)
{
    // Only the shown image's history is written from memory. Every other file keeps the history
    // the store already holds.
    for (const QString &file : fileList)
        saveSettingSlot(file);
}

void ImageOperWidget::saveAnnotations(const QString &imageFile)
{
    // The canvas hands its regions over before the region store writes the file.
    m_canvas->saveROIs();
    ROIGraphicsStore::instance()->saveFile(imageFile);
    // The page's label history is the shown image's; another image keeps what the store holds.
    ROILabelStore *labels = ROILabelStore::instance();
    // The store's copy is replaced only for the shown image.
    if (imageFile == m_currentImage)
        labels->setHistory(imageFile, m_labelHistory, m_labelHistoryIndex);
    labels->save(imageFile);
    LabelColorList::instance()->save();
}

void ImageOperWidget::saveSettingSlot(QString imageFile)
{
    // An empty path is ignored, which happens when no image was shown.
    if (imageFile.isEmpty())
        return;
    // The project's own files first: a LabelMe file that cannot be written (a read-only folder)
    // must not cost the annotation itself.
    if (isDetection())
        saveAnnotations(imageFile);
    labelme::writeFileFor(imageFile);
}

void ImageOperWidget::isRemoveFile(QList<QString> fileList)
{
    // Nothing happens unless the shown image is among the removed files.
    if (!fileList.contains(m_currentImage) || m_currentImage.isEmpty())
        return;
    // The regions are cleared without saving, unlike closing through showImage.
    m_canvas->clearROIs();
    m_currentImage.clear();
    m_canvas->clearImage();
    m_canvas->setImage(QImage());
    // Classification pages hide the class box. Region pages reload the history for an empty path
    // instead, which leaves one empty list and no rows when the store holds nothing under it.
    if (m_imageLabels)
        m_imageLabels->hide();
    else
        loadImageLabels(QString());
}
