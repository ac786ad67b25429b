#pragma once
// Circle regions ("circle", one circle; "circle_circle", two) and the point region ("point": a
// centre with a cross inside a circle). Each circle is drawn by pressing at the centre and
// dragging outwards; the preview and the finished circle stay inside the image. Editing drags a
// radius handle (radius at least 16, inside the image) or the body (stopped at the image's edge
// axis by axis). Text form: "x,y|r" per circle. GUI thread only.

#include "visionview/VisionROIBase.h"

#include <memory>
#include <vector>

// What the circle and the point have in common: their elements, creation and text form.
class VisionROICircleShape : public VisionROIBase
{
    Q_OBJECT
public:
    VisionROICircleShape(int code, const QString &name, int maxCount, QObject *parent = nullptr);
    ~VisionROICircleShape() override;

    int roiType() const override { return code; }
    QString shapeName() const override { return name; }
    // "X:%1  Y:%2  R:%3" of a complete single circle; empty otherwise.
    QString displayText() const override;
    void paintText(QPainter *painter, const QString &text) override;
    QString toText() const override;
    // Needs part count / 2 == the maximum element count; every centre must read as a point.
    bool fromText(VisionGraphicsItem *item, const QVariant &value) override;
    int hitTest(const QPointF &pos) override;
    void mousePress(VisionGraphicsItem *item, const QPointF &pos, int hitCode) override;
    void mouseRelease(VisionGraphicsItem *item, const QPointF &pos) override;
    bool isSingleElement() const override { return maxCount == 1; }

    int elementCount() const { return int(elements.size()); }
    const CircleElement &element(int index) const { return *elements.at(size_t(index)); }
    std::optional<QPointF> pendingCentrePoint() const { return pendingCentre; }

protected:
    void addElement(const QPointF &centre, double radius);
    // The editing drag of the current element (preview moves while creating).
    void moveElement(VisionGraphicsItem *item, const QPointF &pos, QPointF d);
    void previewMove(VisionGraphicsItem *item, const QPointF &pos);

    int clickCount = 0;
    std::optional<QPointF> pendingCentre;
    CircleElement *currentElement = nullptr;
    std::vector<std::unique_ptr<CircleElement>> elements;
    int code;
    QString name;
    int maxCount;
};

class VisionROICircle : public VisionROICircleShape
{
    Q_OBJECT
public:
    VisionROICircle(int code, const QString &name, int maxCount, QObject *parent = nullptr);

    void paint(QPainter *painter, bool withHandles) override;
    void mouseMove(VisionGraphicsItem *item, const QPointF &pos) override;
    void addCircle(const QPointF &centre, double radius) { addElement(centre, radius); }
};

class VisionROIPoint : public VisionROICircleShape
{
    Q_OBJECT
public:
    VisionROIPoint(int code, const QString &name, int maxCount, QObject *parent = nullptr);

    void paint(QPainter *painter, bool withHandles) override;
    void mouseMove(VisionGraphicsItem *item, const QPointF &pos) override;
    void addPointElement(const QPointF &centre, double radius) { addElement(centre, radius); }
};
