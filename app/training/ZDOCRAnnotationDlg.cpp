/*
 * Lets the user review a camera's OCR samples and manage the templates cut from them. The
 * constructor lays out three columns, fills the sample tree from the sample manager and the
 * template list from the template manager, and wires the canvas page's signals: a new template
 * appends a row, and prev/next walk the tree. Tree items and list rows carry their sample hash or
 * template uuid in whatsThis, which is how clicks reach the canvas and deletions reach the
 * template manager. onClose snapshots the templates as JSON and asks whether to save, and the
 * mouse handlers resize the frame by dragging its border.
 */
#include "training/ZDOCRAnnotationDlg.h"

#include "base/ZDI18nUtil.h"
#include "training/OCROperWidget.h"
#include "training/project/OCRItemWidget.h"
#include "training/project/OCRPicData.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ModalGuard.h"
#include "widgets/NMessageBox.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

ZDOCRAnnotationDlg::ZDOCRAnnotationDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setResizable(true);
    setMinMaxButtonsVisible(true, true);
    setMinMaxButtonsEnabled(true, true);
    // The minimum is capped to the screen so a small display can still hold the dialog; a
    // 1280-wide screen, for example, gives a minimum width of 1280 rather than 1380.
    setMinimumSize(qMin(screenWidth(), 1380), qMin(screenHeight(), 680));
    resize(fitSizeToScreen(QSize(1400, 900), 0, 0));
    setTitle(translateText(QLatin1Char('#') + QStringLiteral("IDS_TRAINING_OCR_ANNOTATION")));

    m_tree = new QTreeWidget(contentWidget);
    m_tree->setObjectName(QStringLiteral("sampleTree"));
    m_tree->setHeaderHidden(true);
    m_list = new QListWidget(contentWidget);
    m_list->setObjectName(QStringLiteral("templateList"));
    m_page = new OCROperWidget(contentWidget);

    auto *horizontal = new QHBoxLayout(contentWidget);
    horizontal->setObjectName(QStringLiteral("horizontalLayout"));
    horizontal->setSpacing(6);
    horizontal->setContentsMargins(0, 0, 0, 0);
    m_leftLayout = new QVBoxLayout;
    m_leftLayout->setObjectName(QStringLiteral("leftLayout"));
    auto *middle = new QVBoxLayout;
    middle->setObjectName(QStringLiteral("mainLayout"));
    m_rightLayout = new QVBoxLayout;
    m_rightLayout->setObjectName(QStringLiteral("rightLayout"));
    // Only the right column gets a right and bottom margin; the outer layout itself has none.
    m_rightLayout->setContentsMargins(0, 0, style()->pixelMetric(QStyle::PM_LayoutRightMargin), 6);
    // Stretch factors 2:8:2 give the canvas two thirds of the spare width; 1200 px, for example,
    // splits as 200, 800 and 200.
    horizontal->addLayout(m_leftLayout, 2);
    horizontal->addLayout(middle, 8);
    horizontal->addLayout(m_rightLayout, 2);
    m_leftLayout->addWidget(m_tree);
    middle->addWidget(m_page);
    m_rightLayout->addWidget(m_list);

    // Filled only after the tree and list sit in their columns, because both fillers size
    // thumbnails from their column layout's size hint.
    fillSampleTree();
    fillTemplateList();

    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_menu = new QMenu(this);
    m_selectAll = m_menu->addAction(translateText(QStringLiteral("#IDS_SelectAll")));
    m_unselectAll = m_menu->addAction(translateText(QStringLiteral("#IDS_UnselectAll")));
    // Starts hidden; aboutToShowMenu shows exactly one of the two select actions each time the
    // menu opens.
    m_unselectAll->setVisible(false);
    m_delete = m_menu->addAction(translateText(QStringLiteral("#IDS_Delete")));
    connect(m_delete, &QAction::triggered, this, [this] { deleteTicked(); });
    // Both select actions call the same toggle, which decides from the current ticks rather than
    // from which action was chosen.
    connect(m_selectAll, &QAction::triggered, this, [this] { toggleAll(); });
    connect(m_unselectAll, &QAction::triggered, this, [this] { toggleAll(); });

    connect(m_tree, &QTreeWidget::itemClicked, this, &ZDOCRAnnotationDlg::itemClickedSlot);
    connect(m_page, &OCROperWidget::showOCRTemplet, this, &ZDOCRAnnotationDlg::showOCRTempletSlot);
    connect(m_page, &OCROperWidget::prevImage, this, &ZDOCRAnnotationDlg::prevImageSlot);
    connect(m_page, &OCROperWidget::nextImage, this, &ZDOCRAnnotationDlg::nextImageSlot);
    connect(m_list, &QListWidget::customContextMenuRequested, this, &ZDOCRAnnotationDlg::showContextMenu);
    connect(m_menu, &QMenu::aboutToShow, this, &ZDOCRAnnotationDlg::aboutToShowMenu);
}

