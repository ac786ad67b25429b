#pragma once
// Export of a table of texts as Excel 97-2003 (.xls) workbooks.

#include "ZDCoreGlobal.h"

#include <QString>
#include <QStringList>

namespace ZDXls {

// Writes `headers` and the row-major `cells` as text cells of a worksheet "barcode". Tables of
// more than 60000 data rows are split into base_0.ext, base_1.ext, ... with the header row in
// each. False when the path has no '.', when there are more than 256 columns, when there are
// cells but no headers, or when a workbook cannot be written. Every workbook is written in full
// before the first replaces its file, so a failed write leaves every earlier file as it was;
// `written`, when given, gets the files that were replaced (all of them on success, and on a
// failure those put in place before a later one could not be).
ZDCORE_EXPORT bool exportExcel(const QString &path, const QStringList &headers, const QStringList &cells,
                               QStringList *written = nullptr);

} // namespace ZDXls
