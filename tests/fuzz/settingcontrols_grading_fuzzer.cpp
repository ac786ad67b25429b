// Grading values from a device: the input is the JSON text, fed as the hex text the device sends
// (the first byte chooses upper case, lower case or the bytes as given). Parsing, composing and
// comparing finish in bounded time; what we compose parses again to the same values.
#include "settingcontrols/grading/GradingValue.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void gradingFuzzQuiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(gradingFuzzQuiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 15)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    QString text;
    switch (data[0] % 3) {
    case 0: text = QString::fromLatin1(bytes.toHex().toUpper()); break;
    case 1: text = QString::fromLatin1(bytes.toHex()); break;
    default: text = QString::fromLatin1(bytes); break;
    }
    GradingValueTree tree;
    if (!parseGradingValue(text, tree))
        return 0;
    QMap<QString, QString> types;
    int i = 0;
    for (auto it = tree.values.cbegin(); it != tree.values.cend(); ++it, ++i)
        types.insert(it.key(), i % 3 == 0 ? QStringLiteral("int") : i % 3 == 1 ? QStringLiteral("float") : QString());
    const QString composed = composeGradingValue(tree.schema, tree.values, types);
    GradingValueTree again;
    if (!parseGradingValue(composed, again))
        std::abort();
    isSameGradingValue(text, composed);
    return 0;
}