void ZDOCRAnnotationDlg::fillSampleTree()
{
    // The width a thumbnail may take; samples wider than this are scaled down with their aspect
    // ratio kept.
    const int width = m_leftLayout->sizeHint().width();
    const QVector<OCRPicDataItem> samples = OCRPicDataItemsManager::instance()->samples();
    for (const OCRPicDataItem &sample : samples) {
        const int w = int(sample.imageWidth());
        const int h = int(sample.imageHeight());
        // For example, a 200 px column and an 800x600 sample give a 200x150 thumbnail; the product
        // goes through qint64 so large images do not overflow int. A sample no wider than the
        // column, including width 0, keeps its own size, so the division never runs with w at
        // zero.
        ImageItemWidget *thumb = width < w ? new ImageItemWidget(sample.toImage(), width, int(qint64(width) * h / w))
                                           : new ImageItemWidget(sample.toImage(), w, h);
        const QString group = QString::number(sample.groupIndex());
        QTreeWidgetItem *groupItem = nullptr;
        // Groups are found by the group index stored in whatsThis, with a linear search per
        // sample, so samples with the same index land under one top-level item even when they are
        // not adjacent in the manager's order.
        for (int i = 0; i < m_tree->topLevelItemCount() && !groupItem; ++i) {
            if (m_tree->topLevelItem(i)->whatsThis(0) == group)
                groupItem = m_tree->topLevelItem(i);
        }
        if (!groupItem) {
            groupItem = new QTreeWidgetItem;
            m_tree->addTopLevelItem(groupItem);
        }
        groupItem->setText(0, QString());
        groupItem->setExpanded(true);
        groupItem->setWhatsThis(0, group);

        auto *child = new QTreeWidgetItem(groupItem);
        // The hash id is what itemClickedSlot hands to the canvas to show this sample.
        child->setWhatsThis(0, sample.hashid());
        child->setSizeHint(0, thumb->sizeHint());
        m_tree->setItemWidget(child, 0, thumb);
    }
}

void ZDOCRAnnotationDlg::fillTemplateList()
{
    const QVector<OCRTempletItem> templets = OCRTempletsItemsManager::instance()->templets();
    for (const OCRTempletItem &item : templets)
        appendTemplateRow(item);
}

OCRItemWidget *ZDOCRAnnotationDlg::appendTemplateRow(const OCRTempletItem &item)
{
    const double width = m_rightLayout->sizeHint().width();
    // Same scaling as the sample tree but in double; a 400x100 template in a 200 px column, for
    // example, becomes 200x50.
    OCRItemWidget *row = item.imageWidth() > width
                             ? new OCRItemWidget(item, width, width * item.imageHeight() / item.imageWidth(), item.label())
                             : new OCRItemWidget(item, item.imageWidth(), item.imageHeight(), item.label());
    // The uuid is kept both as the object name and as the list item's whatsThis; deleteTicked
    // reads the latter to remove the template from the manager.
    row->setObjectName(item.uuid());
    auto *listItem = new QListWidgetItem;
    listItem->setWhatsThis(item.uuid());
    listItem->setSizeHint(row->sizeHint());
    m_list->addItem(listItem);
    m_list->setItemWidget(listItem, row);
    return row;
}

void ZDOCRAnnotationDlg::showOCRTempletSlot(QString uuid)
{
    // The row is built from the manager's entry for that uuid, so the template must already be
    // stored there when the canvas emits the signal.
    OCRItemWidget *row = appendTemplateRow(OCRTempletsItemsManager::instance()->templetByUuid(uuid));
    // Editing the row's text renames the region the template was cut from.
    connect(row, &OCRItemWidget::setROIGraphicsText, m_page, &OCROperWidget::setROIGraphicsText);
}

