#pragma once
// The device selection calculator: picks a scanner model and a barcode type from the catalogue,
// checks it at a mounting height (mode 1), finds the height for a wanted field of view (mode 2,
// liquid-lens devices) or counts the devices that cover an area (mode 3).

#include "tools/calculators/ZDQuickSelectionXml.h"

#include <QLabel>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QPushButton;
class QSpinBox;

// ceil(a / b) for the device count; 1 when b is 0.
int ceilDiv(int a, int b);

// The top-view installation picture with the numbers drawn over it.
class SetupLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SetupLabel(QWidget *parent = nullptr);
    ~SetupLabel() override;

    QString topText;
    bool alarm = false;
    QString horizontalText;
    QString verticalText;
    QString rangeText;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ZDQuickSelectionTool : public QWidget
{
    Q_OBJECT
public:
    explicit ZDQuickSelectionTool(QWidget *parent = nullptr);
    ~ZDQuickSelectionTool() override;

    struct Ui
    {
        QLabel *label_Step1 = nullptr, *label_Title1 = nullptr;
        QLabel *label_Step2 = nullptr, *label_Title2 = nullptr;
        QLabel *label_Step3 = nullptr, *label_Title3 = nullptr;
        QLabel *label_Device = nullptr, *label_BarcodeType = nullptr, *label_Mil = nullptr,
               *label_BarcodeMaxLen = nullptr;
        QComboBox *comboBox_Device = nullptr, *comboBox_BarcodeType = nullptr;
        QDoubleSpinBox *doubleSpinBox_Mil = nullptr;
        QPushButton *pushButton_Mil = nullptr;
        QSpinBox *spinBox_BarcodeMaxLen = nullptr;
        QLabel *label_Setup = nullptr, *label_SetupHeight = nullptr, *label_WidthN = nullptr,
               *label_Width_M = nullptr;
        QComboBox *comboBox_Setup = nullptr;
        QSpinBox *spinBox_SetupHeight = nullptr, *spinBox_WidthN = nullptr, *spinBox_Width_M = nullptr;
        QPushButton *pushButton_Calc = nullptr;
        QLabel *label_Result_Cap_DeviceOK = nullptr, *label_Result_DeviceOK = nullptr;
        QLabel *label_Result_Cap_INSTALL_HEIGHT = nullptr, *label_Result_INSTALL_HEIGHT = nullptr;
        QLabel *label_Result_Cap_DeviceCnt = nullptr, *label_Result_DeviceCnt = nullptr;
        QLabel *label_Result_Cap_horizontal = nullptr, *label_Result_horizontal = nullptr;
        QLabel *label_Result_Cap_vertical = nullptr, *label_Result_vertical = nullptr;
        QLabel *label_Result_Cap_NEAR = nullptr, *label_Result_NEAR = nullptr;
        QLabel *label_Result_Cap_FAR = nullptr, *label_Result_FAR = nullptr;
        QLabel *label = nullptr;
        QLabel *label_Image_Device = nullptr;
        SetupLabel *label_Image_Setup = nullptr;
    };

    void initUi();
    void setupModes(int mode);
    void updateInputRows();
    void updateResultRows();
    int computeDepthOfField();
    void resetResults();
    bool calcAtHeight();
    bool calcMountHeight();
    bool calcDeviceCount();
    void showDeviceImage();
    void setDeviceOkText(const QString &text, const QColor &colour);
    void setDeviceOkCaption(const QString &text);
    void setFieldRowsVisible(bool on);
    void setDepthRowsVisible(bool on);

    void onMilTextChanged(const QString &text);
    void onDeviceChanged();
    void onBarcodeTypeChanged();
    void onSetupModeChanged();
    void onCalcClicked();
    void onMilHelpClicked();

    const ZDQuickSelectionXml &deviceCatalogue() const { return catalogue; }
    int nearFocus() const { return nearLimit; }
    int farFocus() const { return farLimit; }

    // The devices that cover an area a1 x a2 with fields w1 x w2 so that every barcode up to
    // `barcodeLength` lies wholly inside one field, the better of both orientations. False when a
    // dimension needs more than one field and its field is no longer than the barcode: the
    // overlap would leave no step. Stops at the int limit.
    static bool deviceCount(int areaH, int areaV, int fieldH, int fieldV, int barcodeLength, int &count);

private:
    void buildForm();
    STRU_DEVICE_QUICK_INFO *currentDevice() const;
    STRU_BARCODE_TYPE_INFO *currentBarcodeType() const;
    int currentMode() const;
    int readInt(const QSpinBox *box) const;
    double readMil() const;
    bool currentParams(STRU_DEVICE_QUICK_INFO *device, double &value, double &coefficient) const;
    void showMessage(const QString &text);

    Ui *ui;
    ZDQuickSelectionXml catalogue;
    int nearLimit = 0;
    int farLimit = 0;
};
