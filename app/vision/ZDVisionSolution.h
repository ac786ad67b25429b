#pragma once
// A vision camera's solutions: the list (cached), the current one, creating, renaming, deleting
// and activating, a solution's document (fetch and store), runs and tests. Each operation is one
// command of the camera's JSON family through the connection object. The connection's login makes
// one per camera, as the connection's child.
//
// GUI thread. A command waits in a local event loop, in which this object (or the connection)
// may be deleted: every operation checks that it still exists before it touches anything.

#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QString>

class ZDDeviceConnector;

struct SolutionInfo
{
    QString solId;
    QString solName;
    quint32 createTime = 0;
    quint32 modifyTime = 0;
    bool flag = false;
};

class ZDVisionSolution : public QObject
{
    Q_OBJECT
public:
    // Run and test modes.
    enum { ModeOnce = 1, ModeStart = 2, ModeStop = 3 };

    ZDVisionSolution(QPointer<ZDDeviceConnector> connector, QObject *parent);
    ~ZDVisionSolution() override;

    // The device's data folder, then the list once; true whatever the list gives (a failed list
    // must not fail the login). False without a connection or data folder.
    bool init();
    // The list again; its result (false also without a connection).
    bool refresh();

    bool updateSolutionList();
    bool newSolution(const QString &name);
    bool deleteSolution(const QString &solId);
    bool useSolution(const QString &solId);
    bool renameSolution(const QString &solId, const QString &name);
    QString currentSolutionId(bool force = false);
    QString currentSolutionName();
    // What is known without asking the camera: the cached current id and its cached name.
    QString cachedCurrentSolutionId() const { return m_currentId; }
    QString cachedCurrentSolutionName() const;
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }
    SolutionInfo solutionInfo(const QString &solId) const;
    // By modifyTime; of equal times the one later in the camera's list comes first.
    QMultiMap<quint32, SolutionInfo> solutions() const { return m_solutions; }
    QString dataFolder() const { return m_dataFolder; }

    QString solutionData(const QString &solId);
    bool saveSolution(const QString &solId, const QString &solData);
    // Each lasts at least 500 ms; an unknown mode sends nothing.
    bool runSolution(int mode, const QString &triggerId);
    bool testSolution(int mode, const QString &text);

signals:
    void solutionListChanged();
    void solutionInfoChanged(const QString &solId);
    void solutionDataChanged(const QString &solId, const QString &solData);
    void currentSolutionChanged(const QString &solId);

private:
    // One command with protocol 7; false when the connection is gone, the reply is no ACK or this
    // object went away meanwhile (then nothing may be touched).
    bool command(const QString &code, const QByteArray &payload, int timeoutMs, QByteArray &reply, bool &alive);
    bool timedCommand(const QString &code, const QByteArray &payload);

    QString m_currentId;
    QMultiMap<quint32, SolutionInfo> m_solutions;
    QString m_dataFolder;
    QPointer<ZDDeviceConnector> m_connector;
};