void ZDOCRAnnotationDlg::itemClickedSlot(QTreeWidgetItem *item, int)
{
    // Reached both by a user click and by step(), which calls it after moving the current item.
    if (item)
        m_page->showImage(item->whatsThis(0));
}

void ZDOCRAnnotationDlg::step(bool next)
{
    // Without a current item neither button moves anything.
    QTreeWidgetItem *current = m_tree->currentItem();
    if (!current)
        return;
    QTreeWidgetItem *parent = current->parent();
    // Siblings are counted under the current item's parent, so for a sample row the walk stays
    // inside its group, and a current top-level row steps among the groups. With four samples in a
    // group, next from the third gives index 3 and is shown; next from the fourth gives target 4,
    // which equals count, so it is logged and ignored.
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    const int index = parent ? parent->indexOfChild(current) : m_tree->indexOfTopLevelItem(current);
    const int target = next ? index + 1 : index - 1;
    // Moves stay inside the group.
    if (target < 0 || target >= count) {
        qDebug().noquote() << (next ? QStringLiteral("当前已是最后一个项，无后置项") : QStringLiteral("当前已是第一个项，无前置项"));
        return;
    }
    QTreeWidgetItem *item = parent ? parent->child(target) : m_tree->topLevelItem(target);
    // Setting the current item does not emit itemClicked, so the canvas is updated by calling the
    // slot directly.
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
    itemClickedSlot(item, 0);
}

void ZDOCRAnnotationDlg::prevImageSlot() { step(false); }
void ZDOCRAnnotationDlg::nextImageSlot() { step(true); }

OCRItemWidget *ZDOCRAnnotationDlg::rowWidget(int row) const
{
    // Null when the row has no OCRItemWidget; callers skip such rows.
    return qobject_cast<OCRItemWidget *>(m_list->itemWidget(m_list->item(row)));
}

bool ZDOCRAnnotationDlg::allTicked() const
{
    // An empty list, or one whose rows have no widget, counts as all ticked.
    for (int i = 0; i < m_list->count(); ++i) {
        OCRItemWidget *row = rowWidget(i);
        if (row && !row->isChecked())
            return false;
    }
    return true;
}

void ZDOCRAnnotationDlg::showContextMenu(QPoint pos)
{
    // No menu appears for an empty list; the request position is in viewport coordinates, as for
    // any scroll area, hence the viewport mapping.
    if (m_list->count() == 0)
        return;
    m_menu->exec(m_list->viewport()->mapToGlobal(pos));
}

void ZDOCRAnnotationDlg::aboutToShowMenu()
{
    // Decided as the menu opens, so the visible action matches the ticks at that moment.
    const bool all = allTicked();
    m_selectAll->setVisible(!all);
    m_unselectAll->setVisible(all);
}

void ZDOCRAnnotationDlg::toggleAll()
{
    // If every row is ticked, all are unticked; if any row is unticked, all are ticked. With 3 of
    // 5 ticked, for example, the remaining 2 get ticked.
    const bool tick = !allTicked();
    for (int i = 0; i < m_list->count(); ++i) {
        if (OCRItemWidget *row = rowWidget(i))
            row->setChecked(tick);
    }
}

void ZDOCRAnnotationDlg::deleteTicked()
{
    // Items are collected first and removed afterwards, so removing one does not shift the rows
    // still to be checked.
    QList<QListWidgetItem *> chosen;
    for (int i = 0; i < m_list->count(); ++i) {
        OCRItemWidget *row = rowWidget(i);
        if (row && row->isChecked())
            chosen << m_list->item(i);
    }
    // With nothing ticked, only the current row is deleted; without a current row nothing happens.
    if (chosen.isEmpty()) {
        QListWidgetItem *current = m_list->currentItem();
        if (!current)
            return;
        if (auto *row = qobject_cast<OCRItemWidget *>(m_list->itemWidget(current)))
            row->setChecked(true);
        chosen << current;
    }
    // The region the template was cut from stays on the canvas.
    for (QListWidgetItem *item : chosen) {
        const QString uuid = item->whatsThis();
        if (QWidget *row = m_list->itemWidget(item)) {
            // The row widget is detached and deleted before its list item is taken out and
            // deleted; then the manager drops the template by uuid.
            m_list->removeItemWidget(item);
            delete row;
        }
        delete m_list->takeItem(m_list->row(item));
        OCRTempletsItemsManager::instance()->removeTemplet(uuid);
    }
}

