#include "ZDXls.h"

#include "CompoundFileWriter.h"
#include "XlsWorkbookStream.h"
#include "ZDFile.h"

#include <QSaveFile>

namespace {

constexpr int kRowsPerWorkbook = 60000;

// Writes one workbook beside its final name and puts it in place only when complete.
bool writeWorkbook(const QString &fileName, const QStringList &headers, const QStringList &cells, int first, int count)
{
    const QByteArray stream = XlsWorkbookStream::build(QStringLiteral("barcode"), headers, cells, first, count);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!CompoundFileWriter::write(file, QStringLiteral("Workbook"), stream)) {
        file.cancelWriting();
        return false;
    }
    return ZDFile::commitSaveFile(file);
}

} // namespace

namespace ZDXls {

bool exportExcel(const QString &path, const QStringList &headers, const QStringList &cells)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    if (headers.size() > XlsWorkbookStream::kMaxColumns)
        return false;
    if (cells.isEmpty())
        return writeWorkbook(path, headers, cells, 0, 0);
    if (headers.isEmpty())
        return false; // no column to lay the cells out in

    const QString base = path.left(dot);
    const QString extension = path.mid(dot);
    const int block = kRowsPerWorkbook * headers.size();
    const bool split = cells.size() > block;
    for (int k = 0; qint64(k) * block < cells.size(); ++k) {
        const int first = k * block;
        const QString fileName = split ? QStringLiteral("%1_%2%3").arg(base).arg(k).arg(extension) : path;
        if (!writeWorkbook(fileName, headers, cells, first, qMin(block, cells.size() - first)))
            return false;
    }
    return true;
}

} // namespace ZDXls
