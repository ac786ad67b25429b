#pragma once
// Lets the user choose one firmware file. The maker's own picker library does not exist on this
// platform, so the program's file dialog always serves; nothing is loaded. GUI thread.

#include <QString>

class FirmwarePicker
{
public:
    // Mode 0 is the single upgrade, 1 the batch upgrade: each starts in the folder it remembers
    // ("firmware_update" "dir" / "batch_dir"); any other mode has no start folder of its own.
    static constexpr int kMaxPathLength = 512;

    static FirmwarePicker &instance();

    // The chosen path, or empty when cancelled, when the dialog gave not exactly one path, or
    // when the path is longer than kMaxPathLength.
    QString pickFile(int mode);

    // The dialog's filter list, joined by ";;".
    static QString fileFilter();

private:
    FirmwarePicker() = default;
};
