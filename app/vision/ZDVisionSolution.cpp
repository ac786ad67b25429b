/*
 * Runs the camera's solution commands and keeps a local picture of their results: the solution
 * list keyed by modification time, the current solution id and the device's data folder. Each
 * public operation builds a small JSON or named-field payload, sends it through command(), and on
 * an ACK updates the cache and emits the matching signal. command() reports through `alive`
 * whether this object survived the wait, and callers that go on after a nested command re-check
 * with their own QPointer. init() must run first so that the data folder is set and the list is
 * read once.
 */
#include "vision/ZDVisionSolution.h"

#include "base/JsonHelpers.h"
#include "base/NamedFieldBlock.h"
#include "base/ZDConfig.h"
#include "device/ZDDeviceConnector.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>

#include <initializer_list>
#include <utility>

namespace {
// Timeout for list, create, delete, activate, rename, current, fetch and save commands.
constexpr int kSolutionListTimeoutMs = 60000;
// Timeout for run and test commands, which may take much longer on the camera.
constexpr int kSolutionRunTimeoutMs = 120000;
// Minimum total duration that timedCommand enforces for each run or test command.
constexpr int kSolutionRunMinimumMs = 500;

// Builds a compact JSON object of string members, e.g. {{"solId", "a"}} gives {"solId":"a"}; a
// repeated key keeps its last value.
QByteArray solCmdJson(std::initializer_list<std::pair<const char *, QString>> members)
{
    QJsonObject object;
    for (const auto &m : members)
        object.insert(QLatin1String(m.first), m.second);
    return jsonToBytes(object, QJsonDocument::Compact);
}

// Reads a time sent as a decimal string, e.g. "1700" gives 1700; a missing, empty, negative or
// non-numeric value gives 0.
quint32 solCmdTime(const QJsonObject &object, const QString &key)
{
    QString text;
    if (!jsonString(object, key, &text) || text.isEmpty())
        return 0;
    return text.toUInt(); // 0 when not a number
}
} // namespace

ZDVisionSolution::ZDVisionSolution(QPointer<ZDDeviceConnector> connector, QObject *parent)
    : QObject(parent), m_connector(std::move(connector))
{
}

ZDVisionSolution::~ZDVisionSolution()
{
    qDebug() << "ZDVisionSolution::~ZDVisionSolution...";
}

bool ZDVisionSolution::command(const QString &code, const QByteArray &payload, int timeoutMs, QByteArray &reply,
                               bool &alive)
{
    // Set before any early return, so a missing connection reads as a failure with the object
    // still alive.
    alive = true;
    if (!m_connector)
        return false;
    // sendCmd waits in a local event loop, during which this object may be deleted; the guard
    // shows whether members may still be touched afterwards.
    QPointer<ZDVisionSolution> self(this);
    const EDataResult result = m_connector->sendCmd(Protocol_7E07, code, reply, payload, nullptr, timeoutMs);
    if (!self) {
        alive = false;
        return false;
    }
    return result == DataResult_ACK;
}

bool ZDVisionSolution::init()
{
    if (!m_connector)
        return false;
    // The serial number names the data folder, with the device id as the fallback when the camera
    // reports none.
    QString key = m_connector->infoValue(QStringLiteral("Serial Number"));
    if (key.isEmpty())
        key = m_connector->deviceId();
    m_dataFolder = ZDConfig::instance()->deviceDataPath(key);
    if (m_dataFolder.isEmpty())
        return false;
    // The list's result is ignored so that a failed list does not fail the login.
    updateSolutionList();
    return true;
}

bool ZDVisionSolution::refresh()
{
    return m_connector && updateSolutionList();
}

