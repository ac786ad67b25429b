#pragma once
// The base of the editable region shapes of the annotation canvas. A region is a plain QObject
// (the region kit is its parent), keeps its geometry in the image item's pixels, paints itself
// with the painter it is handed, answers hit tests and follows the mouse events the kit forwards.
// Every operation that changes what is visible calls update() on the image item it receives, and
// operations that keep a region inside the image use the item's boundingRect().
//
// The pen widths, handle sizes and the task type copy are shared by all regions: globals of the
// GUI thread (the region store also builds regions on the project-open worker while the GUI
// thread waits on it). The handle size, tolerance and minimum edit size are read when used, so a
// zoom changes every region at once.

#include "annotation/ROIShapeCodes.h"

#include <QBrush>
#include <QJsonObject>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QVariant>

class QGraphicsItem;
class QPainter;

class ZDGraphicsROIBase : public QObject
{
    Q_OBJECT
public:
    explicit ZDGraphicsROIBase(QObject *parent = nullptr);
    // A clone: every member but `selected` (false), the id included; the shared widths and the
    // task type copy are not touched. The clone has no parent.
    ZDGraphicsROIBase(const ZDGraphicsROIBase &other);
    ZDGraphicsROIBase &operator=(const ZDGraphicsROIBase &) = delete;
    ~ZDGraphicsROIBase() override;

    virtual int roiType() const = 0;
    virtual QString shapeName() const = 0;
    virtual void paint(QPainter *painter, bool showHandles) = 0;
    virtual void paintText(QPainter *painter, const QString &text) = 0;
    virtual QString toText() const = 0;
    virtual bool fromText(QGraphicsItem *item, const QVariant &text) = 0;
    virtual void setOption(const QString &name, const QVariant &value);
    virtual int hitTest(const QPointF &p) const;
    virtual void mousePress(QGraphicsItem *item, const QPointF &p, int hit);
    virtual void mouseMove(QGraphicsItem *item, const QPointF &p);
    virtual void mouseRelease(QGraphicsItem *item, const QPointF &p);
    virtual void mouseDoubleClick(QGraphicsItem *item, const QPointF &p);
    virtual void hoverMove(QGraphicsItem *item, const QPointF &p);
    virtual void moveBy(QGraphicsItem *item, const QPointF &delta);
    virtual QJsonObject toLabelMeShape() const = 0;
    virtual void setShapeStyle(int style);

    bool isValid() const { return bValid; }
    bool isSelected() const { return selected; }
    QPointF lastPos() const { return m_lastPos; }
    QString roiText() const { return m_roiText; }
    void setRoiText(const QString &text) { m_roiText = text; }
    QString roiUUID() const { return m_roiUUID; }
    // An empty id is refused.
    void setRoiUUID(const QString &id);
    void setRoiColor(const QString &colour);
    void setShowStartPos(bool show) { showStartPos = show; }
    void setSelected(bool selected);
    // The pens as setSelected colours them, without storing the selection.
    void applySelectionColors(bool selected);
    void setRoiState(int state);
    int roiState() const { return m_roiState; }
    int shapeStyle() const { return m_shapeStyle; }
    bool isShown() const { return enableShow; }
    void setShown(bool shown) { enableShow = shown; }

    QPen borderPen() const { return m_borderPen; }
    QPen textPen() const { return m_textPen; }
    QPen markPen() const { return m_markPen; }
    QBrush brush() const { return m_brush; }
    QString borderColor() const { return m_borderColor; }
    QString textColor() const { return m_textColor; }

    // The property object: the base keys, then the shape's own. fromJson needs every base key
    // (borderColor and textColor are optional) and then the shape's keys; false when one is
    // missing, with what was read so far kept.
    QJsonObject toJson() const;
    bool fromJson(const QJsonObject &object);

    // The shared widths, by the table of the ordinary mode and of "OCR_ANNOTATION".
    static double borderPenWidth();
    static double textPenWidth();
    static double markPenWidth();
    static double handleSize();
    static double handleTolerance();
    static double minEditSize();
    static QString currentTaskType();
    // Takes the project's task type and its pen widths into the state all regions share, as
    // each new region does. Regions made on several threads at once see that state unchanged
    // only when it was taken beforehand on one thread.
    static void adoptTaskType();
    // Multiplies the six widths by factor; a product strictly within 0.01 of its nominal value
    // lands on it.
    static void scalePenWidths(double factor);
    static void resetPenWidths();
    // This region's pens take the current shared pen widths.
    void applyPenWidths();

protected:
    // A shape writes and reads its own keys of the property object.
    virtual void writeShapeJson(QJsonObject &object) const = 0;
    virtual bool readShapeJson(const QJsonObject &object) = 0;

    // Within handleTolerance of each other along both axes.
    static bool isNearPoint(const QPointF &a, const QPointF &b);
    static void drawHandle(QPainter *painter, const QPointF &point, bool asDisc, const QColor &colour);
    void drawLabel(QPainter *painter, const QPointF &anchor, const QString &text, int pointSize) const;
    static void drawArrowHead(QPainter *painter, const QPointF &point, double angle);
    // update() with an empty rectangle: the whole item repaints. Nothing for a null item.
    static void repaint(QGraphicsItem *item);
    // The square around centre with half-side r, inside the item's bounding rectangle.
    static bool boxInside(QGraphicsItem *item, const QPointF &centre, double r);
    // The value of every key, in order, into values; false, with nothing read, when one is
    // missing. One look-up per key: opening a project reads some thirty keys of every region.
    static bool readKeys(const QJsonObject &object, const char *const *keys, int count, QJsonValue *values);

    int curHitIndex = ROIHitNone;
    QPointF m_lastPos;
    QPointF currPos;
    QPointF startPos;
    QPointF hoverMovePos;
    bool bValid = false;
    QPen m_borderPen;
    bool hasBorder = true;
    bool hasDirectionArrow = true;
    QPen m_markPen;
    QPen m_textPen;
    int m_shapeStyle = 0;
    QString m_roiUUID;
    int m_roiState = 0;
    QBrush m_brush;
    bool enableShow = true;
    bool showStartPos = false;
    QString m_roiText;
    bool selected = false;
    QString m_borderColor;
    QString m_textColor;
};
