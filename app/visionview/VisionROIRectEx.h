#pragma once
// The rectangle region ("rect"): drawn by dragging from one corner to the other, moved, resized
// by eight handles and, while "Rotatable" is on, rotated about its centre by a ninth handle.
// Arrows on its left and right edges show its orientation. A move, resize or rotation that
// takes a rotated corner out of the image is undone (a rotation is not). Text form:
// "x1,y1|x2,y2" of the unrotated rectangle, followed by "|a" (a = 360 - angle) while it has a
// rotation handle. GUI thread only.

#include "visionview/VisionROIBase.h"

#include <array>
#include <memory>
#include <vector>

struct RectElement
{
    QRectF rect;       // before rotation; its centre is the centre of rotation
    double angle = 0;  // degrees, clockwise on screen
    std::optional<QPointF> rotateHandle;
    // Rotated corners top-left, top-right, bottom-right, bottom-left, then the rotated middles of
    // the left, top, right and bottom edges.
    std::array<QPointF, 8> handles;
    QPainterPath outline;
};

class VisionROIRectEx : public VisionROIBase
{
    Q_OBJECT
public:
    VisionROIRectEx(int code, const QString &name, int maxCount, QObject *parent = nullptr);
    ~VisionROIRectEx() override;

    int roiType() const override { return code; }
    QString shapeName() const override { return name; }
    // "L:%1  T:%2  W:%3  H:%4", then "  θ:%1°" while rotatable.
    QString displayText() const override;
    void paint(QPainter *painter, bool withHandles) override;
    void paintText(QPainter *painter, const QString &text) override;
    QString toText() const override;
    bool fromText(VisionGraphicsItem *item, const QVariant &value) override;
    // "Rotatable" sets rotatable and orientation; other names go to the base.
    void setOption(const QString &name, const QVariant &value) override;
    int hitTest(const QPointF &pos) override;
    void mousePress(VisionGraphicsItem *item, const QPointF &pos, int hitCode) override;
    void mouseMove(VisionGraphicsItem *item, const QPointF &pos) override;
    void mouseRelease(VisionGraphicsItem *item, const QPointF &pos) override;
    bool isSingleElement() const override { return maxCount == 1; }

    void addRect(const QRectF &rect, double angle);
    QString elementText(const RectElement &element) const;
    static QPointF rotatePoint(const QPointF &q, const QPointF &centre, double radians);

    bool isRotatable() const { return rotatable; }
    int elementCount() const { return int(elements.size()); }
    const RectElement &element(int index) const { return *elements.at(size_t(index)); }

private:
    void updateElementGeometry(RectElement &element) const;
    int hitTestElement(const RectElement &element, const QPointF &pos) const;
    void drawRectLabel(QPainter *painter, const RectElement &element, const QString &text) const;

    int clickCount = 0;
    std::optional<QRectF> pendingRect;
    RectElement *currentElement = nullptr;
    std::vector<std::unique_ptr<RectElement>> elements;
    int code;
    QString name;
    int maxCount;
    bool rotatable = true;
};