bool ZDVisionSolution::updateSolutionList()
{
    QByteArray reply;
    bool alive = true;
    if (!command(QStringLiteral("SOLLST"), QByteArray(), kSolutionListTimeoutMs, reply, alive))
        return false;
    qDebug() << "SOLLST:" << reply;
    // An empty object means no usable reply, and the old list is kept, because the clear below
    // only runs after a good parse.
    const QJsonObject object = parseJsonObject(reply);
    if (object.isEmpty())
        return false;
    // The whole list is rebuilt from the reply, so solutions the camera no longer reports
    // disappear from the cache.
    m_solutions.clear();
    const QJsonArray list = jsonArray(object, QStringLiteral("list"));
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        SolutionInfo info;
        jsonString(entry, QStringLiteral("solId"), &info.solId);
        jsonString(entry, QStringLiteral("solName"), &info.solName);
        info.createTime = solCmdTime(entry, QStringLiteral("createTime"));
        info.modifyTime = solCmdTime(entry, QStringLiteral("modifyTime"));
        m_solutions.insert(info.modifyTime, info); // before equal keys: later list entries first
    }
    jsonString(object, QStringLiteral("curUsed"), &m_currentId);
    emit solutionListChanged();
    return true;
}

bool ZDVisionSolution::newSolution(const QString &name)
{
    QByteArray reply;
    bool alive = true;
    if (!command(QStringLiteral("SOLNEW"), solCmdJson({{"solName", name}}), kSolutionListTimeoutMs, reply, alive))
        return false;
    QString id;
    jsonStringFromBytes(reply, QStringLiteral("solId"), &id);
    // updateSolutionList runs another command and emits a signal, and either may delete this
    // object, so it is checked before touching m_currentId.
    QPointer<ZDVisionSolution> self(this);
    // The camera made a solution even without telling its id: list again so that it shows.
    updateSolutionList();
    if (!self)
        return false;
    // A new solution becomes the current one only when none is active yet and the camera reported
    // its id.
    if (!id.isEmpty() && m_currentId.isEmpty())
        useSolution(id);
    return !id.isEmpty();
}

bool ZDVisionSolution::deleteSolution(const QString &solId)
{
    QByteArray reply;
    bool alive = true;
    if (!command(QStringLiteral("SOLDEL"), solCmdJson({{"solId", solId}}), kSolutionListTimeoutMs, reply, alive))
        return false;
    // The list is refreshed whatever its result; success means only that SOLDEL was acknowledged.
    updateSolutionList();
    return true;
}

bool ZDVisionSolution::useSolution(const QString &solId)
{
    QByteArray reply;
    bool alive = true;
    if (!command(QStringLiteral("SOLUSE"), solCmdJson({{"solId", solId}}), kSolutionListTimeoutMs, reply, alive))
        return false;
    // The cached id changes only after the camera acknowledged, so a failed switch keeps the
    // previous one.
    m_currentId = solId;
    emit currentSolutionChanged(solId);
    return true;
}

bool ZDVisionSolution::renameSolution(const QString &solId, const QString &name)
{
    QByteArray reply;
    bool alive = true;
    if (!command(QStringLiteral("SOLRNM"), solCmdJson({{"solId", solId}, {"solName", name}}), kSolutionListTimeoutMs,
                 reply, alive))
        return false;
    // Only the cached entry is renamed, without a new list; its modifyTime key stays, so its
    // position is unchanged, and an id not in the cache still returns true without a signal.
    for (auto it = m_solutions.begin(); it != m_solutions.end(); ++it) {
        if (it->solId == solId) {
            it->solName = name;
            emit solutionInfoChanged(solId);
            break;
        }
    }
    return true;
}

QString ZDVisionSolution::currentSolutionId(bool force)
{
    // Without force, a known id is returned without asking the camera; the camera is asked only
    // when the cache is empty or force is set.
    if (!force && !m_currentId.isEmpty())
        return m_currentId;
    if (!m_connector)
        return m_currentId;
    QByteArray reply;
    bool alive = true;
    if (!command(QStringLiteral("SOLCUR"), QByteArray(), kSolutionListTimeoutMs, reply, alive))
        return QString();
    const QJsonObject object = parseJsonObject(reply);
    if (object.isEmpty())
        return QString();
    jsonString(object, QStringLiteral("solId"), &m_currentId);
    qDebug() << "SOLCUR:" << reply << m_currentId;
    return m_currentId;
}

