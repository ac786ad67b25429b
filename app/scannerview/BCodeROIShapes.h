#pragma once
// The decode-area shapes of the barcode image scene: a rectangle that can be turned and a
// point, both in image pixels. A shape edits itself from the mouse positions the decode-area
// kit passes on, answers hit tests, paints itself with its label and reads and writes a short
// text form ("100,50|400,300[|angle]" and "320,240"). The kit owns the shapes. GUI thread.

#include <QObject>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVariant>

#include <memory>

class QGraphicsItem;
class QPainter;

// Hit codes of hitTest.
namespace BCodeHit {
enum : int {
    None = -100,
    TopLeft = -50,
    TopRight = -49,
    BottomRight = -48,
    BottomLeft = -47,
    Left = -46,
    Right = -45,
    Top = -44,
    Bottom = -43,
    Rotate = -42,
    Inside = -39,
    NewArea = -1,
};
}

class BCodeROIBase : public QObject
{
    Q_OBJECT
public:
    explicit BCodeROIBase(QObject *parent = nullptr);
    ~BCodeROIBase() override;

    virtual int roiType() const = 0;
    virtual QString shapeName() const = 0;
    virtual void paint(QPainter *painter, bool showHandles) = 0;
    virtual void paintText(QPainter *painter, const QString &label) = 0;
    virtual QString toText() const = 0;
    virtual bool fromText(QGraphicsItem *item, const QVariant &text) = 0;
    virtual void setOption(const QString &name, const QVariant &value);
    virtual QVariant option(const QString &name) const;
    virtual int hitTest(const QPointF &p) const;
    virtual void mousePress(QGraphicsItem *item, const QPointF &p, int hit);
    virtual void mouseMove(QGraphicsItem *item, const QPointF &p);
    virtual void mouseRelease(QGraphicsItem *item, const QPointF &p);
    virtual void mouseDoubleClick(QGraphicsItem *item, const QPointF &p);
    virtual void hoverMove(QGraphicsItem *item, const QPointF &p);
    virtual void setRoiState(int state);

    void setId(const QString &id);
    QString id() const { return m_id; }
    // "id#shape#text", also logged.
    QString itemText() const;
    // Scales label, handle and pen sizes by the application properties "penWidthRate" and
    // "penHeighRate" (missing or not finite: 0).
    void applyPenRates();

    bool isComplete() const { return m_complete; }
    int roiState() const { return m_roiState; }
    const QPen &pen() const { return m_pen; }
    const QPen &textPen() const { return m_textPen; }
    double fontSize() const { return m_fontSize; }
    int handleSize() const { return m_handleSize; }
    int handleTolerance() const { return m_handleTolerance; }
    QPoint pointTextOffset() const { return m_pointTextOffset; }
    QPoint rectTextOffset() const { return m_rectTextOffset; }

    // A coordinate of the general form with 6 significant digits (100, 120.25, 1.23457e+06).
    static QString numberText(double value);

protected:
    int m_hitIndex = BCodeHit::None;
    QPointF m_lastPos;
    QPointF m_currPos;
    QPointF m_hoverPos;
    bool m_complete = false;
    QPen m_pen;
    bool m_hasBorder = true;
    bool m_hasDirectionArrow = true;
    QPen m_crossPen;
    QPen m_textPen;
    int m_roiState = 0;
    QString m_id;
    double m_fontSize = 28.0;
    QPoint m_pointTextOffset{16, 8};
    QPoint m_rectTextOffset{16, 48};
    int m_handleSize = 16;
    int m_handleTolerance = 8;
};

class BCodeROIRect : public BCodeROIBase
{
    Q_OBJECT
public:
    explicit BCodeROIRect(QObject *parent = nullptr);

    int roiType() const override { return 2; }
    QString shapeName() const override { return QStringLiteral("rect"); }
    void paint(QPainter *painter, bool showHandles) override;
    void paintText(QPainter *painter, const QString &label) override;
    QString toText() const override;
    bool fromText(QGraphicsItem *item, const QVariant &text) override;
    void setOption(const QString &name, const QVariant &value) override;
    QVariant option(const QString &name) const override;
    int hitTest(const QPointF &p) const override;
    void mousePress(QGraphicsItem *item, const QPointF &p, int hit) override;
    void mouseMove(QGraphicsItem *item, const QPointF &p) override;
    void mouseRelease(QGraphicsItem *item, const QPointF &p) override;
    void setRoiState(int state) override;

    QRectF rect() const { return m_rect; }
    double angle() const { return m_angle; }
    bool isRotatable() const { return m_rotatable; }
    QPointF rotationHandle() const { return m_rotationHandle; }
    // The bounding rectangle of the turned rectangle in item coordinates.
    QRectF boundingRect() const;

private:
    QTransform rotation() const;
    void refreshGeometry();

    bool m_rotatable = false;
    QPointF m_rotationHandle;
    double m_angle = 0;
    QRectF m_rect;
    std::unique_ptr<QPainterPath> m_outline;
};

class BCodeROIPoint : public BCodeROIBase
{
    Q_OBJECT
public:
    explicit BCodeROIPoint(QObject *parent = nullptr);

    int roiType() const override { return 20; }
    QString shapeName() const override { return QStringLiteral("point"); }
    void paint(QPainter *painter, bool showHandles) override;
    void paintText(QPainter *painter, const QString &label) override;
    QString toText() const override;
    bool fromText(QGraphicsItem *item, const QVariant &text) override;
    int hitTest(const QPointF &p) const override;
    void mousePress(QGraphicsItem *item, const QPointF &p, int hit) override;
    void mouseMove(QGraphicsItem *item, const QPointF &p) override;
    void mouseRelease(QGraphicsItem *item, const QPointF &p) override;

    QPointF point() const { return m_point; }

private:
    void buildCircle();

    QPointF m_point;
    std::unique_ptr<QPainterPath> m_outline;
};

// An application property as a finite number; 0 when missing or not finite.
double appRate(const char *name);
