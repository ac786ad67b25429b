#pragma once
// The two-line regions: ZDGraphicsROILines (shape code 11, "lines"), two independent lines of two
// clicks each, and ZDGraphicsROIPLine (shape code 12, "pline"), a 50-pixel segment placed by one
// click plus one line of two clicks. Each line item has its own band and width handle, built as
// the line region builds its own; hit tests, edits, moves, handles and the property object are
// shared (ZDGraphicsROILineSet), creation, the text's count and the numbering differ.

#include "annotation/ZDGraphicsROILine.h"

#include <QList>
#include <QPainterPath>

struct LineItem
{
    QLineF line;
    double borderWidth = 25;
    LineBand band;
};

class ZDGraphicsROILineSet : public ZDGraphicsROIBase
{
    Q_OBJECT
public:
    explicit ZDGraphicsROILineSet(QObject *parent = nullptr);
    ZDGraphicsROILineSet(const ZDGraphicsROILineSet &other) = default;

    void paint(QPainter *painter, bool showHandles) override;
    void paintText(QPainter *, const QString &) override {}
    bool fromText(QGraphicsItem *item, const QVariant &text) override;
    int hitTest(const QPointF &p) const override;
    void mouseMove(QGraphicsItem *item, const QPointF &p) override;
    void moveBy(QGraphicsItem *item, const QPointF &delta) override;
    QJsonObject toLabelMeShape() const override;

    // item null: a new item with width w when w > 1, else 25, appended. Otherwise that item takes
    // the line (its width stays). Either way the item's band is rebuilt with the region's options.
    LineItem *addOrUpdateLine(const QLineF &line, double width, LineItem *item = nullptr);

    QList<LineItem> lineItems() const { return m_items; }
    // The item the last hit test found; -1 for none.
    int editIndex() const { return editItem; }

protected:
    void writeShapeJson(QJsonObject &object) const override;
    bool readShapeJson(const QJsonObject &object) override;
    // The item texts joined by "|".
    QString itemsText() const;
    // Reads the triples of parts from first on, appending one item each.
    bool readTriples(QGraphicsItem *item, const QStringList &parts, int first);
    // Whether the parts make a text form of the class; *first: the part of the first triple.
    virtual bool checkTextParts(const QStringList &parts, int *first) const = 0;
    virtual bool numbersItems() const { return false; }
    void pressCommon(const QPointF &p, int hit);

    int mousePressCount = 0;
    bool hasCurrentLine = false;
    QLineF currentLine;
    mutable int editItem = -1;
    QList<LineItem> m_items;
};

class ZDGraphicsROILines : public ZDGraphicsROILineSet
{
    Q_OBJECT
public:
    explicit ZDGraphicsROILines(QObject *parent = nullptr);
    ZDGraphicsROILines(const ZDGraphicsROILines &other) = default;

    int roiType() const override { return ROIShapeLines; }
    QString shapeName() const override;
    QString toText() const override;
    void mousePress(QGraphicsItem *item, const QPointF &p, int hit) override;
    void mouseRelease(QGraphicsItem *item, const QPointF &p) override;

protected:
    bool checkTextParts(const QStringList &parts, int *first) const override;
    bool numbersItems() const override { return true; }
};

class ZDGraphicsROIPLine : public ZDGraphicsROILineSet
{
    Q_OBJECT
public:
    explicit ZDGraphicsROIPLine(QObject *parent = nullptr);
    ZDGraphicsROIPLine(const ZDGraphicsROIPLine &other) = default;

    int roiType() const override { return ROIShapePLine; }
    QString shapeName() const override;
    QString toText() const override;
    void mousePress(QGraphicsItem *item, const QPointF &p, int hit) override;
    void mouseRelease(QGraphicsItem *item, const QPointF &p) override;

protected:
    bool checkTextParts(const QStringList &parts, int *first) const override;
};
