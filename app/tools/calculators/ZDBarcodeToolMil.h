/*
 * Declares the per-symbology record, the calculator page that owns a list of these records, and
 * the framed dialog that hosts the page. A record holds both its fixed texts and the user's last
 * length, count and result, together with a pointer to the page member that computes the result.
 * The page hands records to its combo box as pointers inside QVariants, which is why the pointer
 * typedef is declared as a metatype.
 */
#pragma once
// The mil calculator: the module size of a printed barcode from its measured length and a count
// read off the symbol, for five symbologies, each remembering its last inputs and result.

#include "widgets/NDialogEx.h"

#include <QMetaType>
#include <QWidget>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class ZDBarcodeToolMil;

struct STRU_BARCODE_CALC_MIL
{
    double length = 0.0;
    int count = 0;
    double result = 0.0;
    QString name;
    QString description;
    QString image; // full path of the sample picture
    QString lengthCaption;
    QString countCaption;
    bool fixedCount = false;
    // Called on the page with the same record it is stored in. It writes result and returns false
    // only when it refuses the input.
    bool (ZDBarcodeToolMil::*calc)(STRU_BARCODE_CALC_MIL *) = nullptr;
};
using LPSTRU_BARCODE_CALC_MIL = STRU_BARCODE_CALC_MIL *;
Q_DECLARE_METATYPE(LPSTRU_BARCODE_CALC_MIL)

class ZDBarcodeToolMil : public QWidget
{
    Q_OBJECT
public:
    explicit ZDBarcodeToolMil(QWidget *parent = nullptr);
    ~ZDBarcodeToolMil() override;

    // Plain pointers filled in by buildForm; the widgets themselves are children of the page.
    struct Ui
    {
        QComboBox *comboBox_TYPE_SELECT = nullptr;
        QLabel *label_TYPE_SELECT = nullptr;
        QDoubleSpinBox *doubleSpinBox_LEN = nullptr;
        QLabel *label_LEN = nullptr;
        QDoubleSpinBox *doubleSpinBox_Number = nullptr;
        QLabel *label_Number = nullptr;
        QPushButton *pushButton_CALC = nullptr;
        QLabel *label_Left_Type = nullptr;
        QLabel *label_Left_Image = nullptr;
        QLabel *label_Left_Result = nullptr;
        QLabel *label_Right_Type = nullptr;
        QLabel *label_Right_Image = nullptr;
        QLabel *label_Right_Result = nullptr;
    };

    void buildSymbologyTable();
    void showSymbology(STRU_BARCODE_CALC_MIL *record);
    void showResult(STRU_BARCODE_CALC_MIL *record);
    void initUi();

    bool calcCode128(STRU_BARCODE_CALC_MIL *record);
    bool calcCode93(STRU_BARCODE_CALC_MIL *record);
    bool calcEan13(STRU_BARCODE_CALC_MIL *record);
    bool calcByModuleCount(STRU_BARCODE_CALC_MIL *record);

    void onTypeChanged();
    void onCalcClicked();

    // Read-only access to the records, in table order.
    const std::vector<STRU_BARCODE_CALC_MIL *> &symbologyList() const { return symbologies; }

private:
    void buildForm();
    STRU_BARCODE_CALC_MIL *currentRecord() const;

    Ui *ui;
    // 1 mil is 0.001 inch, or 0.0254 mm. Length in mm divided by the module count, then by this
    // value, gives mil.
    double mmPerMil = 0.0254;
    std::vector<STRU_BARCODE_CALC_MIL *> symbologies;
};

class ZDBarcodeToolMilDialog : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDBarcodeToolMilDialog(QWidget *parent = nullptr);
    ~ZDBarcodeToolMilDialog() override;

    ZDBarcodeToolMil *page() const { return m_page; }

private:
    ZDBarcodeToolMil *m_page = nullptr;
};
