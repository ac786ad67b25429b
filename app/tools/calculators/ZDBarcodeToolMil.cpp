/*
 * Builds the mil calculator page in code: buildForm creates and lays out the widgets, then initUi
 * fills the symbology table, sets the spin-box ranges and captions and connects the signals. The
 * five records live on the heap in `symbologies`, which the destructor frees. The combo box keeps
 * a raw pointer to each record as item data. Choosing a symbology loads that record's last length,
 * count and result into the form. Calculate writes the inputs back into the record, calls the
 * record's member-function pointer and redraws the result. ZDBarcodeToolMilDialog puts the page in
 * a scroll area inside a framed dialog.
 */
#include "tools/calculators/ZDBarcodeToolMil.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Joins two translated texts with CRLF; only the QR Code and Data Matrix descriptions use it, so
// those show two lines.
QString tr2(const char *first, const char *second)
{
    return QStringLiteral("%1\r\n%2").arg(translateText(QLatin1String(first)), translateText(QLatin1String(second)));
}

QString tr1(const char *key)
{
    return translateText(QLatin1String(key));
}

} // namespace

ZDBarcodeToolMil::ZDBarcodeToolMil(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui)
{
    // Registers the record-pointer type under its typedef name before buildSymbologyTable wraps
    // any record in a QVariant.
    qRegisterMetaType<LPSTRU_BARCODE_CALC_MIL>("LPSTRU_BARCODE_CALC_MIL");
    // buildForm has to come first, because initUi and buildSymbologyTable dereference the ui
    // widget pointers it fills in.
    buildForm();
    initUi();
}

ZDBarcodeToolMil::~ZDBarcodeToolMil()
{
    // The records are owned here; the combo box items hold only raw pointers to them.
    for (STRU_BARCODE_CALC_MIL *r : symbologies)
        delete r;
    symbologies.clear();
    // Only the Ui struct of pointers is freed here. The widgets are children of this page and are
    // destroyed by QWidget afterwards.
    delete ui;
}

