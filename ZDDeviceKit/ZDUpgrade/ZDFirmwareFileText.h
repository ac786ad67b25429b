#pragma once
// The readable description of a firmware file (what getPakInfo(file, text) shows), built from
// the file's kernel-information record by the file's extension.

#include <QString>

namespace zdfw { struct strucKernelInfo; }

namespace zdkit {

// Sets `text` for the extensions bin, bin2, bin3, pak, pak2, nfp, efp and efp2 (any case);
// leaves it unchanged for any other. An ".efp" file whose record is of the expand-style kind is
// described by the "efp2" row, whose offsets are that kind's.
void zdDescribeFirmwareFile(const QString &file, const zdfw::strucKernelInfo &record, QString &text);

} // namespace zdkit
