/*
 * Provides the firmware file dialog: one picker created on first use and never deleted, its list
 * of filters, and a pick that starts in a remembered folder.
 */
#include "tools/firmware/FirmwarePicker.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/GuiHelpers.h"

#include <QCoreApplication>
#include <QStringList>

FirmwarePicker &FirmwarePicker::instance()
{
    static FirmwarePicker *picker = new FirmwarePicker;
    return *picker;
}

// Joins the filters with ;; so the first entry matches every firmware extension at once, followed
// by one entry per family and then All Files.
QString FirmwarePicker::fileFilter()
{
    return QStringList{
        QStringLiteral("*.bin *.bin2 *.bin3 *.pak *.pk2 *.nfp *.ifp *.efp "
                       "(*.bin *.bin2 *.bin3 *.pak *.pk2 *.nfp *.ifp *.efp)"),
        QStringLiteral("bin (*.bin *.bin2 *.bin3)"),
        QStringLiteral("pak (*.pak *.pk2)"),
        QStringLiteral("nfp (*.nfp)"),
        QStringLiteral("ifp (*.ifp)"),
        QStringLiteral("efp (*.efp)"),
        QStringLiteral("All Files (*.*)"),
    }.join(QStringLiteral(";;"));
}

// Mode 0 starts in the dir setting and mode 1 in batch_dir, both in the firmware_update group and
// defaulting to the program's folder; any other mode passes an empty start. Returns an empty
// string unless exactly one file was chosen and its path is no longer than kMaxPathLength.
QString FirmwarePicker::pickFile(int mode)
{
    QString start;
    if (mode == 0 || mode == 1) {
        const QString key = mode == 0 ? QStringLiteral("dir") : QStringLiteral("batch_dir");
        start = ZDSettings::instance()
                    ->value(key, QStringLiteral("firmware_update"), QCoreApplication::applicationDirPath())
                    .toString();
    }
    const QStringList chosen = showFileDialog(QStringLiteral("openfile"),
                                              translateText(QStringLiteral("#IDS_SelectFirmwareFile")),
                                              fileFilter(), QString(), nullptr, start);
    if (chosen.size() != 1 || chosen.first().size() > kMaxPathLength)
        return QString();
    return chosen.first();
}
