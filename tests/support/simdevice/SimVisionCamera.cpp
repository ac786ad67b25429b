/*
 * Answers a vision camera's 7E07 commands against in-memory state: solutions with a current id,
 * and two trees of groups and entries for models and templates. answer() rejects unknown codes and
 * records runs, tests, saves and uploads. It then gives silenced codes precedence, then overrides,
 * and only then the built-in behaviour. Resource codes go to answerResource(), which picks the
 * tree by the code's prefix and the action by its last three letters. Requests are JSON texts,
 * except SOLSAV and uploads, which are named-field blocks. Replies are compact JSON or named-field
 * blocks.
 */
#include "SimVisionCamera.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zdsim {

namespace {
constexpr char kVisionAck = 0x06;
constexpr char kVisionNak = 0x15;

QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
// A body that is not JSON, or a key that is missing or not a string, gives an empty string.
// Lookups then find no match and the caller answers NAK.
QString requestText(const QByteArray &body, const char *key)
{
    return QJsonDocument::fromJson(body).object().value(QLatin1String(key)).toString();
}
} // namespace

// A later override for the same code replaces the earlier one. A count of 0 or below never runs
// out, because only a positive count is decremented.
void SimVisionCamera::overrideReply(const QString &code, const QByteArray &bytes, char status, int count)
{
    m_overrides.insert(code, Override{bytes, status, count});
}

int SimVisionCamera::indexOf(const QString &solId) const
{
    for (int i = 0; i < solutions.size(); ++i)
        if (solutions.at(i).solId == solId)
            return i;
    return -1;
}

// Each field is one name-length byte, the name, the value size as 4 bytes with the lowest byte
// first, then the value. For example, ("solId", "sol1") becomes 05 "solId" 04 00 00 00 "sol1".
QByteArray SimVisionCamera::namedFields(const QList<QPair<QByteArray, QByteArray>> &fields)
{
    QByteArray out;
    for (const auto &f : fields) {
        out.append(char(f.first.size()));
        out.append(f.first);
        const quint32 n = quint32(f.second.size());
        for (int i = 0; i < 4; ++i)
            out.append(char((n >> (8 * i)) & 0xff));
        out.append(f.second);
    }
    return out;
}

QMap<QByteArray, QByteArray> SimVisionCamera::readNamedFields(const QByteArray &block)
{
    QMap<QByteArray, QByteArray> out;
    int pos = 0;
    while (pos < block.size()) {
        const int nameLength = quint8(block.at(pos));
        // A zero name length or a header cut short ends the read; fields read so far are kept.
        if (nameLength == 0 || pos + 1 + nameLength + 4 > block.size())
            break;
        const QByteArray name = block.mid(pos + 1, nameLength);
        pos += 1 + nameLength;
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n |= quint32(quint8(block.at(pos + i))) << (8 * i);
        pos += 4;
        // A value claiming more bytes than remain ends the read. A repeated name keeps the value
        // read last.
        if (n > quint32(block.size() - pos))
            break;
        out.insert(name, block.mid(pos, int(n)));
        pos += int(n);
    }
    return out;
}

