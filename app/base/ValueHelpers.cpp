/*
 * Implements the standalone helpers. None share state; the only statics are the cached system
 * locale and the random alphabet. The two waitWithEvents overloads funnel into the one that takes
 * a stop function.
 */
#include "base/ValueHelpers.h"

#include "ZDXml.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QLocale>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <QVarLengthArray>
#include <QWidget>

#include <cmath>
#include <limits>

namespace {

bool parseIpv4(const QString &text, quint32 *value)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 result = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const uint octet = part.toUInt();
        if (octet > 255)
            return false;
        result = (result << 8) | octet;
    }
    *value = result;
    return true;
}

} // namespace

QString currentTimeString(bool withDate, bool withTime, bool withMs)
{
    // The system locale is read once, on the first call, so later changes to it are not seen here.
    static const QLocale locale = QLocale::system();
    QString pattern;
    if (withDate)
        pattern = QStringLiteral("yyyy-MM-dd");
    if (withTime) {
        if (!pattern.isEmpty())
            pattern += QLatin1Char(' ');
        pattern += withMs ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss");
    } else if (withMs) {
        // Milliseconds without the time give "yyyy-MM-dd zzz", or just "zzz" without the date.
        pattern += withDate ? QStringLiteral(" zzz") : QStringLiteral("zzz");
    }
    if (pattern.isEmpty())
        return QString();
    return locale.toString(QDateTime::currentDateTime(), pattern);
}

QString getRandString(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    if (length > 0) {
        // Every region made (a project's open makes one per stored region) draws its id here: one
        // request to the system generator for all the draws, each bounded to 62 as
        // QRandomGenerator::bounded bounds it (the 32-bit draw times 62, its upper half).
        QVarLengthArray<quint32, 16> draws(length);
        QRandomGenerator::system()->fillRange(draws.data(), draws.size());
        text.resize(length);
        QChar *out = text.data();
        for (int i = 0; i < length; ++i)
            out[i] = QLatin1Char(alphabet[(quint64(draws[i]) * 62) >> 32]);
    }
    // qDebug's own filter drops a disabled message only after it has been formatted.
    const QLoggingCategory *log = QLoggingCategory::defaultCategory();
    if (!log || log->isDebugEnabled())
        qDebug() << "getRandString ret=" << text;
    return text;
}

QString newUuidString()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

double normalizeAngle(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    // For example, 720.5 gives 0.5, and exactly 360 gives 0.
    if (degrees >= 360.0)
        return std::fmod(degrees, 360.0);
    if (degrees < 0.0) {
        // fmod keeps the sign: (-360, 0]; a whole turn below zero becomes 360, not 0.
        const double rest = std::fmod(degrees, 360.0);
        // For example, -30 leaves fmod -30 and becomes 330.
        return rest + 360.0;
    }
    return degrees;
}

bool compareIpv4(const QString &a, const QString &b)
{
    quint32 left = 0;
    quint32 right = 0;
    // An invalid a sorts first against anything, so two invalid addresses each compare true
    // against the other.
    if (!parseIpv4(a, &left))
        return true;
    return parseIpv4(b, &right) && right < left;
}

int nextFreeNumber(int start, const QList<int> &used)
{
    int candidate = start;
    // Stops at INT_MAX even when INT_MAX is itself in used, so the result is then not free.
    while (used.contains(candidate) && candidate < std::numeric_limits<int>::max())
        ++candidate;
    return candidate;
}

bool appendXmlText(QDomNode &node, const QString &xml)
{
    QDomDocument parsed;
    if (!ZDXml::setContent(parsed, xml))
        return false;
    QDomDocument owner = node.isDocument() ? node.toDocument() : node.ownerDocument();
    // A node without an owner document gets the parsed element itself; otherwise the element is
    // deep-copied into the owner so it can be appended there.
    const QDomNode element = owner.isNull() ? QDomNode(parsed.documentElement())
                                            : owner.importNode(parsed.documentElement(), true);
    node.appendChild(element);
    return true;
}

bool childElementXml(const QDomNode &node, const QString &tagName, QString &xml)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement() && child.nodeName() == tagName) {
            QString text;
            QTextStream stream(&text);
            child.save(stream, 4);
            stream.flush();
            xml += text;
            return true;
        }
    }
    return false;
}

void waitWithEvents(int ms, const bool *stopA, const bool *stopB)
{
    waitWithEvents(ms, [stopA, stopB] { return (stopA && *stopA) || (stopB && *stopB); });
}

void waitWithEvents(int ms, const std::function<bool()> &stop)
{
    if (ms < 1)
        return;
    // A monotonic clock: a wait across midnight or a clock change still lasts ms.
    QElapsedTimer timer;
    timer.start();
    // The stop test runs before each round. A round handles events for up to 100 ms and then
    // sleeps 10 ms, so the wait can overrun ms by about one round.
    while (!(stop && stop())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(10);
        if (timer.elapsed() >= ms)
            break;
    }
}
