#pragma once
// Runs an outside program that checks our output (unzip, zipinfo, xlrd, base64, Python with
// OpenCV and numpy), with a bound.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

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
    if (!p.waitForStarted(10000)) {
        r.err = "cannot start " + program.toUtf8();
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = "timed out: " + program.toUtf8();
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Debian's Python modules (xlrd, cv2, numpy) load only under the system interpreter.
inline QString python() { return QStringLiteral("/usr/bin/python3"); }

} // namespace oracle
