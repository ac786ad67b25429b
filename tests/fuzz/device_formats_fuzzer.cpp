// Device texts the command model reads: the first byte picks the target, the rest is the text.
// 0: a data-format list; its canonical form must read back as itself unless an entry holds one
// of the list's own separators (real entries are hexadecimal rules). 1: a multi-region text,
// split at the first 0x00 into the value and the device's range text; the result is bounded by
// the region limit whatever the ranges say.
#include "device/ZDDeviceCommand.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (data[0] % 2 == 0) {
        QString canonical, again;
        parseDataFormatList(QString::fromLatin1(text), canonical);
        parseDataFormatList(canonical, again);
        const bool plain = !canonical.contains(QLatin1Char(':')) && !canonical.contains(QLatin1Char(';'))
            && !canonical.contains(QLatin1Char('\r')) && !canonical.contains(QLatin1Char('\n'));
        if (plain && again != canonical)
            std::abort();
        return 0;
    }
    const int split = text.indexOf('\0');
    const QString value = QString::fromLatin1(split < 0 ? text : text.left(split));
    const QString ranges = QString::fromLatin1(split < 0 ? QByteArray() : text.mid(split + 1));
    const QString fitted = ZDDeviceCommand::fitRegionText(value, ranges, 640, 480);
    // 1024 regions of at most "1023I639L479T639R479B", or the value itself when there are no ranges.
    if (fitted.size() > qMax(value.size(), 5 + 1024 * 40))
        std::abort();
    return 0;
}
