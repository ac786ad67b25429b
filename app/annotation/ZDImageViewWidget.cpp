/*
 * Wraps a QGraphicsScene, a ZDGraphicsImageView and one ZDGraphicsImageItem in a borderless widget
 * and serves as the pages' front for them. Most public methods pass straight to the item.
 * removeROI, selectROI, loadROIs and saveROIs do so only once m_fileName has been set by
 * setFileName or loadImage. The item's signals are wired to this widget's signals of the same
 * name, and a few of this widget's signals drive item slots, so callers never need the item
 * itself. Key handling turns the item's multiple selection on while Ctrl is held and deletes the
 * selection on Delete.
 */
#include "annotation/ZDImageViewWidget.h"

#include "annotation/ZDGraphicsImageItem.h"

#include <QDebug>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QShortcut>
#include <QVBoxLayout>

ZDImageViewWidget::ZDImageViewWidget(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *scene = new QGraphicsScene(this);
    scene->setObjectName(QStringLiteral("zd_graphics_imagescene"));
    const int w = width();
    const int h = height();
    // The scene rectangle is centred on the origin and sized from whatever size the widget has at
    // construction time.
    scene->setSceneRect(-(w / 2), -(h / 2), w, h);
    scene->setBackgroundBrush(QBrush(Qt::black, Qt::SolidPattern));

    m_view = new ZDGraphicsImageView(this);
    m_view->setObjectName(QStringLiteral("zd_graphics_imageview"));
    m_view->resize(scene->sceneRect().size().toSize());
    m_view->setScene(scene);
    m_view->setFocus(Qt::OtherFocusReason);

    // Created without a parent item; addItem at the end hands it to the scene, which deletes it
    // together with itself.
    m_item = new ZDGraphicsImageItem(nullptr, nullptr);
    // This fit happens before the widget has its real size; resizeEvent fits the item again once
    // the layout gives the widget one.
    m_item->fitToSize(size());

    // WidgetWithChildrenShortcut keeps these keys active while this widget or any child, such as
    // the view, has focus, and inactive otherwise.
    m_copyShortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_C), this, SLOT(copyGraphicses()));
    m_copyShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    m_pasteShortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_V), this, SLOT(parseGraphicses()));
    m_pasteShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // Ctrl+A and Ctrl+D emit prevImage and nextImage directly, with no slot in between.
    m_prevShortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_A), this, SIGNAL(prevImage()));
    m_prevShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    m_nextShortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_D), this, SIGNAL(nextImage()));
    m_nextShortcut->setContext(Qt::WidgetWithChildrenShortcut);

    // Signal-to-signal connections: each emission by the item is re-emitted by this widget with
    // the same arguments.
    connect(m_item, SIGNAL(scaleChanged(qreal)), this, SIGNAL(scaleChanged(qreal)));
    connect(m_item, SIGNAL(mouseClickEvent(QPointF)), this, SIGNAL(mouseClickEvent(QPointF)));
    connect(m_item, SIGNAL(mouseDClickEvent(QPointF)), this, SIGNAL(mouseDClickEvent(QPointF)));
    connect(m_item, SIGNAL(hoverMoveEvent(QPointF, QColor)), this, SIGNAL(hoverMoveEvent(QPointF, QColor)));
    connect(m_item, SIGNAL(roiChanged(QString, QString)), this, SIGNAL(roiChanged(QString, QString)));
    // These run the other way: emitting forwardOper, backwardOper, cleanAllROI or, further down,
    // setROIGraphicsText on this widget calls the item's slot of the same name.
    connect(this, &ZDImageViewWidget::forwardOper, m_item, &ZDGraphicsImageItem::forwardOper);
    connect(this, &ZDImageViewWidget::backwardOper, m_item, &ZDGraphicsImageItem::backwardOper);
    connect(this, &ZDImageViewWidget::cleanAllROI, m_item, &ZDGraphicsImageItem::cleanAllROI);
    // showMarkIcon goes through a slot so that the current file name can be attached before it
    // leaves as showMarkIconSignal.
    connect(m_item, &ZDGraphicsImageItem::showMarkIcon, this, &ZDImageViewWidget::showMarkIcon);
    connect(m_item, &ZDGraphicsImageItem::addImageROILabel, this, &ZDImageViewWidget::addImageROILabel);
    connect(m_item, &ZDGraphicsImageItem::addImageROILabels, this, &ZDImageViewWidget::addImageROILabels);
    connect(m_item, &ZDGraphicsImageItem::removeImageROILabel, this, &ZDImageViewWidget::removeImageROILabel);
    connect(m_item, &ZDGraphicsImageItem::removeImageROILabels, this, &ZDImageViewWidget::removeImageROILabels);
    connect(m_item, &ZDGraphicsImageItem::forwardROILabel, this, &ZDImageViewWidget::forwardROILabel);
    connect(m_item, &ZDGraphicsImageItem::backwardROILabel, this, &ZDImageViewWidget::backwardROILabel);
    connect(m_item, &ZDGraphicsImageItem::cleanAllROILabel, this, &ZDImageViewWidget::cleanAllROILabel);
    connect(this, &ZDImageViewWidget::setROIGraphicsText, m_item, &ZDGraphicsImageItem::setROIGraphicsText);
    connect(m_item, &ZDGraphicsImageItem::scrollToROILabel, this, &ZDImageViewWidget::scrollToROILabel);
    connect(m_item, &ZDGraphicsImageItem::scrollToROILabels, this, &ZDImageViewWidget::scrollToROILabels);
    connect(m_item, &ZDGraphicsImageItem::showOCRTemplet, this, &ZDImageViewWidget::showOCRTemplet);

    scene->addItem(m_item);
    layout->addWidget(m_view);
}

