#pragma once
// A camera's run result and the marks that show it. ZDVisionResultParser reads the result JSON
// ({"position": [{"elements": [{"type", "id", "points", …}, …]}, …]}) into a map from the
// position index (decimal text) to its elements; VisionMarkKit makes one mark per element through
// the mark factory and paints them over the image, position by position in key order, optionally
// only the positions the user chose. GUI thread only.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

class QPainter;
class VisionGraphicsItem;
class ZDMarkBase;

struct VisionResultElement
{
    QString id;
    QString type;    // "text" is read as "vxkit_text"
    QByteArray json; // the whole element object, compact
    bool shown = true;
};

using VisionResultMap = QMap<QString, QVector<VisionResultElement>>;

// Adds the positions of the result text to *out (an existing key's list is replaced); true when
// *out then holds at least one position.
bool ZDVisionResultParser(const QByteArray &data, VisionResultMap *out);

class VisionMarkKit : public QObject
{
    Q_OBJECT
public:
    // A result makes at most this many marks; the rest are dropped.
    static constexpr int kMaxMarks = 10000;

    VisionMarkKit(VisionGraphicsItem *item, QObject *parent = nullptr);
    ~VisionMarkKit() override;

    // Deletes all marks and refreshes the item.
    void clear();
    // Replaces all marks by those made from the results; always true.
    bool setResults(const QRectF &imageRect, const VisionResultMap &results);
    // The marks of the visible positions (all while visibleKeys is empty), in key order.
    void paint(QPainter *painter);

    QStringList visibleKeys;

    const QMap<QString, QVector<ZDMarkBase *>> &markMap() const { return marks; }
    int markCount() const;

private:
    QMap<QString, QVector<ZDMarkBase *>> marks;
    VisionGraphicsItem *item = nullptr;
};
