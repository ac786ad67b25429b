#pragma once
// The vision side of a simulated smart camera: its solutions and their commands over 7E07
// (SOLLST, SOLCUR, SOLNEW, SOLDEL, SOLUSE, SOLRNM, SOLDAT, SOLSAV; RUN* and TST* acknowledged
// and recorded; RUNQTR answered with the image block the tests set, else a live image). The device model consults it for 7E07 frames when its identity is a vision
// camera. Kept under the simulated device's lock like the rest of its model.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace zdsim {

// One stored model or template of the camera's resource trees.
struct SimResEntry
{
    QString uuid;
    QString name;
    QString path;
    QString op;
    QByteArray bytes;
    QByteArray thumbnail; // templates only
};

struct SimResGroup
{
    QString uuid;
    QString name;
    QList<SimResEntry> entries;
};

struct SimSolution
{
    QString solId;
    QString solName;
    quint32 createTime = 0;
    quint32 modifyTime = 0;
    QByteArray data; // the stored document
};

class SimVisionCamera
{
public:
    QList<SimSolution> solutions; // in list order
    QString currentId;            // empty: none
    quint32 clock = 1700000000;   // creation and modification times
    bool listWithoutCurUsed = false;
    bool timesAsNumbers = false;  // JSON numbers instead of texts
    // RUN*/TST* codes and SOLSAV blocks received, as (code, payload).
    QList<QPair<QString, QByteArray>> recorded;
    // The resource trees: models (AMO…, OSTLOD) and templates (BMI…).
    QList<SimResGroup> models;
    QList<SimResGroup> templates;
    // The reply block to RUNQTR as the tests set it ("imgData" and "imgType"); when empty, a live
    // image: a BMP of the size below.
    QByteArray runQtrReply;
    int liveImageWidth = 64;
    int liveImageHeight = 48;
    // Every upload block received (AMOLOD, OSTLOD, BMILOD), as (code, payload).
    QList<QPair<QString, QByteArray>> uploads;

    // Frames with this code are read (and recorded) but never answered.
    void neverAnswer(const QString &code) { m_silent.append(code); }

    // The next `count` replies to `code` (-1: all) carry `bytes` with `status` (ACK 0x06, NAK 0x15).
    void overrideReply(const QString &code, const QByteArray &bytes, char status, int count = -1);

    // The answer to a 7E07 command (the text after its code); false for codes it does not handle.
    // status 0: read, but not to be answered.
    bool answer(const QString &code, const QByteArray &body, QByteArray &reply, char &status);

    // Named-field blocks, written and read with the simulator's own code.
    static QByteArray namedFields(const QList<QPair<QByteArray, QByteArray>> &fields);
    static QMap<QByteArray, QByteArray> readNamedFields(const QByteArray &block);

private:
    struct Override
    {
        QByteArray bytes;
        char status;
        int count;
    };
    QMap<QString, Override> m_overrides;
    int m_nextId = 1;
    int m_nextResId = 1;
    QStringList m_silent;
    int indexOf(const QString &solId) const;
    void answerResource(const QString &code, const QByteArray &body, QByteArray &reply, char &status);
};

} // namespace zdsim
