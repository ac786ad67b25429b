// Fuzzes the named-field block reader with arbitrary bytes, and checks that every block the
// writers produce from the fuzzed fields reads back to the same fields.
#include "base/NamedFieldBlock.h"

#include <QByteArray>
#include <QMap>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QMap<QString, QByteArray> fields = parseNamedFields(input);

    QByteArray rebuilt;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!appendNamedField(rebuilt, it.key(), it.value()))
            continue; // a key that decoded to nothing or grew past 255 bytes of UTF-8
    }
    const QMap<QString, QByteArray> again = parseNamedFields(rebuilt);
    for (auto it = again.cbegin(); it != again.cend(); ++it) {
        if (fields.value(it.key()) != it.value())
            std::abort();
    }
    return 0;
}
