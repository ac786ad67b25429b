#pragma once
// The texts of a firmware upgrade shared by the single and the batch dialog: the heading of the
// kind of block being sent, the line of the stage within it, and the reason of a failure. Each
// comes back translated. Any thread (the text maps are read-only after the start).

#include <QString>

// 1 boot, 2 kernel, 3 configuration, 4 application; anything else (0 included) "other".
QString upgradeBlockText(int block);
// 0 send command, 1 set parameters, 2 send data, 3 wait for the device; anything else is empty.
QString upgradeStageText(int stage);
// Codes of the kit's pre-check and transfer (1-11, 201-218, 601-610); anything else "unknown".
QString upgradeErrorText(int code);
