// Device values of the driver-licence field list (DLPSET) and of the multi-code table: read in
// bounded time and memory. What a licence value reads as composes into a text that reads back
// the same; a multi-code value gives at most one row per "ZL" marker and one for the text after the last.
#include "settingcontrols/licence/ZDLicenseCode.h"
#include "settingcontrols/multicode/ZDALLSRLControl.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void codeFuzzQuiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(codeFuzzQuiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));

    ZDLicenseCode licence;
    licence.parseValue(text);
    if (licence.selection().size() > text.size() / 2)
        std::abort();
    const QList<LicenseFieldEntry *> read = licence.selection();
    const bool advanced = licence.advanced();
    const bool extract = licence.extract();
    const QString again = ZDLicenseCode::compose(read, advanced, extract);
    ZDLicenseCode back;
    back.parseValue(again);
    if (back.advanced() != advanced || back.extract() != extract || back.selection().size() != read.size())
        std::abort();
    for (int i = 0; i < read.size(); ++i)
        if (back.selection().at(i)->kind != read.at(i)->kind || back.selection().at(i)->code != read.at(i)->code)
            std::abort();

    const QList<MultiCodeRow> rows = ALLSRL::readRows(text);
    if (rows.size() > text.count(QLatin1String("ZL")) + 1)
        std::abort();
    return 0;
}