QString ZDVisionSolution::currentSolutionName()
{
    const QString id = currentSolutionId(false);
    // The name comes from the cached list, so an id that the list does not hold gives an empty
    // name.
    return id.isEmpty() ? QString() : solutionInfo(id).solName;
}

QString ZDVisionSolution::cachedCurrentSolutionName() const
{
    return m_currentId.isEmpty() ? QString() : solutionInfo(m_currentId).solName;
}

SolutionInfo ZDVisionSolution::solutionInfo(const QString &solId) const
{
    // Linear search over the cache; an unknown id gives a default SolutionInfo with empty strings
    // and zero times.
    for (const SolutionInfo &info : m_solutions)
        if (info.solId == solId)
            return info;
    return SolutionInfo();
}

QString ZDVisionSolution::solutionData(const QString &solId)
{
    if (!m_connector || solId.isEmpty())
        return QString();
    QByteArray reply;
    bool alive = true;
    if (!command(QStringLiteral("SOLDAT"), solCmdJson({{"solId", solId}}), kSolutionListTimeoutMs, reply, alive))
        return QString();
    const QMap<QString, QByteArray> fields = parseNamedFields(reply);
    const auto id = fields.constFind(QStringLiteral("solId"));
    // A reply whose solId is missing or differs from the one requested is discarded, so a stale
    // answer cannot pass for this solution.
    if (id == fields.constEnd() || QString::fromUtf8(id.value()) != solId)
        return QString();
    return QString::fromUtf8(fields.value(QStringLiteral("solData")));
}

bool ZDVisionSolution::saveSolution(const QString &solId, const QString &solData)
{
    // Empty id or data is refused before anything is sent.
    if (!m_connector || solId.isEmpty() || solData.isEmpty())
        return false;
    QByteArray payload;
    if (!appendNamedTextField(payload, QStringLiteral("solId"), solId)
        || !appendNamedTextField(payload, QStringLiteral("solData"), solData))
        return false;
    qDebug() << "SOLSAV:" << payload.size();
    QByteArray reply;
    bool alive = true;
    if (!command(QStringLiteral("SOLSAV"), payload, kSolutionListTimeoutMs, reply, alive))
        return false;
    qDebug() << "SOLSAV:" << reply;
    // Listeners receive the data that was sent, since the reply carries no copy of it.
    emit solutionDataChanged(solId, solData);
    return true;
}

bool ZDVisionSolution::timedCommand(const QString &code, const QByteArray &payload)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    bool alive = true;
    const bool ok = command(code, payload, kSolutionRunTimeoutMs, reply, alive);
    // A minimum duration, not a pause after the reply.
    const qint64 left = kSolutionRunMinimumMs - clock.elapsed();
    if (left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
    return ok && alive;
}

bool ZDVisionSolution::runSolution(int mode, const QString &triggerId)
{
    static const char *const codes[] = {"RUNONE", "RUNSTX", "RUNSTP"};
    if (mode < ModeOnce || mode > ModeStop)
        return false;
    const QByteArray payload = triggerId.isEmpty() ? QByteArray() : solCmdJson({{"triggerId", triggerId}});
    // Mode 1 to 3 maps to index 0 to 2, e.g. ModeStart (2) sends "RUNSTX"; an empty triggerId
    // sends an empty payload.
    return timedCommand(QLatin1String(codes[mode - 1]), payload);
}

bool ZDVisionSolution::testSolution(int mode, const QString &text)
{
    static const char *const codes[] = {"TSTONE", "TSTSTX", "TSTSTP"};
    if (mode < ModeOnce || mode > ModeStop || text.isEmpty())
        return false;
    // The text is sent as raw UTF-8, not wrapped in JSON like the run payload.
    return timedCommand(QLatin1String(codes[mode - 1]), text.toUtf8());
}
