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
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray number = read(tasks.filePath(tid + QStringLiteral("/syscall"))).split(' ').value(0).trimmed();
        if (number == QByteArray::number(SYS_poll) || number == QByteArray::number(SYS_ppoll)) {
            ++n;
        } else if (number == QByteArray::number(SYS_restart_syscall)) {
            // A poll that a stop (SIGSTOP, then SIGCONT) interrupted goes on as restart_syscall
            // until it returns, as do timed futex waits and sleeps: the place the thread sleeps
            // at in the kernel tells the poll apart.
            if (read(tasks.filePath(tid + QStringLiteral("/wchan"))).contains("poll"))
                ++n;
        }
    }
    return n;
}

} // namespace zdtest