ZDImageViewWidget::~ZDImageViewWidget()
{
    // Emitted from the destructor body, before QWidget's destructor deletes the children, so the
    // scene, view and item still exist while receivers run.
    emit closed();
}

void ZDImageViewWidget::clearImage()
{
    m_item->clearImage();
}

void ZDImageViewWidget::clearROIs()
{
    m_item->clearROIs();
}

void ZDImageViewWidget::removeROI(const QString &id)
{
    if (!m_fileName.isEmpty())
        m_item->removeROI(id);
}

void ZDImageViewWidget::selectROI(const QString &id)
{
    if (!m_fileName.isEmpty())
        m_item->selectROI(id);
}

void ZDImageViewWidget::loadROIs()
{
    if (!m_fileName.isEmpty())
        m_item->loadROIs(m_fileName);
}

void ZDImageViewWidget::saveROIs()
{
    if (!m_fileName.isEmpty())
        m_item->saveROIs(m_fileName);
}

void ZDImageViewWidget::setFileName(const QString &name)
{
    m_fileName = name;
    m_item->setFileName(name);
}

bool ZDImageViewWidget::setTaskType(const QString &type)
{
    return m_item ? m_item->setTaskType(type) : false;
}

bool ZDImageViewWidget::setROIParams(const QVariant &params)
{
    return m_item ? m_item->setROIParams(params) : false;
}

void ZDImageViewWidget::setImage(const QImage &image)
{
    // Converted to a pixmap and fitted to the current widget size; m_fileName and the item's file
    // name are left unchanged.
    m_item->setImage(QPixmap::fromImage(image), size(), VisionResultMap());
}

void ZDImageViewWidget::loadImage(const QString &path)
{
    // The path is stored first. A failed open or read therefore still leaves m_fileName holding
    // this path, while the item keeps its previous image and file name.
    m_fileName = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    QPixmap pixmap;
    // loadFromData detects the format from the bytes; data it cannot read leaves pixmap null, and
    // that null pixmap is passed on as well.
    pixmap.loadFromData(bytes);
    m_item->setImage(pixmap, size(), VisionResultMap());
}

void ZDImageViewWidget::zoom(int code)
{
    m_item->zoom(code, true);
}

void ZDImageViewWidget::showMarkIcon(bool isShow)
{
    emit showMarkIconSignal(m_fileName, isShow);
}

void ZDImageViewWidget::copyGraphicses()
{
    qDebug() << "copyGraphicses";
    m_item->duplicateSelectedROIs();
}

void ZDImageViewWidget::parseGraphicses()
{
    qDebug() << "parseGraphicses";
}

void ZDImageViewWidget::keyPressEvent(QKeyEvent *event)
{
    // modifiers() of a modifier key's own event already reports that key (pressed: set,
    // released: cleared), so Ctrl alone reads as exactly Ctrl here and its release as none.
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Control) {
        qDebug() << "Only Ctrl key is pressed";
        m_item->setMultiSelect(true);
        return;
    }
    // Delete acts only when no modifier is held; combinations such as Shift+Delete fall through to
    // QWidget.
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Delete) {
        qDebug() << "del key is pressed";
        m_item->deleteSelectedROIs();
        return;
    }
    // Any other key goes to QWidget's handler, which ignores it so that it propagates to the
    // parent widget.
    QWidget::keyPressEvent(event);
}

void ZDImageViewWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Control) {
        qDebug() << "Ctrl key is released";
        m_item->setMultiSelect(false);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ZDImageViewWidget::resizeEvent(QResizeEvent *event)
{
    // The item is refitted to the new widget size before zoom is applied again, so the zoom works
    // from the new bounds.
    m_item->fitToSize(size());
    m_item->zoom(3, true);
    QWidget::resizeEvent(event);
}

void ZDImageViewWidget::focusInEvent(QFocusEvent *event)
{
    qDebug() << "ZDImageViewWidget::focusInEvent";
    QWidget::focusInEvent(event);
}

void ZDImageViewWidget::focusOutEvent(QFocusEvent *event)
{
    qDebug() << "ZDImageViewWidget::focusOutEvent";
    QWidget::focusOutEvent(event);
}
