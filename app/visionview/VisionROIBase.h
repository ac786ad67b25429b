#pragma once
// The editable regions of interest of the vision image view. A region keeps its geometry in image
// pixel coordinates, answers hit tests, follows the mouse events the region kit forwards to it
// (press with code -1 starts a new region), paints itself inside the image item's paint, and
// converts its geometry to and from the compact text a vision solution stores per workflow node:
// parts separated by "|", points written "x,y", numbers in the shortest text that reads back to
// the same double.
// GUI thread only.

#include <QLineF>
#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QVariant>

#include <optional>

class QPainter;
class VisionGraphicsItem;

// Hit codes: what a position touches. Vertex indexes (polygon, 0 … n-1) and the line handles
// (1, 2 end points, 3 width) are positive.
enum VisionROIHit {
    VisionHitNone = -100,
    VisionHitBody = -39,
    VisionHitInnerRadius = -40,
    VisionHitOuterRadius = -41,
    VisionHitRotate = -42,
    VisionHitBottom = -43,
    VisionHitTop = -44,
    VisionHitRight = -45,
    VisionHitLeft = -46,
    VisionHitBottomLeft = -47,
    VisionHitBottomRight = -48,
    VisionHitTopRight = -49,
    VisionHitTopLeft = -50,
    VisionHitCreate = -1, // what the region kit passes when a press starts a new region
    VisionHitLineP1 = 1,
    VisionHitLineP2 = 2,
    VisionHitLineWidth = 3,
};

// Shape codes of the stored item texts.
enum VisionROIShapeCode {
    VisionShapeNone = 0,
    VisionShapeCircle = 1,
    VisionShapeRect = 2,
    VisionShapeSector = 3,
    VisionShapeRing = 4,
    VisionShapePolygon = 5,
    VisionShapeCircleCircle = 6,
    VisionShapeLine = 10,
    VisionShapeLineLine = 11,
    VisionShapeLines = 12,
    VisionShapePointLine = 13,
    VisionShapePoint = 20,
};

// One circle: of a circle or point region, or the point of a point-line.
struct CircleElement
{
    std::optional<QPointF> centre;
    double radius = 0;
    std::optional<QPainterPath> path; // the ellipse; the body of hit tests
};

// One line with its width band.
struct LineElement
{
    bool hasP1 = false;   // the first end point is set
    bool hasLine = false; // both end points are set
    QLineF line;
    QPainterPath bandPath; // 5 pixels on each side: the body while the region has no border
    double width = 25;     // half-width of the width band
    QPointF widthHandle;
    QPainterPath borderPath; // half-width `width`: the body while the region has a border
    QPointF arrowStart;
    QPointF arrowEnd;
};

class VisionROIBase : public QObject
{
    Q_OBJECT
public:
    explicit VisionROIBase(QObject *parent = nullptr);
    ~VisionROIBase() override;

    virtual int roiType() const = 0;
    virtual QString shapeName() const = 0;
    // Short coordinate text for the status line; empty where a region has none.
    virtual QString displayText() const = 0;
    virtual void paint(QPainter *painter, bool withHandles) = 0;
    virtual void paintText(QPainter *painter, const QString &text) = 0;
    virtual QString toText() const = 0;
    // Reads value.toString(); false (the region stays incomplete) for a text it refuses.
    virtual bool fromText(VisionGraphicsItem *item, const QVariant &value) = 0;
    // "hasBorder" and "Orientation", names compared without regard to case; applied only when
    // the value converts to bool.
    virtual void setOption(const QString &name, const QVariant &value);
    virtual QVariant option(const QString &name) const;
    virtual int hitTest(const QPointF &pos);
    virtual void mousePress(VisionGraphicsItem *item, const QPointF &pos, int hitCode);
    virtual void mouseMove(VisionGraphicsItem *item, const QPointF &pos);
    virtual void mouseRelease(VisionGraphicsItem *item, const QPointF &pos);
    virtual void mouseDoubleClick(VisionGraphicsItem *item, const QPointF &pos);
    virtual void hoverMove(VisionGraphicsItem *item, const QPointF &pos);
    // Whether the kit drops the region when a creation drag's release leaves it incomplete.
    virtual bool isSingleElement() const;
    // Role colour of the outline and arrows: 1 yellow (SOI), 2 blue (TOI), otherwise red.
    virtual void setRoiState(int state);

