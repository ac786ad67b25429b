#pragma once
// The device catalogue of the selection calculator (deviceTool_quick.xml beside the barcode
// settings, read-only) and the optics formulas the calculator evaluates on its records.

#include <QList>
#include <QMetaType>
#include <QString>

class QComboBox;

// A field angle for keys from min (inclusive) to max (exclusive); max 0 takes every key.
struct STRU_ANGLE_RANGE
{
    int min = 0;
    int max = 0;
    double angle = 0.0;
};

// Per barcode type: pixels one module must cover, and the depth formulas' factor.
struct STRU_BARCODE_PARAM
{
    QString type;
    double value = 0.0;
    double coefficient = 0.0;
};

// One scanner model. Owns its range and barcode entries.
struct STRU_DEVICE_QUICK_INFO
{
    STRU_DEVICE_QUICK_INFO() = default;
    STRU_DEVICE_QUICK_INFO(const STRU_DEVICE_QUICK_INFO &) = delete;
    STRU_DEVICE_QUICK_INFO &operator=(const STRU_DEVICE_QUICK_INFO &) = delete;
    ~STRU_DEVICE_QUICK_INFO();

    int width = 1280;
    int height = 960;
    double focus = 0.0;
    double aperture = 0.0;
    double distance = 0.0;
    double angeldistance = 0.0;
    bool liquidLens = false;
    int min = 0;
    int max = 0;             // 0: no upper limit
    int clampedDistance = 0; // written by the calculator at every evaluation
    int offset = 0;
    QString name;
    QString image;
    QList<STRU_ANGLE_RANGE *> angleH;
    QList<STRU_ANGLE_RANGE *> angleV;
    QList<STRU_ANGLE_RANGE *> angleViewH;
    QList<STRU_ANGLE_RANGE *> angleViewV;
    QList<STRU_BARCODE_PARAM *> barcodes;

    // The field angle for the key. A one-entry list gives its angle whatever the key (and
    // false); otherwise the first entry with min <= key < max or max 0 wins. When nothing matches
    // the angle is left as it was.
    static bool angleFor(const QList<STRU_ANGLE_RANGE *> &list, int key, double &angle);
    // The first barcode entry of exactly this type; false and nothing copied when none.
    bool barcodeParams(const QString &type, double &value, double &coefficient) const;
};
using LP_STRU_DEVICE_QUICK_INFO = STRU_DEVICE_QUICK_INFO *;

struct STRU_BARCODE_TYPE_INFO
{
    QString type;
    QString name;
};
using LP_STRU_BARCODE_TYPE_INFO = STRU_BARCODE_TYPE_INFO *;

Q_DECLARE_METATYPE(LP_STRU_DEVICE_QUICK_INFO)
Q_DECLARE_METATYPE(LP_STRU_BARCODE_TYPE_INFO)

class ZDQuickSelectionXml
{
public:
    ZDQuickSelectionXml();
    virtual ~ZDQuickSelectionXml();
    ZDQuickSelectionXml(const ZDQuickSelectionXml &) = delete;
    ZDQuickSelectionXml &operator=(const ZDQuickSelectionXml &) = delete;

    // Empties the catalogue and reads "<barcode settings>/tool/deviceTool_quick.xml". False (and
    // empty) when the file cannot be read, is not well-formed or its root is not "tool".
    bool load();
    void clear();

    // One item per record in file order, the record's pointer as item data; index 0 selected.
    void fillDeviceCombo(QComboBox *box) const;
    void fillBarcodeTypeCombo(QComboBox *box) const;

    const QList<STRU_DEVICE_QUICK_INFO *> &deviceList() const { return devices; }
    const QList<STRU_BARCODE_TYPE_INFO *> &barcodeTypeList() const { return barcodeTypes; }

    static QString filePath();

    // The optics formulas, in whole millimetres. Angles in degrees, m in mils. A divisor of at
    // most 1e-5 gives 0; results beyond the int range stop at its limits.
    static int resolutionDistance(int width, double mil, double value, double angle);
    static int nearFocusLimit(int width, double mil, double angeldistance, double distance, double focus,
                              double aperture, double coefficient);
    static int farFocusLimit(int width, double mil, double angeldistance, double distance, double focus,
                             double aperture, double coefficient, int cap);
    static int fieldWidth(int distance, double angle, int offset);
    static int distanceForWidth(int fieldWidth, double angle);

    // Rounds halves away from zero; NaN gives 0 and values past the int range its limits.
    static int roundToInt(double x);

    static constexpr double kMmPerMil = 0.0254;

private:
    QList<STRU_DEVICE_QUICK_INFO *> devices;
    QList<STRU_BARCODE_TYPE_INFO *> barcodeTypes;
    double mmPerMil = kMmPerMil;
};
