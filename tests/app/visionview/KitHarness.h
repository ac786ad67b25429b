#pragma once
// A region kit on a real image item holding a 640 x 480 white image, with a workflow loaded and
// a node selected, and the requests and drags the tests send it.

#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionROIBase.h"
#include "visionview/VisionROIKit.h"

#include <QPixmap>
#include <QPolygonF>
#include <QVariantMap>

namespace kittest {

inline QVariantMap request(const QString &role, const QString &shape, const QVariantMap &more = QVariantMap())
{
    QVariantMap map = more;
    map.insert(QStringLiteral("changedId"), QStringLiteral("ctl"));
    map.insert(QStringLiteral("roiType"), role);
    map.insert(QStringLiteral("roiShape"), shape);
    return map;
}

struct KitFixture
{
    explicit KitFixture(const QString &document = QString(), QColor fill = Qt::white)
    {
        QPixmap pixmap(640, 480);
        pixmap.fill(fill);
        item.setImage(pixmap);
        kit = item.roiKit();
        kit->setNodeROIs(QStringLiteral("wf"), document.isNull() ? QVariant() : QVariant(document));
        kit->setNode(QStringLiteral("n1"));
    }

    bool edit(const QString &role, const QString &shape, const QVariantMap &more = QVariantMap())
    {
        return kit->editROI(request(role, shape, more));
    }

    // A left drag: press, the moves, release at the last point.
    void drag(const QPointF &from, const QPolygonF &moves)
    {
        kit->pressAt(Qt::LeftButton, from);
        for (const QPointF &p : moves)
            kit->moveTo(p);
        kit->releaseAt(Qt::LeftButton, moves.isEmpty() ? from : moves.last());
    }

    void rect(const QRectF &r) { drag(r.topLeft(), QPolygonF(QVector<QPointF>{r.center(), r.bottomRight()})); }
    void circle(const QPointF &c, double radius) { drag(c, QPolygonF(QVector<QPointF>{c + QPointF(radius, 0)})); }

    QList<VisionROIBase *> list(const QString &role = QStringLiteral("ROI"), const QString &node = QStringLiteral("n1")) const
    {
        return kit->roles().value(role).value(node);
    }
    QStringList kinds(const QString &role = QStringLiteral("ROI")) const
    {
        QStringList out;
        for (VisionROIBase *s : list(role))
            out << s->shapeName();
        return out;
    }

    VisionGraphicsItem item;
    VisionROIKit *kit = nullptr;
};

} // namespace kittest
