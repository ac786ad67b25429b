// AI OCR texts from a device: the input is the JSON text, fed Base64-encoded as the device sends
// it; the first byte chooses the reader (OCR type description, SOP database, parameter value).
// Every reader finishes in bounded time; a value read is written and compared again.
#include "settingcontrols/ocr/OCRServiceInfo.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void ocrFuzzQuiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(ocrFuzzQuiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 15)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    const QString text = QString::fromLatin1(bytes.toBase64());
    switch (data[0] % 3) {
    case 0: {
        OCRServiceInfo info;
        info.parseOcrTypes(text);
        for (const OCRTypeConfig *type : info.types)
            if (info.findOcrType(type->name) == nullptr)
                std::abort();
        break;
    }
    case 1: {
        OCRServiceInfo info;
        info.parseSopDatabase(text);
        for (const SOPGroup *group : info.sopGroups)
            for (const SOPEntry *entry : group->entries)
                info.findSopEntry(entry->unitKey);
        break;
    }
    default: {
        OCRTypeConfig value;
        if (value.fromValueText(text)) {
            const QString written = value.toValueText(value.values, {}, value.name);
            if (!sameOcrValue(written, text))
                std::abort();
        }
        break;
    }
    }
    return 0;
}
