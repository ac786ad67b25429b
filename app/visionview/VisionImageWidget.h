#pragma once
// The vision image view: one camera image in a zoomable, pannable graphics view, with the regions
// of the current workflow (VisionROIKit) and the marks of a run result (VisionMarkKit) over it.
// VisionImageWidget is the facade the workflow editor and the property panel use (it is the image
// view a property panel attaches, controls/IImageView.h); VisionGraphicsView shows the scene and
// VisionGraphicsItem holds image, kits, buffers and zoom. The scene rectangle is fixed at
// construction, centred on the origin, and the view has no scroll bars: zooming and panning move
// and scale the item. GUI thread only.

#include "controls/IImageView.h"
#include "visionview/VisionMarkKit.h"

#include <QByteArray>
#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QStringList>

class QGraphicsScene;
class VisionGraphicsItem;

class VisionGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit VisionGraphicsView(QWidget *parent = nullptr);
    ~VisionGraphicsView() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class VisionImageWidget : public IImageView
{
    Q_OBJECT
public:
    // Images larger than this on a side, or in pixels, are refused as undecodable.
    static constexpr int kMaxImageSide = 16384;
    static constexpr qint64 kMaxImagePixels = 64LL * 1024 * 1024;

    explicit VisionImageWidget(QWidget *parent = nullptr);
    ~VisionImageWidget() override;

    void clearImage();
    void clearMarks() override;
    void clearROIs();
    bool removeROI(const QString &nodeUuid, const QString &role);
    QStringList visibleResults() const;
    void setVisibleResults(const QStringList &keys);
    bool roiXml(QString &xml) const;
    bool nodeROIIds(const QString &nodeUuid, QMap<QString, QString> &ids) const;
    void cancelROIEdit() override;
    void resetROIs();
    bool restoreNodeState(const QString &nodeUuid);
    void setROIEnabled(bool enabled) override;
    bool setNode(const QString &nodeUuid) override;
    bool setNodeROIs(const QString &workflowUuid, const QVariant &document);
    bool editROI(const QVariant &request) override;
    void setImageData(const QByteArray &data, const VisionResultMap &results);
    // The picture shown, as decoded by setImageData (shared, not copied); null when none.
    QPixmap currentImage() const;
    void zoom(int mode);
    bool showResults(const VisionResultMap &results);

    // The pixmap of encoded bytes (format from the data); null when they do not decode or the
    // image is larger than the limits above.
    static QPixmap decodeImage(const QByteArray &data);
    // The same, decoding into `buffer` when it fits the picture and nothing else shares it (its
    // memory is then used again instead of fresh pages); `buffer` then shares the result.
    static QPixmap decodeImage(const QByteArray &data, QImage *buffer);

    VisionGraphicsItem *graphicsItem() const;
    VisionGraphicsView *graphicsView() const { return m_view; }
    QGraphicsScene *graphicsScene() const { return m_scene; }

signals:
    void scaleChanged(qreal scale);
    void hoverMoveEvent(const QPointF &pt, const QColor &color);
    void msgNotified(int code, const QVariant &value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QGraphicsScene *m_scene = nullptr;
    VisionGraphicsView *m_view = nullptr;
    // Owned by the scene.
    VisionGraphicsItem *m_item = nullptr;
    // Two decode targets used in turn: while one is shown, the next picture of a stream of
    // pushes is decoded into the other.
    QImage m_decodeBuffers[2];
    int m_nextBuffer = 0;
};