bool SimVisionCamera::answer(const QString &code, const QByteArray &body, QByteArray &reply, char &status)
{
    static const QStringList handled = {"SOLLST", "SOLCUR", "SOLNEW", "SOLDEL", "SOLUSE", "SOLRNM", "SOLDAT",
                                        "SOLSAV", "RUNONE", "RUNSTX", "RUNSTP", "RUNQTR", "TSTONE", "TSTSTX", "TSTSTP",
                                        "RUNTPL"};
    static const QStringList resources = {"AMOLST", "AMONGR", "AMODGR", "AMODEL", "AMOLOD", "OSTLOD", "BMILST",
                                          "BMINGR", "BMIDGR", "BMIDEL", "BMILOD", "BMIGTH", "BMIGOR"};
    const bool resource = resources.contains(code);
    if (!handled.contains(code) && !resource)
        return false;
    // Recording happens before the silence and override checks, so those codes are still recorded.
    if (code.startsWith(QLatin1String("RUN")) || code.startsWith(QLatin1String("TST")) || code == QLatin1String("SOLSAV"))
        recorded.append({code, body});
    if (code == QLatin1String("AMOLOD") || code == QLatin1String("OSTLOD") || code == QLatin1String("BMILOD"))
        uploads.append({code, body});
    // Status 0 tells the caller to read the frame and send nothing.
    if (m_silent.contains(code)) {
        reply.clear();
        status = 0;
        return true;
    }

    const auto over = m_overrides.find(code);
    if (over != m_overrides.end()) {
        reply = over->bytes;
        status = over->status;
        // A positive count is spent one reply at a time. With count 2, two replies carry the
        // override, then it is erased and the third gets the default answer.
        if (over->count > 0 && --over->count == 0)
            m_overrides.erase(over);
        return true;
    }

    // The default is an empty ACK, which the branches below fill in or turn into NAK.
    reply.clear();
    status = kVisionAck;
    // The OCR template set of a model: only what a test sets with overrideReply.
    if (code == QLatin1String("RUNTPL")) {
        status = kVisionNak;
        return true;
    }
    if (resource) {
        answerResource(code, body, reply, status);
        return true;
    }
    if (code == QLatin1String("RUNQTR")) {
        // The block the tests set, else a live image of the set size.
        if (!runQtrReply.isEmpty()) {
            reply = runQtrReply;
            return true;
        }
        // qMax keeps a zero or negative size from making a null image that would save nothing.
        QImage image(qMax(1, liveImageWidth), qMax(1, liveImageHeight), QImage::Format_RGB888);
        image.fill(QColor(40, 120, 200));
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        reply = namedFields({{"imgData", bmp}, {"imgType", "bmp"}});
        return true;
    }
    if (code == QLatin1String("SOLLST")) {
        QJsonArray list;
        for (const SimSolution &s : solutions) {
            QJsonObject o{{"solId", s.solId}, {"solName", s.solName}};
            // Times go out either as JSON numbers or as decimal texts, e.g. 1700000000 or
            // "1700000000".
            if (timesAsNumbers) {
                o.insert("createTime", double(s.createTime));
                o.insert("modifyTime", double(s.modifyTime));
            } else {
                o.insert("createTime", QString::number(s.createTime));
                o.insert("modifyTime", QString::number(s.modifyTime));
            }
            list.append(o);
        }
        QJsonObject o{{"list", list}};
        if (!listWithoutCurUsed)
            o.insert("curUsed", currentId);
        reply = compact(o);
    } else if (code == QLatin1String("SOLCUR")) {
        reply = compact(QJsonObject{{"solId", currentId}});
    } else if (code == QLatin1String("SOLNEW")) {
        SimSolution s;
        // Ids run sol1, sol2 and so on from a counter that never goes back, so a deleted id is not
        // given out again.
        s.solId = QStringLiteral("sol%1").arg(m_nextId++);
        s.solName = requestText(body, "solName");
        s.createTime = s.modifyTime = clock;
        solutions.append(s);
        reply = compact(QJsonObject{{"solId", s.solId}});
    } else if (code == QLatin1String("SOLDEL") || code == QLatin1String("SOLUSE") || code == QLatin1String("SOLRNM")) {
        const int i = indexOf(requestText(body, "solId"));
        if (i < 0) {
            status = kVisionNak;
        } else if (code == QLatin1String("SOLDEL")) {
            // Deleting the current solution leaves no current one instead of an id that no longer
            // exists.
            if (solutions.at(i).solId == currentId)
                currentId.clear();
            solutions.removeAt(i);
        } else if (code == QLatin1String("SOLUSE")) {
            currentId = solutions.at(i).solId;
        } else {
            solutions[i].solName = requestText(body, "solName");
        }
    } else if (code == QLatin1String("SOLDAT")) {
        const int i = indexOf(requestText(body, "solId"));
        if (i < 0)
            status = kVisionNak;
        else
            reply = namedFields({{"solId", solutions.at(i).solId.toUtf8()}, {"solData", solutions.at(i).data}});
    } else if (code == QLatin1String("SOLSAV")) {
        // SOLSAV comes as a named-field block; an unknown or missing solId gets NAK and changes
        // nothing.
        const QMap<QByteArray, QByteArray> fields = readNamedFields(body);
        const int i = indexOf(QString::fromUtf8(fields.value("solId")));
        if (i < 0) {
            status = kVisionNak;
        } else {
            solutions[i].data = fields.value("solData");
            solutions[i].modifyTime = clock;
        }
    }
    return true;
}

namespace {
// Linear search that returns the first group with the uuid, or -1; simEntryIndex does the same
// within one group.
int simGroupIndex(const QList<SimResGroup> &groups, const QString &uuid)
{
    for (int i = 0; i < groups.size(); ++i)
        if (groups.at(i).uuid == uuid)
            return i;
    return -1;
}

int simEntryIndex(const SimResGroup &group, const QString &uuid)
{
    for (int i = 0; i < group.entries.size(); ++i)
        if (group.entries.at(i).uuid == uuid)
            return i;
    return -1;
}

// The camera's thumbnail of an image: a short, recognisable part of it.
QByteArray simThumbnail(const QByteArray &image) { return QByteArray("thumb:") + image.left(32); }
} // namespace

