// Fuzzes the selection calculator's catalogue reader: any bytes are written as the catalogue of a
// temporary program folder and loaded, and every record read is run through the angle lookups and
// the optics formulas the calculator evaluates (no conversion may leave the int range). A seed
// may stand for a catalogue nested 10^6 levels deep (DeepXmlSeed.h).
#include "DeepXmlSeed.h"
#include "base/ZDConfig.h"
#include "tools/calculators/ZDQuickSelectionXml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static const QString file = [] {
        ZDConfig::instance()->setProgramFolderForTest(folder.path());
        QDir().mkpath(folder.path() + QStringLiteral("/models/barcodesetting/tool"));
        return ZDQuickSelectionXml::filePath();
    }();
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(fuzzdepth::expand(data, size));
    }
    ZDQuickSelectionXml catalogue;
    if (!catalogue.load())
        return 0;
    for (STRU_DEVICE_QUICK_INFO *d : catalogue.deviceList()) {
        for (const STRU_BARCODE_TYPE_INFO *type : catalogue.barcodeTypeList()) {
            double value = 0.0, coefficient = 0.0;
            d->barcodeParams(type->type, value, coefficient);
            for (int key : {0, 300, d->min, d->max, 999999}) {
                double aH = 0.0, aV = 0.0, vH = 0.0;
                STRU_DEVICE_QUICK_INFO::angleFor(d->angleH, key, aH);
                STRU_DEVICE_QUICK_INFO::angleFor(d->angleV, key, aV);
                STRU_DEVICE_QUICK_INFO::angleFor(d->angleViewH, key, vH);
                const int f = ZDQuickSelectionXml::resolutionDistance(d->width, 999999.0, value, aH);
                ZDQuickSelectionXml::nearFocusLimit(d->width, 0.01, d->angeldistance, d->distance, d->focus,
                                                    d->aperture, coefficient);
                ZDQuickSelectionXml::farFocusLimit(d->width, 999999.0, d->angeldistance, d->distance, d->focus,
                                                   d->aperture, coefficient, f);
                ZDQuickSelectionXml::fieldWidth(key, aV, d->offset);
                ZDQuickSelectionXml::distanceForWidth(key, vH);
            }
        }
    }
    return 0;
}
