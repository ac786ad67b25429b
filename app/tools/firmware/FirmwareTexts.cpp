/*
 * Maps the numeric block, stage and error codes that an upgrade reports to translation keys, and
 * returns translateText of the chosen key. Blocks and stages go through switches. Error codes go
 * through three tables, each indexed by the code's offset from the first code of its range. A code
 * outside every range and a null table entry both fall back to one unknown-error key.
 */
#include "tools/firmware/FirmwareTexts.h"

#include "base/ZDI18nUtil.h"

QString upgradeBlockText(int block)
{
    switch (block) {
    case 1:
        return translateText(QStringLiteral("#IDS_UpgradeBlock_Boot"));
    case 2:
        return translateText(QStringLiteral("#IDS_UpgradeBlock_Kernel"));
    case 3:
        return translateText(QStringLiteral("#IDS_UpgradeBlock_Config"));
    case 4:
        return translateText(QStringLiteral("#IDS_UpgradeBlock_Appl"));
    default:
        // The default case covers 0, negative numbers and anything above 4, so every block number
        // gets a heading.
        return translateText(QStringLiteral("#IDS_UpgradeBlock_Other"));
    }
}

QString upgradeStageText(int stage)
{
    switch (stage) {
    case 0:
        return translateText(QStringLiteral("#IDS_UpgradeProgress_SendCmd"));
    case 1:
        return translateText(QStringLiteral("#IDS_UpgradeProgress_SetParam"));
    case 2:
        return translateText(QStringLiteral("#IDS_UpgradeProgress_SendData"));
    case 3:
        return translateText(QStringLiteral("#IDS_UpgradeProgress_WaitFinish"));
    default:
        // A stage outside 0–3 gives an empty string, so the log line built by the upgrade poll is
        // then only a tab.
        return QString();
    }
}

QString upgradeErrorText(int code)
{
    static const char *const kCheckKeys[] = {
        "#IDS_UpgradeError_JSON",              "#IDS_UpgradeError_QRYSYS",
        "#IDS_UpgradeError_BASQSY",            "#IDS_UpgradeError_IFPCHK",
        "#IDS_UpgradeError_PRODUCT_MISMATCH",  "#IDS_UpgradeError_HARDWARE_MISMATCH",
        "#IDS_UpgradeError_CPU_MISMATCH",      "#IDS_UpgradeError_STORAGE_MISMATCH",
        "#IDS_UpgradeError_RAWOS_MISMATCH",    "#IDS_UpgradeError_KERNEL_MISMATCH",
        "#IDS_UpgradeError_MCU_MISMATCH",
    };
    // Port-library codes + 200; 215 and 216 have no text of their own.
    static const char *const kPortKeys[] = {
        "#ID_DEVICE_ERROR_UNKOWN",             "#ID_DEVICE_ERROR_NOTEXIST",
        "#ID_DEVICE_ERROR_NOT_OPEN",           "#ID_DEVICE_ERROR_ALREADY_OPEN",
        "#ID_DEVICE_ERROR_ACCESS_DENIED",      "#ID_DEVICE_ERROR_NOT_INITIAL",
        "#ID_DEVICE_ERROR_NOT_CHANGE_MI",      "#ID_DEVICE_ERROR_INVALID_PARAMS",
        "#ID_DEVICE_ERROR_INVALID_FILE_FORMAT", "#ID_DEVICE_ERROR_FILENAME_EXT",
        "#ID_DEVICE_ERROR_COMMUNICATION",      "#ID_DEVICE_ERROR_MALLOC",
        "#ID_DEVICE_ERROR_UPDATE_FAILED",      "#ID_DEVICE_ERROR_NO_UPDATE_OBJECT",
        nullptr,                               nullptr,
        "#ID_DEVICE_ERROR_RESUFE",             "#ID_DEVICE_ERROR_RESUFE",
    };
    static const char *const kTransferKeys[] = {
        "#IDS_UpgradeError_SEND",     "#IDS_UpgradeError_READ",     "#IDS_UpgradeError_DATA",
        "#IDS_UpgradeError_FILE",     "#IDS_UpgradeError_LUA_INIT", "#IDS_UpgradeError_LUA",
        "#IDS_UpgradeError_LUA_EXE",  "#IDS_UpgradeError_LUA_RESULT", "#IDS_UpgradeError_CONNECT",
        "#ID_UPGRADE_ERROR_FIRMWARE",
    };
    const char *key = nullptr;
    // Each range maps by subtraction: code 1 gives kCheckKeys[0], code 205 gives kPortKeys[4], and
    // code 610 gives kTransferKeys[9], the last entry. The bounds 1–11, 201–218 and 601–610 equal
    // the table sizes 11, 18 and 10, so no index leaves its array.
    if (code >= 1 && code <= 11)
        key = kCheckKeys[code - 1];
    else if (code >= 201 && code <= 218)
        key = kPortKeys[code - 201];
    else if (code >= 601 && code <= 610)
        key = kTransferKeys[code - 601];
    // This is reached for codes outside all three ranges, code 0 included, and for 215 and 216,
    // whose table entries are null.
    if (!key)
        key = "#IDS_UpgradeError_Unkonw";
    // Latin-1 conversion is enough because every key here is an ASCII literal.
    return translateText(QString::fromLatin1(key));
}
