#pragma once
// The kinds of model the training tool trains, read once from trainingtype.xml of the training
// configuration folder: per kind the id the project stores, the display text of the wizard's
// lists and the task name the training service understands. Lookups compare exactly and answer
// from the first match. Created and loaded under a lock; afterwards only read.

#include <QList>
#include <QString>
#include <QStringList>

struct TaskType
{
    QString id;
    QString text;
    QString taskName;
};

class TrainingTaskTypes
{
public:
    static TrainingTaskTypes *instance();

    QStringList ids() const;
    QStringList texts() const;
    QString textOf(const QString &id) const;
    QString idOf(const QString &text) const;
    QString taskNameOf(const QString &id) const;

    QList<TaskType> types() const { return m_types; }

    // The types of one file, in file order; none when it is missing or does not open. A "Type"
    // without one of its children repeats the value of the type before it.
    static QList<TaskType> readFile(const QString &path);

    // Only for tests: reads the configuration file again (not thread-safe).
    void reloadForTest();

private:
    TrainingTaskTypes() = default;

    QList<TaskType> m_types;
};
