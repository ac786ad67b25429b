/*
 * Turns a result map into drawable marks and paints them over the canvas image. setResults
 * discards the previous marks and, for each key, builds one mark per shown element through the
 * mark factory. The kit owns the marks it creates and deletes them on clear and in its destructor.
 * After each change it asks the graphics item to repaint.
 */
#include "annotation/ZDGraphicsMarkKit.h"

#include "controls/ZDMarks.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QVariant>

ZDGraphicsMarkKit::ZDGraphicsMarkKit(QGraphicsItem *graphicsItem, QObject *parent)
    : QObject(parent)
    , item(graphicsItem)
{
}

ZDGraphicsMarkKit::~ZDGraphicsMarkKit()
{
    qDebug() << "ZDGraphicsMarkKit::~ZDGraphicsMarkKit()...";
    qDeleteAll(marks);
    marks.clear();
}

bool ZDGraphicsMarkKit::setResults(const QRectF &rect, const VisionResultMap &results)
{
    clearMarks();
    // Each key is handled in two passes: the first finds the key's status, the second builds its
    // marks with that status.
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        int status = 0;
        for (const VisionResultElement &element : it.value()) {
            // The first element with id "result" sets the status from its integer value. A key
            // without one keeps status 0.
            if (element.id == QLatin1String("result")) {
                status = element.json.toInt();
                break;
            }
        }
        for (const VisionResultElement &element : it.value()) {
            // Hidden elements are skipped, and so are types the factory cannot build (null). The
            // "result" element itself becomes a mark only if it is shown.
            if (!element.shown)
                continue;
            ZDMarkBase *mark = ZDMarksMnt::instance()->create(element.type, element.id, status, nullptr);
            if (!mark)
                continue;
            // Each mark receives the image rectangle and its element's JSON, which it reads on its
            // own.
            mark->setData(rect, QVariant(element.json));
            marks.append(mark);
        }
    }
    if (item)
        item->update();
    return true;
}

void ZDGraphicsMarkKit::clearMarks()
{
    // The marks were created without a Qt parent, so they must be deleted here explicitly.
    qDeleteAll(marks);
    marks.clear();
    if (item)
        item->update();
}

void ZDGraphicsMarkKit::paint(QPainter *painter)
{
    for (ZDMarkBase *mark : marks)
        mark->paint(painter);
}
