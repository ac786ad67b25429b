#pragma once
// Builds the BIFF8 "Workbook" stream of an .xls file with one worksheet of text cells, all of
// them stored once in the shared string table.

#include <QByteArray>
#include <QString>
#include <QStringList>

class XlsWorkbookStream
{
public:
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxRows = 65536;
    // Longest text a cell can hold; longer texts are cut there.
    static constexpr int kMaxTextLength = 32767;

    // The stream of a worksheet `sheetName` with `headers` in row 0 and `count` cells of `cells`
    // from `first` on in the rows below, laid out row by row over the header columns.
    // Expects 1..256 headers (or none without cells) and no more than 65535 data rows.
    static QByteArray build(const QString &sheetName, const QStringList &headers,
                            const QStringList &cells, int first, int count);
};
