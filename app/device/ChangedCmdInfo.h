#pragma once
// One setting change as the command model records it: the command, its display name, the new and
// the previous value, and whether it is sent at once (flag 0) or held for a permanent save. A plain
// value, any thread.

#include <QMetaType>
#include <QString>
#include <QVariant>

struct ChangedCmdInfo
{
    QString cmd;      // six letters: tag and sub-tag
    QString name;     // translated display name
    QVariant value;   // the new value text (QByteArray or QString) or a number
    QVariant oldValue;
    int flag = 0;     // 0 sent at once; non-zero deferred until a permanent save
};

Q_DECLARE_METATYPE(ChangedCmdInfo)
