// Data-format texts from a device: a rule cut into commands and each read back, and a list read
// into its canonical form. A cut must give the rule back piece by piece, each piece at least two
// characters long (or the rest), so no rule can stall the cutting; a canonical list reads back
// as itself unless an entry holds one of the list's own separators.
#include "settingcontrols/dataformat/text/DataFormatList.h"
#include "settingcontrols/dataformat/text/DataFormatRules.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void dfFuzzQuiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(dfFuzzQuiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));

    const QStringList commands = splitRuleCommands(text);
    QString joined;
    for (const QString &c : commands) {
        if (c.size() < 2 && joined.size() + c.size() != text.size())
            std::abort();
        joined += c;
        const RuleCommand read = parseRuleCommand(c);
        if (read.code != c.left(2))
            std::abort();
    }
    if (joined != text)
        std::abort();

    QString canonical, again;
    parseDataFormatList(text, canonical);
    parseDataFormatList(canonical, again);
    const bool plain = !canonical.contains(QLatin1Char(':')) && !canonical.contains(QLatin1Char(';'))
        && !canonical.contains(QLatin1Char('\r')) && !canonical.contains(QLatin1Char('\n'));
    if (plain && again != canonical)
        std::abort();
    return 0;
}
