#pragma once
// Seeds that stand for documents too deep to keep as files. An input
//   <?depth N?>\nPREFIX\nOPEN\nCLOSE\nSUFFIX
// is read as PREFIX, OPEN N times, CLOSE N times, SUFFIX (N up to 10^6, at most 16 MB in all), so
// a seed of a few bytes hands a reader 10^5 or 10^6 nested elements. Any other input stands as
// it is.

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

namespace fuzzdepth {

inline QByteArray expand(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    static const QByteArray head("<?depth ");
    const int end = input.indexOf("?>\n");
    if (!input.startsWith(head) || end < 0)
        return input;
    bool ok = false;
    const int levels = input.mid(head.size(), end - head.size()).toInt(&ok);
    const QList<QByteArray> parts = input.mid(end + 3).split('\n');
    if (!ok || levels < 0 || levels > 1000000 || parts.size() != 4)
        return input;
    const qint64 total = qint64(levels) * (parts[1].size() + parts[2].size()) + parts[0].size() + parts[3].size();
    if (total > qint64(16) << 20)
        return input;
    return parts[0] + parts[1].repeated(levels) + parts[2].repeated(levels) + parts[3];
}

} // namespace fuzzdepth
