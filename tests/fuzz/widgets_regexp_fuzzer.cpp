// Fuzzes the regular-expression parse-back with any text (as a device's setting value may be):
// the tokens are never empty and rebuild the text, and the blocks the builder shows for the text
// rebuild it exactly, so opening the builder never changes an expression.
#include "widgets/RegExpBlocks.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const RegExpBlockMap catalogue = regExpPatternBlocks(regExpCatalogue());
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    const QStringList tokens = splitRegExp(pattern);
    QString joined;
    for (const QString &token : tokens) {
        if (token.isEmpty())
            std::abort();
        joined += token;
    }
    if (joined != pattern)
        std::abort();

    const QVector<RegExpItem> blocks = regExpBlocksFor(pattern, catalogue);
    if (joinRegExpBlocks(blocks) != pattern)
        std::abort();
    for (const RegExpItem &block : blocks)
        block.displayText();
    return 0;
}