    bool isComplete() const { return bValid; }
    // An empty id keeps the random one.
    void setRoiId(const QString &id);
    QString roiId() const { return roiUUID; }
    // 1 draws the outline grey (a region inherited from another node); others bring back the
    // state colours.
    void setInheritState(int state);
    int inheritStateValue() const { return inheritState; }
    int roiStateValue() const { return roiState; }
    // "id#shape name#text".
    QString itemText() const;

    QPen outlinePen() const { return linePen; }
    QPen arrowHeadPen() const { return arrowPen; }
    QPen crossLinePen() const { return crossPen; }
    QPen labelPen() const { return textPen; }
    int currentHit() const { return curHitIndex; }

    // ---- Text form helpers.
    // The shortest text that reads back to the same double.
    static QString numberText(double value);
    // "x,y"; always true.
    static bool pointToString(const QPointF &point, QString &out);
    // Exactly two comma-separated parts (a part that is no number reads as 0); otherwise false
    // and out is left alone.
    static bool pointFromString(const QString &text, QPointF &out);
    // An angle in 'f' with 3 decimals, trailing zeros (and a bare point) removed.
    static QString angleText(double degrees);

    // ---- Geometry helpers.
    // Rotation by angle degrees about centre (clockwise on screen, y pointing down).
    static QTransform rotationTransform(const QPointF &centre, double angle);
    // The item's image rectangle holds the square of half-side `half` around the centre.
    static bool fitsInImage(VisionGraphicsItem *item, const QPointF &centre, double half);
    // Within 8 pixels on both axes.
    static bool isNear(const QPointF &a, const QPointF &b);
    // Fuzzy equality per coordinate; a coordinate that is exactly 0 compares within 1e-12.
    static bool pointsEqual(const QPointF &a, const QPointF &b);
    // The image rectangle of the item (empty without one).
    static QRectF imageRect(VisionGraphicsItem *item);
    // Repaints the item when there is one.
    static void repaint(VisionGraphicsItem *item);

    // ---- Drawing helpers (the painter state is kept where it matters).
    static void drawHandle(QPainter *painter, const QPointF &p, bool circular);
    void drawRadiusHandles(QPainter *painter, const CircleElement &element, bool all) const;
    void drawCross(QPainter *painter, const QPointF &p) const;
    void drawArrowHead(QPainter *painter, const QPointF &tip, double angle) const;
    // The arrow head's two strokes in the painter's pen.
    static void drawArrowLines(QPainter *painter, const QPointF &tip, double angle);
    void drawLabel(QPainter *painter, const QPointF &p, const QString &text, double pointSize) const;

    // ---- Circle and line elements, shared by the circle, point and point-line regions.
    static int hitTestCircleElement(const CircleElement &element, const QPointF &pos);
    static void updateCirclePath(CircleElement &element);
    static QString circleElementText(const CircleElement &element);
    int hitTestLineElement(const LineElement &element, const QPointF &pos) const;
    void updateLineGeometry(LineElement &element) const;
    QString lineElementText(const LineElement &element) const;
    void paintLineElement(QPainter *painter, const LineElement &element) const;
    // The point and line of a point-line region (body, handles and preview).
    void paintPointLine(QPainter *painter, const CircleElement &point, const LineElement &line, bool withHandles) const;
    // The body drag of a circle: each axis stopped on its own at the image's edge.
    static QPointF clampedCircleMove(VisionGraphicsItem *item, const CircleElement &element, QPointF d);
    // A radius handle's candidate radius: the distance from the centre along the handle's axis
    // (0 for a code that is no radius handle).
    static double radiusAlongHandle(const CircleElement &element, int hitCode, const QPointF &pos);

protected:
    int curHitIndex = VisionHitNone;
    QPointF lastPos;
    QPointF currPos;
    QPointF hoverMovePos;
    bool bValid = false;
    bool hasBorder = true;
    QPen linePen;
    bool orientation = false;
    QPen arrowPen;
    QPen crossPen;
    QPen textPen;
    int roiState = 0;
    QString roiUUID;
    int inheritState = 0;
};

// Known to the meta-object system only; nothing creates it.
class VisionROIRect : public VisionROIBase
{
    Q_OBJECT
public:
    using VisionROIBase::VisionROIBase;
};

// The shape code of a stored shape name (exact, case-sensitive); 0 for an unknown name.
int visionShapeCodeOf(const QString &name);
// A new region of the code with the given parent; null for a code without a class (0, 3, 12, …).
VisionROIBase *newVisionShape(int code, QObject *parent);
