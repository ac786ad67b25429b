#include "SimVisionCamera.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zdsim {

namespace {
constexpr char kVisionAck = 0x06;
constexpr char kVisionNak = 0x15;

QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
QString requestText(const QByteArray &body, const char *key)
{
    return QJsonDocument::fromJson(body).object().value(QLatin1String(key)).toString();
}
} // namespace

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
        if (nameLength == 0 || pos + 1 + nameLength + 4 > block.size())
            break;
        const QByteArray name = block.mid(pos + 1, nameLength);
        pos += 1 + nameLength;
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n |= quint32(quint8(block.at(pos + i))) << (8 * i);
        pos += 4;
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
                                        "SOLSAV", "RUNONE", "RUNSTX", "RUNSTP", "TSTONE", "TSTSTX", "TSTSTP"};
    if (!handled.contains(code))
        return false;
    if (code.startsWith(QLatin1String("RUN")) || code.startsWith(QLatin1String("TST")) || code == QLatin1String("SOLSAV"))
        recorded.append({code, body});

    const auto over = m_overrides.find(code);
    if (over != m_overrides.end()) {
        reply = over->bytes;
        status = over->status;
        if (over->count > 0 && --over->count == 0)
            m_overrides.erase(over);
        return true;
    }

    reply.clear();
    status = kVisionAck;
    if (code == QLatin1String("SOLLST")) {
        QJsonArray list;
        for (const SimSolution &s : solutions) {
            QJsonObject o{{"solId", s.solId}, {"solName", s.solName}};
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

} // namespace zdsim
