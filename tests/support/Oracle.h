#pragma once
// Runs an outside program that checks our output (unzip, zipinfo, xlrd, base64, Python with
// OpenCV and numpy, FTP clients), with a bound. `run` blocks; `start` and `wait` keep the caller's
// event loop turning, for clients of a server that lives in the test itself.

#include "TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace oracle {

struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Result run(const QString &program, const QStringList &args, const QByteArray &input = QByteArray(),
                  int timeoutMs = 120000)
{
    Result r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(zdtest::kHangBoundMs)) {
        r.err = "cannot start " + program.toUtf8();
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(zdtest::kHangBoundMs);
        r.err = "timed out: " + program.toUtf8();
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Starts program without waiting for it; nullptr when it cannot start.
inline std::unique_ptr<QProcess> start(const QString &program, const QStringList &args,
                                       const QByteArray &input = QByteArray())
{
    auto p = std::make_unique<QProcess>();
    p->start(program, args);
    if (!p->waitForStarted(zdtest::kHangBoundMs))
        return nullptr;
    if (!input.isEmpty())
        p->write(input);
    p->closeWriteChannel();
    return p;
}

// Waits for a started program in an event loop of its own, so a server living in the caller
// is served without pause; kills the program after timeoutMs.
inline Result wait(QProcess *p, int timeoutMs = 120000)
{
    Result r;
    if (!p) {
        r.err = "not started";
        return r;
    }
    if (p->state() != QProcess::NotRunning) {
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QObject::connect(p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(zdtest::kHangBoundMs);
        r.err = "timed out: " + p->program().toUtf8() + "\n" + p->readAllStandardError();
        return r;
    }
    r.out = p->readAllStandardOutput();
    r.err = p->readAllStandardError();
    r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    return r;
}

// Debian's Python modules (xlrd, cv2, numpy) load only under the system interpreter.
inline QString python() { return QStringLiteral("/usr/bin/python3"); }

} // namespace oracle
