#include "ZDXls.h"

#include "CompoundFileWriter.h"
#include "XlsWorkbookStream.h"
#include "ZDFile.h"

#include <QSaveFile>

#include <memory>
#include <vector>

namespace {

constexpr int kRowsPerWorkbook = 60000;

// Writes one workbook into a temporary file beside its final name; nothing takes the name yet.
std::unique_ptr<QSaveFile> stageWorkbook(const QString &fileName, const QStringList &headers, const QStringList &cells,
                                         int first, int count)
{
    const QByteArray stream = XlsWorkbookStream::build(QStringLiteral("barcode"), headers, cells, first, count);
    auto file = std::make_unique<QSaveFile>(fileName);
    if (!file->open(QIODevice::WriteOnly))
        return nullptr;
    if (!CompoundFileWriter::write(*file, QStringLiteral("Workbook"), stream) || !file->flush()
        || file->error() != QFileDevice::NoError) {
        file->cancelWriting();
        return nullptr;
    }
    return file;
}

} // namespace

namespace ZDXls {

bool exportExcel(const QString &path, const QStringList &headers, const QStringList &cells, QStringList *written)
{
    if (written)
        written->clear();
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    if (headers.size() > XlsWorkbookStream::kMaxColumns)
        return false;
    if (!cells.isEmpty() && headers.isEmpty())
        return false; // no column to lay the cells out in

    const QString base = path.left(dot);
    const QString extension = path.mid(dot);
    const int block = kRowsPerWorkbook * qMax(1, headers.size());
    const bool split = cells.size() > block;
    // Every workbook is written before any takes its name, so a disk that fills on the second
    // leaves the earlier first one as it was too.
    std::vector<std::unique_ptr<QSaveFile>> staged;
    for (int k = 0; k == 0 || qint64(k) * block < cells.size(); ++k) {
        const int first = k * block;
        const QString fileName = split ? QStringLiteral("%1_%2%3").arg(base).arg(k).arg(extension) : path;
        std::unique_ptr<QSaveFile> file = stageWorkbook(fileName, headers, cells, first, qMin(block, cells.size() - first));
        if (!file)
            return false;
        staged.push_back(std::move(file));
    }
    for (const std::unique_ptr<QSaveFile> &file : staged) {
        const QString fileName = file->fileName();
        if (!ZDFile::commitSaveFile(*file))
            return false; // the rest go with their temporary files
        if (written)
            written->append(fileName);
    }
    return true;
}

} // namespace ZDXls
