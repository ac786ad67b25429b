/*
 * Shows one camera image as a scaled item in a graphics scene, with run-result marks and editable
 * regions painted over it. The constructor builds a margin-free layout holding a black scene, its
 * view and one image item, and forwards the item's signals as the widget's own. Most public
 * methods pass straight through to the item or its mark and region kits, returning false or an
 * empty value when there is no item. setImageData decodes the encoded bytes into one of two
 * alternating buffers and hands the pixmap to the item fitted to the widget. Only after that does
 * it lay the result marks over the image's rectangle.
 */
#include "visionview/VisionImageWidget.h"

#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionROIKit.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImageReader>
#include <QResizeEvent>
#include <QVBoxLayout>

VisionGraphicsView::VisionGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
{
    // Hover positions and colours need move events even while no button is held.
    setMouseTracking(true);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The scene rectangle stays as it was made: a view smaller than it must not scroll, panning
    // moves the item instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

VisionGraphicsView::~VisionGraphicsView() = default;

void VisionGraphicsView::paintEvent(QPaintEvent *event)
{
    QGraphicsView::paintEvent(event);
}

VisionImageWidget::VisionImageWidget(QWidget *parent)
    : IImageView(parent)
{
    // The view fills the whole widget (zero margins, zero spacing), so the widget has no
    // background of its own to paint.
    setAttribute(Qt::WA_PaintOnScreen, false);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setMouseTracking(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scene = new QGraphicsScene(this);
    m_scene->setObjectName(QStringLiteral("zd_vision_graphicsscene"));
    // These are the widget's size at construction. The scene rectangle is centred on the origin:
    // 640x480 gives (-320, -240, 640, 480), and resizing does not change it.
    const int w = width();
    const int h = height();
    m_scene->setSceneRect(-w / 2.0, -h / 2.0, w, h);
    m_scene->setBackgroundBrush(QBrush(Qt::black, Qt::SolidPattern));

    m_view = new VisionGraphicsView(this);
    m_view->setObjectName(QStringLiteral("zd_vision_graphicsview"));
    m_view->resize(w, h);
    m_view->setScene(m_scene);
    m_view->setFocus();

    // Made without a parent. addItem below gives it to the scene, which then owns it.
    m_item = new VisionGraphicsItem();
    m_item->fitToSize(size());

    connect(m_item, &VisionGraphicsItem::scaleChanged, this, &VisionImageWidget::scaleChanged);
    connect(m_item, &VisionGraphicsItem::mouseClickEvent, this, &VisionImageWidget::mouseClickEvent);
    connect(m_item, &VisionGraphicsItem::mouseDClickEvent, this, &VisionImageWidget::mouseDClickEvent);
    // QOverload picks, among the item's hoverMoveEvent overloads, the signal that carries a point
    // and a colour.
    connect(m_item, QOverload<const QPointF &, const QColor &>::of(&VisionGraphicsItem::hoverMoveEvent), this,
            &VisionImageWidget::hoverMoveEvent);
    connect(m_item, &VisionGraphicsItem::roiChanged, this, &VisionImageWidget::roiChanged);
    connect(m_item, &VisionGraphicsItem::msgNotified, this, &VisionImageWidget::msgNotified);
    m_scene->addItem(m_item);
    layout->addWidget(m_view);
}

VisionImageWidget::~VisionImageWidget()
{
    // Emitted in the body, before members and child objects are destroyed, so receivers still
    // reach a whole widget.
    emit closed();
}

VisionGraphicsItem *VisionImageWidget::graphicsItem() const
{
    return m_item;
}

void VisionImageWidget::clearImage()
{
    if (m_item)
        m_item->setImage(QPixmap(), size());
}

void VisionImageWidget::clearMarks()
{
    if (m_item)
        m_item->markKit()->clear();
}

void VisionImageWidget::clearROIs()
{
    if (m_item)
        m_item->roiKit()->clearAll();
}

bool VisionImageWidget::removeROI(const QString &nodeUuid, const QString &role)
{
    return m_item && m_item->roiKit()->removeNodeROIs(nodeUuid, role);
}

QStringList VisionImageWidget::visibleResults() const
{
    return m_item ? m_item->markKit()->visibleKeys : QStringList();
}

void VisionImageWidget::setVisibleResults(const QStringList &keys)
{
    if (!m_item)
        return;
    // Assigning the keys does not repaint by itself. The refresh makes the new selection show at
    // once.
    m_item->markKit()->visibleKeys = keys;
    m_item->refresh();
}

bool VisionImageWidget::roiXml(QString &xml) const
{
    if (!m_item)
        return false;
    xml = m_item->roiKit()->toXml();
    // An empty XML text counts as failure even when the item exists.
    return !xml.isEmpty();
}

bool VisionImageWidget::nodeROIIds(const QString &nodeUuid, QMap<QString, QString> &ids) const
{
    return m_item && m_item->roiKit()->nodeROIIds(nodeUuid, ids);
}

void VisionImageWidget::cancelROIEdit()
{
    if (m_item)
        m_item->roiKit()->cancelROIEdit();
}

void VisionImageWidget::resetROIs()
{
    if (m_item)
        m_item->roiKit()->resetROIs();
}

bool VisionImageWidget::restoreNodeState(const QString &nodeUuid)
{
    return m_item && m_item->roiKit()->restoreNodeState(nodeUuid);
}

void VisionImageWidget::setROIEnabled(bool enabled)
{
    if (m_item)
        m_item->setROIEnabled(enabled);
}

bool VisionImageWidget::setNode(const QString &nodeUuid)
{
    return m_item && m_item->roiKit()->setNode(nodeUuid);
}

bool VisionImageWidget::setNodeROIs(const QString &workflowUuid, const QVariant &document)
{
    return m_item && m_item->roiKit()->setNodeROIs(workflowUuid, document);
}

bool VisionImageWidget::editROI(const QVariant &request)
{
    return m_item && m_item->roiKit()->editROI(request);
}

QPixmap VisionImageWidget::decodeImage(const QByteArray &data)
{
    return decodeImage(data, nullptr);
}

QPixmap VisionImageWidget::decodeImage(const QByteArray &data, QImage *buffer)
{
    QBuffer device;
    // The reader works on a read-only device over the bytes, and the format is taken from the
    // data.
    device.setData(data);
    if (!device.open(QIODevice::ReadOnly))
        return QPixmap();
    QImageReader reader(&device);
    // The size comes from the header: the bytes come from the camera, and a forged size would
    // have the decoder allocate whatever it says.
    const QSize size = reader.size();
    // reader.size() comes from the header alone; an invalid size, which includes a format that
    // does not report one, is refused. The product is taken in 64 bits. For example, 16384x4096 is
    // exactly 64 Mi pixels and passes, while 16384x4097 is refused.
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide
        || qint64(size.width()) * size.height() > kMaxImagePixels)
        return QPixmap();
    // A buffer still shared (by a pixmap someone kept) would be copied before the decoder writes
    // to it: it is left to them and a new one is made.
    QImage image;
    // The buffer is reused only when no one else shares its data and it already has the header's
    // size. Otherwise the decoder gets a fresh image.
    if (buffer && buffer->isDetached() && buffer->size() == size)
        image = std::move(*buffer);
    // The caller's buffer is emptied before decoding, so a failed read leaves it null rather than
    // half-written.
    if (buffer)
        *buffer = QImage();
    // A picture whose decoded size differs from its header size is refused too.
    if (!reader.read(&image) || image.isNull() || image.size() != size)
        return QPixmap();
    if (buffer)
        *buffer = image;
    return QPixmap::fromImage(image);
}

void VisionImageWidget::setImageData(const QByteArray &data, const VisionResultMap &results)
{
    if (!m_item)
        return;
    // A stream of pictures of one size is decoded into the buffer not on screen: each fresh
    // multi-megabyte image cost its page faults again.
    QImage &buffer = m_decodeBuffers[m_nextBuffer];
    m_nextBuffer = 1 - m_nextBuffer;
    // A failed decode passes a null pixmap, which empties the item.
    m_item->setImage(decodeImage(data, &buffer), size());
    const QPixmap image = m_item->image();
    // The results are applied only when an image was actually decoded, and always to the item's
    // current rectangle.
    if (image.width() > 0 && image.height() > 0)
        m_item->markKit()->setResults(m_item->boundingRect(), results);
}

QPixmap VisionImageWidget::currentImage() const
{
    return m_item ? m_item->image() : QPixmap();
}

void VisionImageWidget::zoom(int mode)
{
    if (m_item)
        m_item->zoom(mode, true);
}

bool VisionImageWidget::showResults(const VisionResultMap &results)
{
    if (!m_item)
        return false;
    const QPixmap image = m_item->image();
    // Without an image the results are not applied, and the call reports false.
    if (image.width() <= 0 || image.height() <= 0)
        return false;
    return m_item->markKit()->setResults(m_item->boundingRect(), results);
}

void VisionImageWidget::resizeEvent(QResizeEvent *event)
{
    if (m_item) {
        // The item is refitted to the new size and zoom mode 3 is applied again on every resize.
        m_item->fitToSize(event->size());
        m_item->zoom(3, true);
    }
    IImageView::resizeEvent(event);
}
