#pragma once
// Line regions ("line", one line; "line_line", two), each drawn with two clicks, and the
// point-line region ("point_line": one point made as a point region, then one line; three
// clicks). A line may carry a width band ("hasBorder") edited with its own handle, and direction
// arrows on the band's other side ("Orientation"). Lines move without an image limit. Text form:
// "x1,y1|x2,y2|w" per line, w 0 without a band; the point-line writes "cx,cy|r|" before it.
// GUI thread only.

#include "visionview/VisionROIBase.h"

#include <memory>
#include <vector>

class VisionROILine : public VisionROIBase
{
    Q_OBJECT
public:
    VisionROILine(int code, const QString &name, int maxCount, QObject *parent = nullptr);
    ~VisionROILine() override;

    int roiType() const override { return code; }
    QString shapeName() const override { return name; }
    QString displayText() const override { return QString(); }
    void paint(QPainter *painter, bool withHandles) override;
    void paintText(QPainter *painter, const QString &text) override;
    QString toText() const override;
    // Part count / 3 must equal the maximum element count; a width below 1 clears hasBorder,
    // one above 1 becomes the line's width, any other keeps 25.
    bool fromText(VisionGraphicsItem *item, const QVariant &value) override;
    int hitTest(const QPointF &pos) override;
    void mousePress(VisionGraphicsItem *item, const QPointF &pos, int hitCode) override;
    void mouseMove(VisionGraphicsItem *item, const QPointF &pos) override;
    void mouseRelease(VisionGraphicsItem *item, const QPointF &pos) override;
    bool isSingleElement() const override { return false; }

    // Appends a line of width 25, or of `width` when that is above 1, and builds its geometry.
    void addLine(const QLineF &line, double width);

    int elementCount() const { return int(elements.size()); }
    const LineElement &element(int index) const { return *elements.at(size_t(index)); }

private:
    int clickCount = 0;
    std::optional<QLineF> pendingLine;
    LineElement *currentElement = nullptr;
    std::vector<std::unique_ptr<LineElement>> elements;
    int code;
    QString name;
    int maxCount;
};

class VisionROIPointLine : public VisionROIBase
{
    Q_OBJECT
public:
    explicit VisionROIPointLine(QObject *parent = nullptr);
    ~VisionROIPointLine() override;

    int roiType() const override { return VisionShapePointLine; }
    QString shapeName() const override { return QStringLiteral("point_line"); }
    QString displayText() const override { return QString(); }
    void paint(QPainter *painter, bool withHandles) override;
    void paintText(QPainter *, const QString &) override {}
    QString toText() const override;
    // Exactly five parts; the radius and the width are taken as read, a width below 1 clears
    // hasBorder.
    bool fromText(VisionGraphicsItem *item, const QVariant &value) override;
    int hitTest(const QPointF &pos) override;
    void mousePress(VisionGraphicsItem *item, const QPointF &pos, int hitCode) override;
    void mouseMove(VisionGraphicsItem *item, const QPointF &pos) override;
    void mouseRelease(VisionGraphicsItem *item, const QPointF &pos) override;
    bool isSingleElement() const override { return false; }

    const CircleElement &pointElement() const { return point; }
    const LineElement &line() const { return lineElement; }

private:
    int step = 0;
    CircleElement point;
    LineElement lineElement;
    int activePart = -1; // what a body drag moves: 1 the line, 0 the point
};