bool ZDOCRAnnotationDlg::onClose()
{
    // Taken before the question, so templatesJson holds the templates even when the answer is not
    // to save.
    m_templatesJson = OCRTempletsItemsManager::instance()->toJson();
    const std::optional<int> answer = runModalFor(this, [] {
        return NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                        translateText(QStringLiteral("#IDS_IS_SAVE_OCR_ANNOTATION_RESULT")),
                                        translateText(QStringLiteral("#IDS_OK")) + QLatin1Char('|')
                                            + translateText(QStringLiteral("#IDS_Cancel")),
                                        350, nullptr);
    });
    // Deleted while the question was open: nothing of it may be touched, nor closed.
    if (!answer)
        return false;
    // Only answer 1 marks the result as saved; any other answer still lets the dialog close.
    if (*answer == 1)
        m_isSaved = true;
    return true;
}

int ZDOCRAnnotationDlg::resizeZone(const QPoint &pos, const QSize &size, int border)
{
    // With size 800x600 and border 2, for example, (1,300) is column 1 and row 20, zone 21 (left
    // edge); (799,599) is 3+30 = 33 (bottom-right corner); (400,300) is 22.
    const int column = pos.x() < border ? 1 : pos.x() >= size.width() - border ? 3 : 2;
    const int row = pos.y() < border ? 10 : pos.y() >= size.height() - border ? 30 : 20;
    return column + row;
}

void ZDOCRAnnotationDlg::mousePressEvent(QMouseEvent *event)
{
    // The zone is taken at the press and kept for the whole drag, so moving back inside the border
    // mid-drag keeps resizing the same edges.
    m_zone = resizeZone(event->pos(), size(), m_border);
    if (event->button() == Qt::LeftButton && m_zone != 22) {
        m_resizing = true;
        // The geometry and global position at the press are the reference for every move, so
        // travel is measured from the press rather than added up per event.
        m_pressGeometry = geometry();
        m_pressPos = event->globalPos();
    }
    NDialogEx::mousePressEvent(event);
}

void ZDOCRAnnotationDlg::mouseMoveEvent(QMouseEvent *event)
{
    if (!isMaximized()) {
        // Cursor shapes change and resizing happens only while the dialog is not maximized.
        switch (resizeZone(event->pos(), size(), m_border)) {
        case 11: case 33: setCursor(Qt::SizeFDiagCursor); break;
        case 13: case 31: setCursor(Qt::SizeBDiagCursor); break;
        case 12: case 32: setCursor(Qt::SizeVerCursor); break;
        case 21: case 23: setCursor(Qt::SizeHorCursor); break;
        default: setCursor(Qt::ArrowCursor); break;
        }
        if (m_resizing) {
            const QPoint travel = event->globalPos() - m_pressPos;
            QRect g = m_pressGeometry;
            // Zone 31 (bottom-left), for example, has column 1 and row 3, so the left edge follows
            // travel.x and the bottom edge follows travel.y; zone 12 moves only the top.
            const int column = m_zone % 10;
            const int row = m_zone / 10;
            if (column == 1)
                g.setLeft(g.left() + travel.x());
            else if (column == 3)
                g.setRight(g.right() + travel.x());
            if (row == 1)
                g.setTop(g.top() + travel.y());
            else if (row == 3)
                g.setBottom(g.bottom() + travel.y());
            // X11 honours this; Wayland would need startSystemResize.
            setGeometry(g);
        }
    }
    NDialogEx::mouseMoveEvent(event);
}

void ZDOCRAnnotationDlg::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends any drag, so later moves only update the cursor.
    m_resizing = false;
    // Restoring a cursor that was never overridden does nothing.
    QApplication::restoreOverrideCursor();
    NDialogEx::mouseReleaseEvent(event);
}
