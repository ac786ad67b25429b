#pragma once
// How many threads of this process are blocked in poll(2) or ppoll(2) right now, read from
// /proc (Linux). A test that must stop a thread while it waits learns this way that the thread
// has reached its wait, so that a stop without a wake-up shows.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/syscall.h>

namespace zdtest {

inline int threadsInPoll()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(tid + QStringLiteral("/syscall")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray number = file.readAll().split(' ').value(0).trimmed();
        if (number == QByteArray::number(SYS_poll) || number == QByteArray::number(SYS_ppoll))
            ++n;
    }
    return n;
}

} // namespace zdtest