void ZDBarcodeToolMil::buildForm()
{
    setObjectName(QStringLiteral("ZDBarcodeToolMil"));
    setAttribute(Qt::WA_StyledBackground, true);
    resize(581, 530);
    // Sets the object name and returns the widget with its own static type, so that the result can
    // be assigned straight to the typed ui field.
    auto named = [this](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    ui->label_TYPE_SELECT = named(new QLabel(this), "label_TYPE_SELECT");
    ui->comboBox_TYPE_SELECT = named(new ComboBoxEx(this), "comboBox_TYPE_SELECT");
    ui->label_LEN = named(new QLabel(this), "label_LEN");
    ui->doubleSpinBox_LEN = named(new QDoubleSpinBox(this), "doubleSpinBox_LEN");
    ui->label_Number = named(new QLabel(this), "label_Number");
    ui->doubleSpinBox_Number = named(new QDoubleSpinBox(this), "doubleSpinBox_Number");
    ui->pushButton_CALC = named(new QPushButton(this), "pushButton_CALC");
    ui->label_Left_Type = named(new QLabel(this), "label_Left_Type");
    ui->label_Left_Image = named(new QLabel(this), "label_Left_Image");
    ui->label_Left_Result = named(new QLabel(this), "label_Left_Result");
    ui->label_Right_Type = named(new QLabel(this), "label_Right_Type");
    ui->label_Right_Image = named(new QLabel(this), "label_Right_Image");
    ui->label_Right_Result = named(new QLabel(this), "label_Right_Result");
    ui->label_Right_Type->setWordWrap(true);
    ui->label_Right_Image->setMinimumSize(400, 300);
    ui->label_Right_Image->setAlignment(Qt::AlignCenter);
    ui->pushButton_CALC->setMinimumHeight(30);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(10);
    // Three label/editor rows; the editor column (1) takes the extra width.
    auto *inputs = new QGridLayout;
    inputs->setHorizontalSpacing(10);
    inputs->setVerticalSpacing(10);
    inputs->addWidget(ui->label_TYPE_SELECT, 0, 0);
    inputs->addWidget(ui->comboBox_TYPE_SELECT, 0, 1);
    inputs->addWidget(ui->label_LEN, 1, 0);
    inputs->addWidget(ui->doubleSpinBox_LEN, 1, 1);
    inputs->addWidget(ui->label_Number, 2, 0);
    inputs->addWidget(ui->doubleSpinBox_Number, 2, 1);
    // Beside the symbology, so that the result stays in view without scrolling at the least size.
    inputs->addWidget(ui->pushButton_CALC, 0, 2);
    inputs->setColumnStretch(1, 1);
    page->addLayout(inputs);
    // A two-column table with no spacing: fixed captions on the left and the chosen symbology's
    // description, picture and result on the right, which stretches.
    auto *table = new QGridLayout;
    table->setSpacing(0);
    table->addWidget(ui->label_Left_Type, 0, 0);
    table->addWidget(ui->label_Right_Type, 0, 1);
    table->addWidget(ui->label_Left_Image, 1, 0);
    table->addWidget(ui->label_Right_Image, 1, 1);
    table->addWidget(ui->label_Left_Result, 2, 0);
    table->addWidget(ui->label_Right_Result, 2, 1);
    table->setColumnStretch(1, 1);
    page->addLayout(table);
    // The stretch keeps the form at the top when the scroll area is taller than it.
    page->addStretch(1);
}

void ZDBarcodeToolMil::initUi()
{
    buildSymbologyTable();
    // Both boxes accept 0 to 9999. The count box has no decimals, but onCalcClicked still
    // truncates its value to int.
    ui->doubleSpinBox_LEN->setDecimals(2);
    ui->doubleSpinBox_LEN->setRange(0, 9999);
    ui->doubleSpinBox_LEN->setValue(0);
    ui->doubleSpinBox_Number->setDecimals(0);
    ui->doubleSpinBox_Number->setRange(0, 9999);
    ui->doubleSpinBox_Number->setValue(0);
    // These captions come after the first symbology was shown, so until the user picks another
    // one they read the general texts.
    ui->label_TYPE_SELECT->setText(tr1("#ID_TOOL_MIL12") + QLatin1Char(':'));
    ui->label_LEN->setText(tr1("#ID_TOOL_MIL13") + QLatin1Char(':'));
    ui->label_Number->setText(tr1("#ID_TOOL_MIL14") + QLatin1Char(':'));
    ui->pushButton_CALC->setText(tr1("#ID_TOOL_TM6"));
    ui->label_Left_Type->setText(tr1("#ID_TOOL_MIL16"));
    ui->label_Left_Image->setText(tr1("#ID_TOOL_MIL17"));
    ui->label_Left_Result->setText(tr1("#ID_TOOL_MIL15"));
    ui->label_Left_Type->setStyleSheet(
        QStringLiteral("border: 1px solid #F0F0F0;border-top-left-radius:10; padding: 10px;"));
    ui->label_Right_Type->setStyleSheet(QStringLiteral("border: 1px solid #F0F0F0; padding: 10px;color:red;"));
    ui->label_Left_Image->setStyleSheet(QStringLiteral("border: 1px solid #F0F0F0; padding: 10px;"));
    ui->label_Right_Image->setStyleSheet(QStringLiteral("border: 1px solid #F0F0F0; padding: 10px;"));
    ui->label_Left_Result->setStyleSheet(
        QStringLiteral("border: 1px solid #F0F0F0; border-bottom-left-radius:10;padding: 10px;"));
    ui->label_Right_Result->setStyleSheet(
        QStringLiteral("border: 1px solid #F0F0F0;border-bottom-right-radius:10; padding: 10px;color:green;"));
    // QOverload selects the int signal. It fires on every index change made by code or by the
    // user, except while buildSymbologyTable blocks the combo's signals.
    connect(ui->comboBox_TYPE_SELECT, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { onTypeChanged(); });
    connect(ui->pushButton_CALC, &QPushButton::clicked, this, [this] { onCalcClicked(); });
}

void ZDBarcodeToolMil::buildSymbologyTable()
{
    // The picture folder depends on the language: "cn" only for exactly "zh_cn", "en" for
    // everything else. For example, Code 128 in Chinese resolves to
    // <barcodeSettingPath>/tool/cn/Code 128.png.
    const QString folder = QStringLiteral("%1/tool/%2/")
                               .arg(ZDConfig::instance()->barcodeSettingPath(),
                                    ZDSettings::instance()->language() == QLatin1String("zh_cn")
                                        ? QStringLiteral("cn")
                                        : QStringLiteral("en"));
    // One table row per symbology. calc is the member that computes the result; fixedCount hides
    // the count inputs.
    struct Row
    {
        const char *name;
        QString description;
        bool (ZDBarcodeToolMil::*calc)(STRU_BARCODE_CALC_MIL *);
        const char *file;
        const char *lengthKey;
        const char *countKey;
        bool fixedCount;
    };
    // QR Code and Data Matrix share the calculation and both captions; only the second description
    // line and the picture differ.
    const Row rows[] = {
        {"Code 128", tr1("#ID_TOOL_MIL1"), &ZDBarcodeToolMil::calcCode128, "Code 128.png", "#ID_TOOL_MIL2",
         "#ID_TOOL_MIL3", false},
        {"Code 93", tr1("#ID_TOOL_MIL5"), &ZDBarcodeToolMil::calcCode93, "Code93.png", "#ID_TOOL_MIL2",
         "#ID_TOOL_MIL3", false},
        {"EAN-13", tr1("#ID_TOOL_MIL6"), &ZDBarcodeToolMil::calcEan13, "EAN13.png", "#ID_TOOL_MIL2",
         "#ID_TOOL_MIL3", true},
        {"QR Code", tr2("#ID_TOOL_MIL7", "#ID_TOOL_MIL8"), &ZDBarcodeToolMil::calcByModuleCount, "QR.png",
         "#ID_TOOL_MIL9", "#ID_TOOL_MIL10", false},
        {"Data Matrix", tr2("#ID_TOOL_MIL7", "#ID_TOOL_MIL11"), &ZDBarcodeToolMil::calcByModuleCount, "DM.png",
         "#ID_TOOL_MIL9", "#ID_TOOL_MIL10", false},
    };
    // Filling the combo and setting index 0 would fire onTypeChanged for every item. The blocker
    // silences the combo until it leaves scope, and showSymbology is called explicitly below
    // instead.
    const QSignalBlocker block(ui->comboBox_TYPE_SELECT);
    for (const Row &row : rows) {
        auto *r = new STRU_BARCODE_CALC_MIL;
        r->name = QLatin1String(row.name);
        r->description = row.description;
        r->image = folder + QLatin1String(row.file);
        r->lengthCaption = tr1(row.lengthKey);
        r->countCaption = tr1(row.countKey);
        r->fixedCount = row.fixedCount;
        r->calc = row.calc;
        symbologies.push_back(r);
        // The item data is the record pointer itself; currentRecord reads it back.
        ui->comboBox_TYPE_SELECT->addItem(QIcon(), r->name, QVariant::fromValue<LPSTRU_BARCODE_CALC_MIL>(r));
    }
    ui->comboBox_TYPE_SELECT->setCurrentIndex(0);
    // The table has five entries, so front() exists; it is Code 128, matching index 0.
    showSymbology(symbologies.front());
}

STRU_BARCODE_CALC_MIL *ZDBarcodeToolMil::currentRecord() const
{
    // Gives null when the combo has no current item, because QVariant::value yields a
    // default-constructed pointer when the data does not convert.
    return ui->comboBox_TYPE_SELECT->currentData().value<LPSTRU_BARCODE_CALC_MIL>();
}

void ZDBarcodeToolMil::showSymbology(STRU_BARCODE_CALC_MIL *record)
{
    if (!record)
        return;
    ui->label_LEN->setText(record->lengthCaption + QLatin1Char(':'));
    ui->label_Number->setText(record->countCaption + QLatin1Char(':'));
    // Restores the inputs last used for this symbology, so switching back and forth keeps each
    // symbology's own values.
    ui->doubleSpinBox_LEN->setValue(record->length);
    ui->doubleSpinBox_Number->setValue(record->count);
    showResult(record);
    // Only EAN-13 has fixedCount set. Its formula uses a fixed 95 modules and ignores the count.
    ui->label_Number->setVisible(!record->fixedCount);
    ui->doubleSpinBox_Number->setVisible(!record->fixedCount);
}

void ZDBarcodeToolMil::showResult(STRU_BARCODE_CALC_MIL *record)
{
    if (!record)
        return;
    // Fixed-point with Qt's default six decimals, padded to width 6; for example, 12.43 shows as
    // "12.430000".
    ui->label_Right_Result->setText(QStringLiteral("%1").arg(record->result, 6, 'f'));
    ui->label_Right_Type->setText(record->description);
    // Clearing on failure keeps the previous symbology's picture from staying on screen.
    if (!setLabelImage(ui->label_Right_Image, record->image))
        ui->label_Right_Image->clear();
}

void ZDBarcodeToolMil::onTypeChanged()
{
    showSymbology(currentRecord());
}

// The inputs are stored in the record before the calculation, so each symbology remembers its own
// last values.
void ZDBarcodeToolMil::onCalcClicked()
{
    STRU_BARCODE_CALC_MIL *record = currentRecord();
    if (!record || !record->calc)
        return;
    record->length = ui->doubleSpinBox_LEN->value();
    record->count = static_cast<int>(ui->doubleSpinBox_Number->value()); // the fraction dropped
    (this->*record->calc)(record);
    showResult(record);
}

// Mil = length in mm / (((n - 1) * 11 / 3 + 2) * 0.0254). For example, 30 mm and n = 10 give 9 *
// 11 / 3 + 2 = 35 and 35 * 0.0254 = 0.889, so 30 / 0.889 ≈ 33.75 mil. A count below 1 gives 0.
bool ZDBarcodeToolMil::calcCode128(STRU_BARCODE_CALC_MIL *r)
{
    const int n = r->count;
    r->result = n >= 1 ? r->length / ((((n - 1) * 11.0 / 3.0) + 2.0) * mmPerMil) : 0.0;
    return true;
}

bool ZDBarcodeToolMil::calcCode93(STRU_BARCODE_CALC_MIL *r)
{
    // The rule as users know it: two modules more than 3 per bar gap. A printed Code 93 symbol
    // has one module less; results are kept as they always were.
    const int n = r->count;
    // Same shape with 9 / 3 per step: 30 mm and n = 10 give 9 * 3 + 2 = 29 and 29 * 0.0254 =
    // 0.7366, so ≈ 40.73 mil.
    r->result = n >= 1 ? r->length / ((((n - 1) * 9.0 / 3.0) + 2.0) * mmPerMil) : 0.0;
    return true;
}

bool ZDBarcodeToolMil::calcEan13(STRU_BARCODE_CALC_MIL *r)
{
    // Always 95 modules, whatever the count: 30 mm / (95 * 0.0254 = 2.413) ≈ 12.43 mil.
    r->result = r->length / (mmPerMil * 95);
    return true;
}

bool ZDBarcodeToolMil::calcByModuleCount(STRU_BARCODE_CALC_MIL *r)
{
    // A zero count returns false and leaves result unchanged, so there is no division by zero.
    if (r->count == 0)
        return false;
    // Length over module count gives mm per module, which is then turned into mil: 20 mm / 25 =
    // 0.8 mm, and 0.8 / 0.0254 ≈ 31.50 mil.
    r->result = r->length / r->count / mmPerMil;
    return true;
}

// The page sits in a resizable scroll area with the horizontal bar off, so the page takes the
// dialog's width and scrolls only vertically. The style sheet selects the page by its class name.
ZDBarcodeToolMilDialog::ZDBarcodeToolMilDialog(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setMinimumSize(800, 600);
    setTitle(translateText(QStringLiteral("#ID_TOOL_MAIN3")));
    setStyleSheet(QStringLiteral("ZDBarcodeToolMil{background-color:#f0f0f0; border-radius:0px;}") + GrayButtonStyle);
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px;"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *scroll = new QScrollArea(contentWidget);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll);
    // The page is created with the dialog as parent; setWidget then moves it into the scroll area.
    m_page = new ZDBarcodeToolMil(this);
    scroll->setWidget(m_page);
}

ZDBarcodeToolMilDialog::~ZDBarcodeToolMilDialog() = default;
