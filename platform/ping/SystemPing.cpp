/*
 * Pings an IPv4 address once with the system ping program and reports whether the merged output
 * held a reply line. canonicalIpv4 acts as the gate: pingAddress starts a process only when it
 * returns non-empty text, and passes exactly that text as the last argument. One deadline covers
 * both starting and finishing the process. Anything still running after that is killed and reaped
 * before the output is read.
 */
#include "SystemPing.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace zdping {

namespace {

// After a kill the process ends at once; this only bounds a system that does not deliver it.
constexpr int kReapWaitMs = 1000;

} // namespace

QString canonicalIpv4(const QString &text)
{
    // [0-9], not \d: \d also takes other scripts' digits.
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = dotted.match(text);
    if (!match.hasMatch())
        return QString();
    QStringList octets;
    for (int i = 1; i <= 4; ++i) {
        const int value = match.capturedRef(i).toInt();
        if (value > 255)
            return QString();
        octets << QString::number(value);
    }
    return octets.join(QLatin1Char('.'));
}

PingReply pingAddress(const QString &address, int waitMs)
{
    PingReply reply;
    const QString target = canonicalIpv4(address);
    if (target.isEmpty()) {
        qWarning().noquote() << "pingAddress: not a dotted IPv4 address, nothing run:" << address;
        return reply;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ping"));
    if (program.isEmpty()) {
        qWarning().noquote() << "pingAddress: no ping program on PATH; address" << target << "taken as free";
        return reply;
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Starting and finishing share one deadline. With waitMs 1000, a start that takes 300 ms
    // leaves about 700 ms to finish. A negative wait counts as zero, and each wait gets at least 1
    // ms, so it never becomes the unbounded -1.
    const QDeadlineTimer deadline(qMax(0, waitMs));
    process.start(program, {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                            QStringLiteral("1"), target});
    if (process.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime()))))
        process.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())));
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kReapWaitMs);
    }
    reply.output = QString::fromUtf8(process.readAll());
    reply.replied = reply.output.contains(QLatin1String("ttl")) || reply.output.contains(QLatin1String("TTL"));
    return reply;
}

} // namespace zdping