void SimVisionCamera::answerResource(const QString &code, const QByteArray &body, QByteArray &reply, char &status)
{
    // BMI codes work on templates; AMO codes and OSTLOD work on models. code.mid(3) is the action,
    // e.g. "OSTLOD" gives "LOD".
    QList<SimResGroup> &tree = code.startsWith(QLatin1String("BMI")) ? templates : models;
    const QString verb = code.mid(3);
    if (verb == QLatin1String("LST")) {
        QJsonArray top;
        for (const SimResGroup &g : tree) {
            QJsonArray second;
            for (const SimResEntry &e : g.entries)
                second.append(QJsonObject{{"UUID", e.uuid}, {"Name", e.name}, {"Path", e.path}, {"Operator", e.op}});
            top.append(QJsonObject{{"UUID", g.uuid}, {"Name", g.name}, {"SecondLevelNodes", second}});
        }
        reply = compact(QJsonObject{{"TopLevelNodes", top}});
    } else if (verb == QLatin1String("NGR")) {
        SimResGroup g;
        // Groups and entries share m_nextResId, so "grp-1" may be followed by "mdl-2".
        g.uuid = QStringLiteral("grp-%1").arg(m_nextResId++);
        g.name = requestText(body, "TopLevelNodes-Name");
        tree.append(g);
        reply = compact(QJsonObject{{"TopLevelNodes-UUID", g.uuid}, {"TopLevelNodes-Name", g.name}});
    } else if (verb == QLatin1String("DGR")) {
        // Removing a group removes its entries with it.
        const int i = simGroupIndex(tree, requestText(body, "TopLevelNodes-UUID"));
        if (i < 0)
            status = kVisionNak;
        else
            tree.removeAt(i);
    } else if (verb == QLatin1String("DEL")) {
        const int i = simGroupIndex(tree, requestText(body, "TopLevelNodes-UUID"));
        // An unknown group makes j -1 as well, so a missing group or a missing entry both get NAK.
        const int j = i < 0 ? -1 : simEntryIndex(tree.at(i), requestText(body, "SecondLevelNodes-UUID"));
        if (j < 0)
            status = kVisionNak;
        else
            tree[i].entries.removeAt(j);
    } else if (verb == QLatin1String("LOD")) {
        const QMap<QByteArray, QByteArray> fields = readNamedFields(body);
        // The JSON info field's name depends on the upload code. It carries the target group and
        // the entry's name and operator.
        const QByteArray jsonField = code == QLatin1String("AMOLOD")   ? QByteArray("ModelJsonInfo")
                                     : code == QLatin1String("OSTLOD") ? QByteArray("OCRJsonInfo")
                                                                       : QByteArray("ImgJsonInfo");
        const QJsonObject json = QJsonDocument::fromJson(fields.value(jsonField)).object();
        const int i = simGroupIndex(tree, json.value("TopLevelNodes-UUID").toString());
        const QByteArray data = fields.value("data");
        // An upload needs an existing group and non-empty data; otherwise it gets NAK and nothing
        // is stored.
        if (i < 0 || data.isEmpty()) {
            status = kVisionNak;
            return;
        }
        SimResEntry e;
        const bool image = code == QLatin1String("BMILOD");
        // Entry ids are "tpl-N" for templates and "mdl-N" for models, and the path is built from
        // that id.
        e.uuid = QStringLiteral("%1-%2").arg(image ? "tpl" : "mdl").arg(m_nextResId++);
        e.name = json.value("SecondLevelNodes-Name").toString();
        e.path = QStringLiteral("/data/%1/%2").arg(image ? "templates" : "models", e.uuid);
        e.op = json.value("Operator").toString();
        e.bytes = data;
        if (image)
            e.thumbnail = simThumbnail(data);
        tree[i].entries.append(e);
        const QByteArray info = compact(QJsonObject{{"SecondLevelNodes-UUID", e.uuid}, {"Path", e.path}});
        if (image)
            reply = namedFields({{"ImgJsonInfo", info}, {"data", e.thumbnail}});
        else
            reply = namedFields({{"ModelJsonInfo", info}});
    } else if (verb == QLatin1String("GTH") || verb == QLatin1String("GOR")) {
        // GTH answers the stored thumbnail and GOR the full bytes. Only BMI codes reach this
        // branch, so entries here are templates.
        const int i = simGroupIndex(tree, requestText(body, "TopLevelNodes-UUID"));
        const int j = i < 0 ? -1 : simEntryIndex(tree.at(i), requestText(body, "SecondLevelNodes-UUID"));
        if (j < 0) {
            status = kVisionNak;
            return;
        }
        const SimResEntry &e = tree.at(i).entries.at(j);
        const QByteArray info = compact(QJsonObject{{"SecondLevelNodes-UUID", e.uuid}, {"Path", e.path}});
        reply = namedFields({{"ImgJsonInfo", info}, {"data", verb == QLatin1String("GTH") ? e.thumbnail : e.bytes}});
    } else {
        // All resource codes listed in answer() have one of the actions above, so this is reached
        // only for a code outside them.
        status = kVisionNak;
    }
}

} // namespace zdsim
