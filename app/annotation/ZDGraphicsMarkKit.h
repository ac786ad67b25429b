#pragma once
// The result marks drawn over the annotation canvas image: one mark per shown element of a result
// map, made by the image marks' factory and painted after the regions. The status of a key's
// marks comes from that key's "result" element. Every caller of the canvas passes an empty map,
// so showing an image clears the marks. GUI thread only.

#include "visionview/VisionMarkKit.h"

#include <QObject>
#include <QRectF>
#include <QVector>

class QGraphicsItem;
class QPainter;
class ZDMarkBase;

class ZDGraphicsMarkKit : public QObject
{
    Q_OBJECT
public:
    ZDGraphicsMarkKit(QGraphicsItem *item, QObject *parent = nullptr);
    ~ZDGraphicsMarkKit() override;

    // Replaces the marks by those of the map; always true.
    bool setResults(const QRectF &rect, const VisionResultMap &results);
    void clearMarks();
    void paint(QPainter *painter);

    const QVector<ZDMarkBase *> &markList() const { return marks; }

private:
    QVector<ZDMarkBase *> marks;
    QGraphicsItem *item = nullptr;
};
