#pragma once
// Command codes that come from a settings file, made safe and readable: which file codes may be
// put into a device query (six letters or digits, nothing that could end or add a command), the
// query that asks the device about them, and the "FailCmds" / "UnknownCmds" texts of an import's
// result map (the code rule itself is the device model's `isCommandCode`). Pure functions, any
// thread.

#include "ZDDeviceKitTypes.h"

#include <QString>
#include <QStringList>

namespace SettingsFileCodes {

// "@" followed by each acceptable code and "^;"; the codes that may not go into a query land in
// `rejected` (reported as unrecognised without asking the device). Empty when none is acceptable.
QString unknownCmdsQuery(const QStringList &codes, QStringList *rejected);
// The failed codes joined without separator, a line feed before the 4th, 9th, 14th … code.
QString joinFailCmds(const QStringList &codes);
// The sub-tags of a reply the device rated ENQ (it does not know them), counted into `count` and
// joined with commas, a line feed as the count rules of the import message place it.
QString joinUnknownCmds(const DataStreamTagList &reply, int *count);

} // namespace SettingsFileCodes
