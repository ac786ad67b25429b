/*
 * Turns a camera's result JSON into lists of elements per position, then turns those lists into
 * mark objects that it owns and paints over the image. Parsing keeps each element that has a
 * non-empty type and stores the element's whole object as compact JSON. setResults later passes
 * that JSON to the mark the factory makes for the element's type. The kit deletes every mark in
 * clear and in its destructor. Because setResults clears first, marks never outlive the result
 * they were made from.
 */
#include "visionview/VisionMarkKit.h"

#include "controls/ZDMarks.h"
#include "visionview/VisionGraphicsItem.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Results arrive several times a second: the trace keeps the start of each.
constexpr int kTraceBytes = 1024;
} // namespace

bool ZDVisionResultParser(const QByteArray &data, VisionResultMap *out)
{
    // An empty input or a null map fails without touching anything.
    if (data.isEmpty() || !out)
        return false;
    qDebug().noquote() << "ZDVisionResultParser..." << QString::fromUtf8(data.left(kTraceBytes))
                       << QStringLiteral("(%1 bytes)").arg(data.size());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue positions = document.object().value(QLatin1String("position"));
    if (!positions.isArray())
        return false;
    const QJsonArray entries = positions.toArray();
    // The key is the entry's index as decimal text, and entries without an elements array keep
    // their index, so keys can have gaps. QMap orders them as text, so "10" comes before "2".
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonValue elementsValue = entries.at(i).toObject().value(QLatin1String("elements"));
        if (!elementsValue.isArray())
            continue;
        QVector<VisionResultElement> list;
        for (const QJsonValue &value : elementsValue.toArray()) {
            const QJsonObject element = value.toObject();
            VisionResultElement e;
            e.type = element.value(QLatin1String("type")).toString();
            // An element without a type is skipped, and so is a value that is not an object,
            // because it reads as an empty object.
            if (e.type.isEmpty())
                continue;
            if (e.type == QLatin1String("text"))
                e.type = QStringLiteral("vxkit_text");
            e.id = element.value(QLatin1String("id")).toString();
            e.json = QJsonDocument(element).toJson(QJsonDocument::Compact);
            e.shown = true;
            list.append(e);
        }
        if (!list.isEmpty())
            out->insert(QString::number(i), list);
    }
    // Keys that were already in *out before the call also count toward success.
    return !out->isEmpty();
}

VisionMarkKit::VisionMarkKit(VisionGraphicsItem *item, QObject *parent)
    : QObject(parent)
    , item(item)
{
}

VisionMarkKit::~VisionMarkKit()
{
    qDebug() << "VisionMarkKit::~VisionMarkKit()...";
    for (const auto &list : qAsConst(marks))
        qDeleteAll(list);
}

void VisionMarkKit::clear()
{
    for (const auto &list : qAsConst(marks))
        qDeleteAll(list);
    marks.clear();
    if (item)
        item->refresh();
}

bool VisionMarkKit::setResults(const QRectF &imageRect, const VisionResultMap &results)
{
    clear();
    int made = 0;
    int dropped = 0;
    for (auto it = results.constBegin(); it != results.constEnd(); ++it) {
        QVector<ZDMarkBase *> list;
        for (const VisionResultElement &e : it.value()) {
            if (!e.shown)
                continue;
            // Once 10000 marks exist, every further shown element is counted as dropped. Elements
            // the factory cannot make count as neither made nor dropped.
            if (made >= kMaxMarks) {
                ++dropped;
                continue;
            }
            ZDMarkBase *mark = ZDMarksMnt::instance()->create(e.type, e.id, 0, nullptr);
            if (!mark)
                continue;
            // Each mark gets the image rectangle and its own element JSON.
            mark->setData(imageRect, QVariant(e.json));
            list.append(mark);
            ++made;
        }
        if (!list.isEmpty())
            marks.insert(it.key(), list);
    }
    if (dropped > 0)
        qWarning() << "VisionMarkKit: result of more than" << kMaxMarks << "marks," << dropped << "elements dropped";
    if (item)
        item->refresh();
    return true;
}

void VisionMarkKit::paint(QPainter *painter)
{
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
        // An empty visibleKeys shows every position. Otherwise only the listed keys are painted.
        if (!visibleKeys.isEmpty() && !visibleKeys.contains(it.key()))
            continue;
        for (ZDMarkBase *mark : it.value())
            mark->paint(painter);
    }
}

int VisionMarkKit::markCount() const
{
    int n = 0;
    for (const auto &list : marks)
        n += list.size();
    return n;
}
