/*
 * Turns the kit's numeric result codes into short English text for messages and logs. One switch
 * covers both the send results and the firmware codes. Any code it does not list comes back as
 * "code" followed by its decimal value.
 */
#include "ZDDeviceKitTypes.h"

QString ZDResultCodeText(int code)
{
    switch (code) {
    case SendResult_Ok:
        return QStringLiteral("ok");
    case SendResult_Failed:
        return QStringLiteral("failed or no reply");
    case SendResult_NoConnection:
        return QStringLiteral("no connection");
    case SendResult_AlreadyKnown:
        return QStringLiteral("address already known");
    case SendResult_WriteFailed:
        return QStringLiteral("write failed");
    case SendResult_Unused21:
        return QStringLiteral("code -21");
    case SendResult_BadFrame:
        return QStringLiteral("invalid frame");
    case SendResult_BadReplyCrc:
        return QStringLiteral("reply failed its check");
    case SendResult_Discarded:
        return QStringLiteral("discarded");
    // Both code families share this one switch, so each firmware code needs a value distinct from
    // every send result: a duplicate case value does not compile.
    case FirmwareCode_QueryFailed:
        return QStringLiteral("firmware query failed");
    case FirmwareCode_QueryNotWritten:
        return QStringLiteral("firmware query not written");
    case FirmwareCode_Query21:
        return QStringLiteral("firmware query returned -21");
    case FirmwareCode_QueryInvalid:
        return QStringLiteral("firmware query invalid");
    case FirmwareCode_PackageNotReady:
        return QStringLiteral("package not prepared");
    case FirmwareCode_ScriptNoState:
        return QStringLiteral("check script: no state");
    case FirmwareCode_ScriptNotLoaded:
        return QStringLiteral("check script not loaded");
    case FirmwareCode_ScriptError:
        return QStringLiteral("check script failed");
    case FirmwareCode_ScriptNotANumber:
        return QStringLiteral("check script returned no number");
    case FirmwareCode_PackageRequired:
        return QStringLiteral("device asks for an .ifp package");
    }
    // The fallback for unlisted codes: an unlisted 7, for instance, gives "code 7", so a caller
    // always gets some text.
    return QStringLiteral("code %1").arg(code);
}
