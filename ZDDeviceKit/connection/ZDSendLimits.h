#pragma once
// Time limits of the send paths, kept apart so they can be checked on their own.

#include <QByteArray>
#include <QString>

namespace zdkit {

namespace ZDSendLimits {

constexpr int kDefault7E01TimeoutMs = 4500;
constexpr int kImageReplyTimeoutMs = 60000;
constexpr int kImageSilenceMs = 5000;
constexpr int kIdleReadMs = 30;
constexpr int kChunkBytes = 10240;
constexpr int kChunkPauseMs = 25;

// The caller's time-out, but at least 1 ms per 100 bytes of frame.
inline int effectiveTimeout(int timeout, int frameSize)
{
    return qMax(timeout, frameSize / 100);
}

// Silence allowed while a 7E07 reply is awaited: 10 s per MiB of frame, at least 3 s
// (60 s for long calls), at most the request's time-out.
inline int silenceLimit7E07(qint64 frameSize, int requestTimeout)
{
    const qint64 estimate = (frameSize * 10000 + 524288) / 1048576;
    const qint64 floor = requestTimeout >= 120000 ? 60000 : 3000;
    return int(qMax(floor, qMin(estimate, qint64(requestTimeout))));
}

inline bool isImageReadBack(const QString &code)
{
    return code == QLatin1String("IMGGET") || code == QLatin1String("IMGTGT") || code == QLatin1String("IMGBGT")
        || code == QLatin1String("IMGJGT");
}

// Image read-back commands that give up after 5 s of silence.
inline bool imageWaitOn(const QString &code, const QByteArray &parameter)
{
    if (code == QLatin1String("IMGJGT") || code == QLatin1String("IMGTGT") || code == QLatin1String("IMGBGT"))
        return true;
    return code == QLatin1String("IMGGET") && !parameter.contains("3T");
}

// A frame's bytes as a log line may show them: at most the first 30, and never the payload of a
// camera login ("USRLGI"), which carries the password.
inline QByteArray forLog(const QByteArray &frame)
{
    const int login = frame.indexOf("USRLGI");
    if (login >= 0)
        return frame.left(qMin(30, login + 6)) + "<login data withheld>";
    return frame.left(30);
}

} // namespace ZDSendLimits

} // namespace zdkit
