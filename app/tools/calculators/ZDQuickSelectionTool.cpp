/*
 * A three-step page for planning how a barcode reader is mounted. Step 1 chooses device, barcode
 * type, mil and barcode length from the catalogue loaded in the constructor; step 2 chooses a
 * setup mode and its inputs; step 3 shows the results. The device and type combos carry raw
 * pointers to catalogue records, so each step first checks them for null. Modes are combo data 1
 * (check a height), 2 (mount height from the field widths, offered only for liquid-lens devices)
 * and 3 (device count). computeDepthOfField stores nearLimit, farLimit and the device's
 * clampedDistance, and the calc functions read these afterwards. SetupLabel draws the figures over
 * the top-view picture.
 */
#include "tools/calculators/ZDQuickSelectionTool.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "tools/calculators/ZDBarcodeToolMil.h"
#include "tools/calculators/ZDQuickSelectionToolDialog.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextDocument>
#include <QtMath>
#include <QVBoxLayout>
#include <climits>

namespace {

// border-image stretches the banner picture across the whole step and title labels.
const QString kStepStyle = QStringLiteral(
    "QLabel {border-image: url(:/res/quickselection/step.png);background-repeat: stretch;color: white;"
    "font-size: 16px;border: none;padding: 0px;}");
const QString kTitleStyle = QStringLiteral(
    "QLabel {border-image: url(:/res/quickselection/title.png);background-repeat: stretch;color:black;"
    "font-size: 16px;border: none;padding: 0px;}");

QString text(const char *key)
{
    return translateText(QLatin1String(key));
}

QString caption(const char *key)
{
    return text(key) + QLatin1Char(':');
}

// Clamps a 64-bit value into int range; for example, 3000000000 becomes INT_MAX.
int saturated(qint64 v)
{
    return static_cast<int>(qBound<qint64>(INT_MIN, v, INT_MAX));
}

// Fields needed along one dimension; neighbouring fields overlap by the barcode length so that
// every barcode lies wholly inside one of them. False when more than one field is needed and a
// field is not longer than the barcode.
bool fieldsAlong(int area, int field, int barcodeLength, qint64 &count)
{
    // Example: area 1000, field 300, barcode 50 gives ceilDiv(950, 250) = 4, because 3.8 rounds
    // up. When the area fits in one field, ceilDiv(area, field) gives 1, or 0 for an empty area.
    if (area > field) {
        if (field <= barcodeLength)
            return false;
        // The early return above guarantees the divisor field - barcodeLength is positive here.
        count = ceilDiv(saturated(qint64(area) - barcodeLength), saturated(qint64(field) - barcodeLength));
    } else {
        count = ceilDiv(area, field);
    }
    return true;
}

} // namespace

// A zero divisor gives 1. For positive operands this rounds up: 7/3 gives 3 and 6/3 gives 2. The
// arithmetic is done in qint64, so INT_MIN / -1 saturates to INT_MAX instead of overflowing.
int ceilDiv(int a, int b)
{
    if (b == 0)
        return 1;
    const qint64 q = qint64(a) / b;
    return saturated(q + (qint64(a) % b != 0 ? 1 : 0));
}

SetupLabel::SetupLabel(QWidget *parent)
    : QLabel(parent)
{
}

SetupLabel::~SetupLabel() = default;

// Draws the overlay at fixed pixel positions that assume the label's fixed 273x300 size: the
// horizontal field near the bottom, the vertical field at the left, topText right-aligned and the
// range text in red or green depending on alarm.
void SetupLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    QFont bold = painter.font();
    bold.setWeight(75);
    painter.setFont(bold);
    painter.setPen(Qt::blue);
    if (!horizontalText.isEmpty())
        painter.drawText(QPoint(139, 300), horizontalText);
    if (!verticalText.isEmpty())
        painter.drawText(QPoint(8, 220), verticalText);
    if (!topText.isEmpty()) {
        // Measured in the font it is drawn in, without the document's margin, so that the text
        // really ends 10 pixels from the right edge.
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(bold);
        doc.setPlainText(topText);
        // Rounded up (for example, 41.3 becomes 42) so that the text never reaches into the
        // 10-pixel gap.
        const int textWidth = qCeil(doc.idealWidth());
        painter.drawText(QPoint(width() - textWidth - 10, 54), topText);
    }
    if (!rangeText.isEmpty()) {
        painter.setPen(alarm ? Qt::red : Qt::green);
        painter.drawText(QPoint(150, 93), rangeText);
    }
}

ZDQuickSelectionTool::ZDQuickSelectionTool(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui)
{
    buildForm();
    catalogue.load(); // a missing catalogue leaves the lists empty, and every step stops there
    // The combos are filled before initUi, so the initial mode list, rows, range and picture are
    // computed for the first device.
    catalogue.fillDeviceCombo(ui->comboBox_Device);
    catalogue.fillBarcodeTypeCombo(ui->comboBox_BarcodeType);
    initUi();
    // Fills the mode list again, now with the connections in place. clear() and the first addItem
    // each change the current index, so onSetupModeChanged runs, first with mode 0 (which changes
    // nothing) and then with mode 1.
    setupModes(1);
}

ZDQuickSelectionTool::~ZDQuickSelectionTool()
{
    delete ui;
}

void ZDQuickSelectionTool::buildForm()
{
    setObjectName(QStringLiteral("ZDQuickSelectionTool"));
    setAttribute(Qt::WA_StyledBackground, true);
    resize(1043, 664);
    auto named = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    auto *columns = new QHBoxLayout(this);
    auto *left = named(new QWidget(this), "widget");
    left->setMinimumWidth(300);
    left->setMaximumWidth(500);
    auto *right = named(new QWidget(this), "widget_Image");
    right->setMinimumWidth(400);
    columns->addWidget(left);
    columns->addWidget(right);

    auto *steps = new QVBoxLayout(left);
    steps->setSpacing(6);
    steps->setContentsMargins(0, 0, 0, 0);
    // Creates the step banner and title labels and writes them through the references into the ui
    // fields.
    auto heading = [&](QLabel *&step, const char *stepName, QLabel *&title, const char *titleName) {
        step = named(new QLabel(left), stepName);
        title = named(new QLabel(left), titleName);
        step->setMinimumHeight(33);
        title->setMinimumHeight(33);
        title->setAlignment(Qt::AlignCenter);
        steps->addWidget(step);
        steps->addWidget(title);
    };
    auto grid = [&](const char *name) {
        auto *g = new QGridLayout;
        g->setObjectName(QLatin1String(name));
        steps->addLayout(g);
        return g;
    };

    heading(ui->label_Step1, "label_Step1", ui->label_Title1, "label_Title1");
    QGridLayout *g1 = grid("gridLayout");
    ui->label_Device = named(new QLabel(left), "label_Device");
    ui->comboBox_Device = named(new ComboBoxEx(left), "comboBox_Device");
    ui->label_BarcodeType = named(new QLabel(left), "label_BarcodeType");
    ui->comboBox_BarcodeType = named(new ComboBoxEx(left), "comboBox_BarcodeType");
    ui->label_Mil = named(new QLabel(left), "label_Mil");
    ui->doubleSpinBox_Mil = named(new QDoubleSpinBox(left), "doubleSpinBox_Mil");
    ui->pushButton_Mil = named(new QPushButton(left), "pushButton_Mil");
    ui->label_BarcodeMaxLen = named(new QLabel(left), "label_BarcodeMaxLen");
    ui->spinBox_BarcodeMaxLen = named(new QSpinBox(left), "spinBox_BarcodeMaxLen");
    g1->addWidget(ui->label_Device, 0, 0);
    g1->addWidget(ui->comboBox_Device, 0, 1, 1, 2);
    g1->addWidget(ui->label_BarcodeType, 1, 0);
    g1->addWidget(ui->comboBox_BarcodeType, 1, 1, 1, 2);
    g1->addWidget(ui->label_Mil, 2, 0);
    g1->addWidget(ui->doubleSpinBox_Mil, 2, 1);
    g1->addWidget(ui->pushButton_Mil, 2, 2);
    g1->addWidget(ui->label_BarcodeMaxLen, 3, 0);
    g1->addWidget(ui->spinBox_BarcodeMaxLen, 3, 1, 1, 2);

    heading(ui->label_Step2, "label_Step2", ui->label_Title2, "label_Title2");
    QGridLayout *g2 = grid("gridLayout_2");
    ui->label_Setup = named(new QLabel(left), "label_Setup");
    ui->comboBox_Setup = named(new ComboBoxEx(left), "comboBox_Setup");
    ui->label_SetupHeight = named(new QLabel(left), "label_SetupHeight");
    ui->spinBox_SetupHeight = named(new QSpinBox(left), "spinBox_SetupHeight");
    ui->label_WidthN = named(new QLabel(left), "label_WidthN");
    ui->spinBox_WidthN = named(new QSpinBox(left), "spinBox_WidthN");
    ui->label_Width_M = named(new QLabel(left), "label_Width_M");
    ui->spinBox_Width_M = named(new QSpinBox(left), "spinBox_Width_M");
    ui->pushButton_Calc = named(new QPushButton(left), "pushButton_Calc");
    g2->addWidget(ui->label_Setup, 0, 0);
    g2->addWidget(ui->comboBox_Setup, 0, 1);
    g2->addWidget(ui->label_SetupHeight, 1, 0);
    g2->addWidget(ui->spinBox_SetupHeight, 1, 1);
    g2->addWidget(ui->label_WidthN, 2, 0);
    g2->addWidget(ui->spinBox_WidthN, 2, 1);
    g2->addWidget(ui->label_Width_M, 3, 0);
    g2->addWidget(ui->spinBox_Width_M, 3, 1);
    g2->addWidget(ui->pushButton_Calc, 5, 2);
    for (QWidget *w : {static_cast<QWidget *>(ui->comboBox_Setup), static_cast<QWidget *>(ui->spinBox_SetupHeight),
                       static_cast<QWidget *>(ui->spinBox_WidthN), static_cast<QWidget *>(ui->spinBox_Width_M)})
        w->setMaximumWidth(180);

    heading(ui->label_Step3, "label_Step3", ui->label_Title3, "label_Title3");
    QGridLayout *g3 = grid("gridLayout_3");
    // The members are references to ui fields. The const array below can still assign through
    // them, and the loop fills ui directly.
    struct ResultRow
    {
        QLabel *&cap;
        const char *capName;
        QLabel *&value;
        const char *valueName;
    };
    const ResultRow rows[] = {
        {ui->label_Result_Cap_DeviceOK, "label_Result_Cap_DeviceOK", ui->label_Result_DeviceOK, "label_Result_DeviceOK"},
        {ui->label_Result_Cap_INSTALL_HEIGHT, "label_Result_Cap_INSTALL_HEIGHT", ui->label_Result_INSTALL_HEIGHT,
         "label_Result_INSTALL_HEIGHT"},
        {ui->label_Result_Cap_DeviceCnt, "label_Result_Cap_DeviceCnt", ui->label_Result_DeviceCnt,
         "label_Result_DeviceCnt"},
        {ui->label_Result_Cap_horizontal, "label_Result_Cap_horizontal", ui->label_Result_horizontal,
         "label_Result_horizontal"},
        {ui->label_Result_Cap_vertical, "label_Result_Cap_vertical", ui->label_Result_vertical,
         "label_Result_vertical"},
        {ui->label_Result_Cap_NEAR, "label_Result_Cap_NEAR", ui->label_Result_NEAR, "label_Result_NEAR"},
        {ui->label_Result_Cap_FAR, "label_Result_Cap_FAR", ui->label_Result_FAR, "label_Result_FAR"},
    };
    int r = 0;
    for (const ResultRow &row : rows) {
        row.cap = named(new QLabel(left), row.capName);
        row.cap->setMinimumWidth(200);
        // "/" is the "no result" placeholder that resetResults also writes.
        row.value = named(new QLabel(QStringLiteral("/"), left), row.valueName);
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g3->addWidget(row.cap, r, 0, 1, 2);
        g3->addWidget(row.value, r, 2);
        ++r;
    }
    // Rich text is required because setDeviceOkText wraps the text in a font colour tag.
    ui->label_Result_DeviceOK->setTextFormat(Qt::RichText);
    steps->addStretch(1);

    auto *pictures = new QVBoxLayout(right);
    ui->label = named(new QLabel(right), "label");
    ui->label_Image_Device = named(new QLabel(right), "label_Image_Device");
    ui->label_Image_Device->setFixedSize(260, 260);
    ui->label_Image_Device->setScaledContents(true);
    // The fixed size has to match the hard-coded text positions in SetupLabel::paintEvent.
    ui->label_Image_Setup = named(new SetupLabel(right), "label_Image_Setup");
    ui->label_Image_Setup->setFixedSize(273, 300);
    ui->label_Image_Setup->setScaledContents(true);
    // A smaller font than the page's, so that the range text fits between its place and the edge.
    ui->label_Image_Setup->setStyleSheet(QStringLiteral("font-size:12px;"));
    ui->label_Image_Setup->setPixmap(QPixmap(QStringLiteral(":/res/quickselection/topview.png")));
    pictures->addWidget(ui->label);
    pictures->addWidget(ui->label_Image_Device);
    pictures->addWidget(ui->label_Image_Setup);
    pictures->addStretch(1);
}

void ZDQuickSelectionTool::initUi()
{
    const QString blanks = QStringLiteral("  ");
    ui->label_Step1->setText(blanks + text("#ID_TOOL_STEP") + QLatin1Char('1'));
    ui->label_Step2->setText(blanks + text("#ID_TOOL_STEP") + QLatin1Char('2'));
    ui->label_Step3->setText(blanks + text("#ID_TOOL_STEP") + QLatin1Char('3'));
    ui->label_Title1->setText(text("#ID_TOOL_QUICK8"));
    ui->label_Title2->setText(text("#ID_TOOL_QUICK7"));
    ui->label_Title3->setText(text("#ID_TOOL_QUICK12"));
    for (QLabel *l : {ui->label_Step1, ui->label_Step2, ui->label_Step3})
        l->setStyleSheet(kStepStyle);
    for (QLabel *l : {ui->label_Title1, ui->label_Title2, ui->label_Title3})
        l->setStyleSheet(kTitleStyle);

    ui->label_Device->setText(caption("#ID_TOOL_QUICK9"));
    ui->label_BarcodeType->setText(caption("#ID_TOOL_QUICK10"));
    ui->label_Mil->setText(caption("#ID_TOOL_QUICK11"));
    ui->label_BarcodeMaxLen->setText(caption("#ID_TOOL_QUICK27"));
    ui->label_Setup->setText(caption("#ID_TOOL_QUICK23"));
    ui->label_SetupHeight->setText(caption("#ID_TOOL_QUICK5"));
    ui->label_WidthN->setText(caption("#ID_TOOL_QUICK2"));
    ui->label_Width_M->setText(caption("#ID_TOOL_QUICK3"));
    ui->pushButton_Calc->setText(text("#ID_TOOL_TM6"));
    ui->label_Result_Cap_INSTALL_HEIGHT->setText(caption("#ID_TOOL_QUICK39"));
    ui->label_Result_Cap_DeviceCnt->setText(caption("#ID_TOOL_QUICK4"));
    ui->label_Result_Cap_horizontal->setText(caption("#ID_TOOL_QUICK14"));
    ui->label_Result_Cap_vertical->setText(caption("#ID_TOOL_QUICK15"));
    ui->label_Result_Cap_NEAR->setText(caption("#ID_TOOL_QUICK16"));
    ui->label_Result_Cap_FAR->setText(caption("#ID_TOOL_QUICK17"));
    ui->label->setText(text("#ID_TOOL_TOPVIEW1"));

    // Defaults: 10 mil, barcode length 5, height 300, widths 300 and 400. Every spin box takes 0
    // to 999999.
    ui->doubleSpinBox_Mil->setDecimals(2);
    ui->doubleSpinBox_Mil->setRange(0, 999999);
    ui->doubleSpinBox_Mil->setValue(10);
    for (QSpinBox *box : {ui->spinBox_BarcodeMaxLen, ui->spinBox_SetupHeight, ui->spinBox_WidthN, ui->spinBox_Width_M})
        box->setRange(0, 999999);
    ui->spinBox_BarcodeMaxLen->setValue(5);
    ui->spinBox_SetupHeight->setValue(300);
    ui->spinBox_WidthN->setValue(300);
    ui->spinBox_Width_M->setValue(400);

    ui->pushButton_Mil->setCursor(Qt::PointingHandCursor);
    ui->pushButton_Mil->setFixedWidth(30);
    ui->pushButton_Mil->setIcon(QIcon(QStringLiteral("://res/icon/help1.png")));
    ui->pushButton_Mil->setToolTip(text("#ID_TOOL_QUICK31"));

    // Fires on every edit of the mil text; the depth range is recomputed and earlier results are
    // cleared.
    connect(ui->doubleSpinBox_Mil, &QDoubleSpinBox::textChanged, this, &ZDQuickSelectionTool::onMilTextChanged);
    connect(ui->comboBox_Device, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { onDeviceChanged(); });
    connect(ui->comboBox_BarcodeType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { onBarcodeTypeChanged(); });
    connect(ui->comboBox_Setup, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { onSetupModeChanged(); });
    connect(ui->pushButton_Calc, &QPushButton::clicked, this, [this] { onCalcClicked(); });
    connect(ui->pushButton_Mil, &QPushButton::clicked, this, [this] { onMilHelpClicked(); });

    // setupModes fills the modes from the current device before the rows, range and picture are
    // derived from it. The popup width is fitted last, once the items exist.
    setupModes(1);
    updateInputRows();
    updateResultRows();
    computeDepthOfField();
    showDeviceImage();
    fitComboPopupWidth(ui->comboBox_Setup);
}

STRU_DEVICE_QUICK_INFO *ZDQuickSelectionTool::currentDevice() const
{
    // Null when the device combo is empty, for example when the catalogue failed to load.
    return ui->comboBox_Device->currentData().value<LP_STRU_DEVICE_QUICK_INFO>();
}

STRU_BARCODE_TYPE_INFO *ZDQuickSelectionTool::currentBarcodeType() const
{
    return ui->comboBox_BarcodeType->currentData().value<LP_STRU_BARCODE_TYPE_INFO>();
}

int ZDQuickSelectionTool::currentMode() const
{
    // 0 when the setup combo has no item; every switch on the mode does nothing for 0.
    return ui->comboBox_Setup->currentData().toInt();
}

// Parsed from the displayed text in the box's own locale; text that does not parse gives 0.
int ZDQuickSelectionTool::readInt(const QSpinBox *box) const
{
    return box->locale().toInt(box->cleanText());
}

double ZDQuickSelectionTool::readMil() const
{
    return ui->doubleSpinBox_Mil->locale().toDouble(ui->doubleSpinBox_Mil->cleanText());
}

// The outputs are zeroed first, so a failed lookup leaves 0. Returns false when no barcode type is
// selected. device must not be null.
bool ZDQuickSelectionTool::currentParams(STRU_DEVICE_QUICK_INFO *device, double &value, double &coefficient) const
{
    value = 0.0;
    coefficient = 0.0;
    STRU_BARCODE_TYPE_INFO *type = currentBarcodeType();
    return type && device->barcodeParams(type->type, value, coefficient);
}

// The liquid-lens mode 2 is listed only for liquid-lens devices. The requested mode is kept if it
// is listed, otherwise the last item (mode 3) is selected. For example, mode 2 followed by a
// switch to a fixed-lens device ends up in mode 3.
void ZDQuickSelectionTool::setupModes(int mode)
{
    STRU_DEVICE_QUICK_INFO *device = currentDevice();
    if (!device)
        return;
    QComboBox *box = ui->comboBox_Setup;
    box->clear();
    box->addItem(QIcon(), text("#ID_TOOL_QUICK24"), 1);
    if (device->liquidLens)
        box->addItem(QIcon(), text("#ID_TOOL_QUICK25"), 2);
    box->addItem(QIcon(), text("#ID_TOOL_QUICK26"), 3);
    const int at = box->findData(mode);
    box->setCurrentIndex(at >= 0 ? at : box->count() - 1);
}

// Mode 1 shows only the height, mode 2 only the two widths and mode 3 all of them. The field rows
// are shown again because a failed calculation may have hidden them.
void ZDQuickSelectionTool::updateInputRows()
{
    const int mode = currentMode();
    bool length = false, height = false, widths = false;
    switch (mode) {
    case 1:
        height = true;
        break;
    case 2:
        widths = true;
        break;
    case 3:
        length = height = widths = true;
        break;
    default:
        return;
    }
    ui->label_BarcodeMaxLen->setVisible(length);
    ui->spinBox_BarcodeMaxLen->setVisible(length);
    ui->label_SetupHeight->setVisible(height);
    ui->spinBox_SetupHeight->setVisible(height);
    ui->label_WidthN->setVisible(widths);
    ui->spinBox_WidthN->setVisible(widths);
    ui->label_Width_M->setVisible(widths);
    ui->spinBox_Width_M->setVisible(widths);
    setFieldRowsVisible(true);
}

// Sets the device-OK caption and the barcode-length, install-height and count rows for each mode.
// Near/far rows stay hidden for liquid-lens devices, whose range comes from clampedDistance
// instead.
void ZDQuickSelectionTool::updateResultRows()
{
    STRU_DEVICE_QUICK_INFO *device = currentDevice();
    if (!device)
        return;
    auto rows = [this](const char *captionKey, bool length, bool installHeight, bool count) {
        setDeviceOkCaption(text(captionKey));
        ui->label_BarcodeMaxLen->setVisible(length);
        ui->spinBox_BarcodeMaxLen->setVisible(length);
        ui->label_Result_Cap_INSTALL_HEIGHT->setVisible(installHeight);
        ui->label_Result_INSTALL_HEIGHT->setVisible(installHeight);
        ui->label_Result_Cap_DeviceCnt->setVisible(count);
        ui->label_Result_DeviceCnt->setVisible(count);
    };
    switch (currentMode()) {
    case 1:
        rows("#ID_TOOL_QUICK35", false, false, false);
        break;
    case 2:
        rows("#ID_TOOL_QUICK36", false, true, false);
        break;
    case 3:
        rows("#ID_TOOL_QUICK13", true, false, true);
        break;
    default:
        break;
    }
    setDepthRowsVisible(!device->liquidLens);
}

int ZDQuickSelectionTool::computeDepthOfField()
{
    STRU_DEVICE_QUICK_INFO *device = currentDevice();
    if (!device || !currentBarcodeType())
        return 0;
    const int h = readInt(ui->spinBox_SetupHeight);
    const double m = readMil();
    const int n = readInt(ui->spinBox_WidthN);
    double value = 0.0, coefficient = 0.0;
    currentParams(device, value, coefficient);
    double angle = 0.0;
    // Mode 2 takes the view angle for width n; the other modes take the angle for height h.
    if (currentMode() == 2)
        STRU_DEVICE_QUICK_INFO::angleFor(device->angleViewH, n, angle);
    else
        STRU_DEVICE_QUICK_INFO::angleFor(device->angleH, h, angle);
    const int f = ZDQuickSelectionXml::resolutionDistance(device->width, m, value, angle);
    // Clamped into [min, max], where max 0 means no upper bound. For example, f = 850 with min 100
    // and max 600 gives 600; with max 0 it stays 850.
    int clamped = qMax(f, device->min);
    if (device->max != 0)
        clamped = qMin(clamped, device->max);
    // Stored in the shared catalogue record; calcAtHeight reads it as the liquid-lens limit.
    device->clampedDistance = clamped;

    const QString pattern = QStringLiteral("%1[%2,%3]");
    QString range;
    if (device->liquidLens) {
        range = pattern.arg(text("#ID_RANGE")).arg(device->min).arg(device->clampedDistance);
    } else {
        // Only fixed-lens devices update nearLimit and farLimit. For liquid-lens devices the two
        // keep their last values.
        nearLimit = ZDQuickSelectionXml::nearFocusLimit(device->width, m, device->angeldistance, device->distance,
                                                        device->focus, device->aperture, coefficient);
        farLimit = ZDQuickSelectionXml::farFocusLimit(device->width, m, device->angeldistance, device->distance,
                                                      device->focus, device->aperture, coefficient, f);
        range = pattern.arg(text("#ID_RANGE")).arg(nearLimit).arg(farLimit);
    }
    // For example, "<range text>[100,600]": the tooltip and the picture's range text are both set.
    ui->spinBox_SetupHeight->setToolTip(range);
    ui->label_Image_Setup->rangeText = range;
    ui->label_Image_Setup->update();
    return f;
}

// Clears every result, but shows near and far again because they depend only on the inputs that
// were just recomputed.
void ZDQuickSelectionTool::resetResults()
{
    ui->label_Result_horizontal->setText(QStringLiteral("/"));
    ui->label_Result_vertical->setText(QStringLiteral("/"));
    ui->label_Result_DeviceCnt->setText(QStringLiteral("/"));
    ui->label_Result_NEAR->setText(QString::number(nearLimit));
    ui->label_Result_FAR->setText(QString::number(farLimit));
    setDeviceOkText(QStringLiteral("/"), QColor(0, 0, 0));
}

void ZDQuickSelectionTool::showMessage(const QString &message)
{
    NMessageBox::showMessage(text("#IDS_Tips"), message, text("#IDS_MessageBox_OK"), 350, nullptr);
}

// The field size comes from the view angles at height h. A fixed-lens device is usable when near ≤
// h ≤ far (inclusive); a liquid-lens device when min ≤ h ≤ clampedDistance. For example, with min
// 100 and clampedDistance 600, h = 600 passes and h = 601 fails, and the warning then names 600.
bool ZDQuickSelectionTool::calcAtHeight()
{
    STRU_DEVICE_QUICK_INFO *device = currentDevice();
    if (!device || !currentBarcodeType())
        return false;
    const int h = readInt(ui->spinBox_SetupHeight);
    double aH = 0.0, aV = 0.0;
    STRU_DEVICE_QUICK_INFO::angleFor(device->angleH, h, aH);
    STRU_DEVICE_QUICK_INFO::angleFor(device->angleV, h, aV);
    const int fovH = ZDQuickSelectionXml::fieldWidth(h, aH, device->offset);
    const int fovV = ZDQuickSelectionXml::fieldWidth(h, aV, device->offset);
    ui->label_Result_horizontal->setText(QString::number(fovH));
    ui->label_Result_vertical->setText(QString::number(fovV));

    SetupLabel *picture = ui->label_Image_Setup;
    int limit = 0;
    bool usable = false;
    if (!device->liquidLens) {
        ui->label_Result_NEAR->setText(QString::number(nearLimit));
        ui->label_Result_FAR->setText(QString::number(farLimit));
        limit = farLimit;
        usable = nearLimit <= h && h <= farLimit;
        picture->topText.clear();
    } else {
        limit = device->clampedDistance;
        usable = device->min <= h && h <= limit;
        picture->topText = QString::number(limit);
    }
    picture->alarm = !usable;
    picture->verticalText = QString::number(fovV);
    picture->horizontalText = QString::number(fovH);
    picture->update();
    if (usable) {
        setDeviceOkText(text("#ID_TOOL_QUICK18"), QColor(0, 0, 0));
    } else {
        setDeviceOkText(text("#ID_TOOL_QUICK19"), QColor(255, 0, 0));
        showMessage(QStringLiteral("%1:%2mm%3%4mm\r\n%5")
                        .arg(text("#ID_TOOL_QUICK32"))
                        .arg(h)
                        .arg(text("#ID_TOOL_QUICK33"))
                        .arg(limit)
                        .arg(text("#ID_TOOL_QUICK34")));
    }
    return true;
}

bool ZDQuickSelectionTool::calcMountHeight()
{
    STRU_DEVICE_QUICK_INFO *device = currentDevice();
    if (!device || !currentBarcodeType())
        return false;
    const double m = readMil();
    const int n = readInt(ui->spinBox_WidthN);
    const int s = readInt(ui->spinBox_Width_M);
    double aVH = 0.0, aVV = 0.0;
    STRU_DEVICE_QUICK_INFO::angleFor(device->angleViewH, n, aVH);
    STRU_DEVICE_QUICK_INFO::angleFor(device->angleViewV, s, aVV);
    double value = 0.0, coefficient = 0.0;
    currentParams(device, value, coefficient);
    // Both widths have to fit, so the larger of the two distances is needed.
    const int q = qMax(ZDQuickSelectionXml::distanceForWidth(n, aVH), ZDQuickSelectionXml::distanceForWidth(s, aVV));
    const int f = ZDQuickSelectionXml::resolutionDistance(device->width, m, value, aVH);
    // The fields are computed at the smaller of the resolution limit and the needed distance.
    const int d = qMin(f, q);
    const int fovH = ZDQuickSelectionXml::fieldWidth(d, aVH, 0);
    const int fovV = ZDQuickSelectionXml::fieldWidth(d, aVV, 0);
    ui->label_Result_horizontal->setText(QString::number(fovH));
    ui->label_Result_vertical->setText(QString::number(fovV));

    SetupLabel *picture = ui->label_Image_Setup;
    picture->verticalText = QString::number(fovV);
    picture->horizontalText = QString::number(fovH);
    // Example: the widths need q = 520 and resolution allows only f = 480. The page reports 480 as
    // the install height, shows "520 > 480" and hides the field rows.
    if (f < q) {
        ui->label_Result_INSTALL_HEIGHT->setText(QString::number(f));
        picture->alarm = true;
        picture->topText = QStringLiteral("%1 > %2").arg(q).arg(f);
        picture->update();
        setDeviceOkText(text("#ID_TOOL_QUICK19"), QColor(255, 0, 0));
        ui->label_Result_Cap_INSTALL_HEIGHT->setText(caption("#ID_TOOL_QUICK37"));
        setFieldRowsVisible(false);
        showMessage(QStringLiteral("%1:%2mm,%3:%4mm.\r\n%5")
                        .arg(text("#ID_TOOL_QUICK37"))
                        .arg(f)
                        .arg(text("#ID_TOOL_QUICK29"))
                        .arg(q)
                        .arg(text("#ID_TOOL_QUICK30")));
    } else {
        setFieldRowsVisible(true);
        ui->label_Result_INSTALL_HEIGHT->setText(QString::number(q));
        picture->alarm = false;
        picture->topText = QString::number(q);
        picture->update();
        setDeviceOkText(text("#ID_TOOL_QUICK18"), QColor(0, 0, 0));
        ui->label_Result_Cap_INSTALL_HEIGHT->setText(caption("#ID_TOOL_QUICK38"));
    }
    return true;
}

// Counts devices with the fields as mounted and turned by 90 degrees. Example: area 1000x400,
// field 300x200, barcode 50 gives 4x3 = 12 as mounted and 7x2 = 14 turned, so the result is 12.
// Returns false when a field is not longer than the barcode along a side that needs more than one
// field.
bool ZDQuickSelectionTool::deviceCount(int areaH, int areaV, int fieldH, int fieldV, int barcodeLength, int &count)
{
    qint64 h1 = 0, v1 = 0, h2 = 0, v2 = 0;
    if (!fieldsAlong(areaH, fieldH, barcodeLength, h1) || !fieldsAlong(areaV, fieldV, barcodeLength, v1)
        || !fieldsAlong(areaH, fieldV, barcodeLength, h2) || !fieldsAlong(areaV, fieldH, barcodeLength, v2))
        return false;
    // The product is formed in qint64, so very large counts saturate at INT_MAX instead of
    // overflowing.
    count = saturated(qMin(h1 * v1, h2 * v2)); // as mounted, and turned by 90 degrees
    return true;
}

bool ZDQuickSelectionTool::calcDeviceCount()
{
    STRU_DEVICE_QUICK_INFO *device = currentDevice();
    if (!device || !currentBarcodeType())
        return false;
    const int h = readInt(ui->spinBox_SetupHeight);
    const double m = readMil();
    const int n = readInt(ui->spinBox_WidthN);
    const int s = readInt(ui->spinBox_Width_M);
    const int length = readInt(ui->spinBox_BarcodeMaxLen);
    double aH = 0.0, aV = 0.0;
    STRU_DEVICE_QUICK_INFO::angleFor(device->angleH, h, aH);
    STRU_DEVICE_QUICK_INFO::angleFor(device->angleV, h, aV);
    const int fovH = ZDQuickSelectionXml::fieldWidth(h, aH, device->offset);
    const int fovV = ZDQuickSelectionXml::fieldWidth(h, aV, device->offset);
    ui->label_Result_horizontal->setText(QString::number(fovH));
    ui->label_Result_vertical->setText(QString::number(fovV));

    double value = 0.0, coefficient = 0.0;
    currentParams(device, value, coefficient);
    const int f = ZDQuickSelectionXml::resolutionDistance(device->width, m, value, aH);
    QString message;
    bool usable = false;
    if (device->liquidLens) {
        // Compared with the unclamped resolution distance f computed at height h.
        usable = h <= f;
        if (!usable)
            message = QStringLiteral("%1:%2mm%3%4mm\r\n%5")
                          .arg(text("#ID_TOOL_QUICK32"))
                          .arg(h)
                          .arg(text("#ID_TOOL_QUICK33"))
                          .arg(f)
                          .arg(text("#ID_TOOL_QUICK34"));
    } else {
        // The test is strict here, so a height exactly at a limit counts as unusable, unlike the
        // inclusive test in calcAtHeight.
        usable = nearLimit < farLimit && nearLimit < h && h < farLimit;
        if (!usable)
            message = text("#ID_TOOL_QUICK30");
    }
    if (usable)
        setDeviceOkText(text("#ID_TOOL_QUICK18"), QColor(0, 0, 0));
    else
        setDeviceOkText(text("#ID_TOOL_QUICK19"), QColor(255, 0, 0));
    ui->label_Result_Cap_DeviceCnt->setVisible(usable);
    ui->label_Result_DeviceCnt->setVisible(usable);
    setFieldRowsVisible(usable);
    if (!device->liquidLens)
        setDepthRowsVisible(usable);

    int count = 0;
    // On failure the function returns before the count text, the picture and any warning are
    // updated; onCalcClicked then clears the picture.
    if (!deviceCount(n, s, fovH, fovV, length, count))
        return false;
    ui->label_Result_DeviceCnt->setText(QString::number(count));
    SetupLabel *picture = ui->label_Image_Setup;
    picture->alarm = !usable;
    picture->verticalText = QString::number(fovV);
    picture->horizontalText = QString::number(fovH);
    picture->topText = QString::number(h);
    picture->update();
    if (!message.isEmpty())
        showMessage(message);
    return true;
}

void ZDQuickSelectionTool::showDeviceImage()
{
    STRU_DEVICE_QUICK_INFO *device = currentDevice();
    if (!device)
        return;
    const QString path = QStringLiteral("%1/tool/%2").arg(ZDConfig::instance()->barcodeSettingPath(), device->image);
    // An empty image name or a failed load clears the label, so the previous device's picture does
    // not stay.
    if (device->image.isEmpty() || !setLabelImage(ui->label_Image_Device, path))
        ui->label_Image_Device->clear();
}

void ZDQuickSelectionTool::setDeviceOkText(const QString &okText, const QColor &colour)
{
    // QColor::name gives "#rrggbb", for example "<font color='#ff0000'>…</font>" for red.
    ui->label_Result_DeviceOK->setText(QStringLiteral("<font color='%1'>%2</font>").arg(colour.name(), okText));
}

void ZDQuickSelectionTool::setDeviceOkCaption(const QString &captionText)
{
    ui->label_Result_Cap_DeviceOK->setText(captionText + QLatin1Char(':'));
}

void ZDQuickSelectionTool::setFieldRowsVisible(bool on)
{
    for (QLabel *l : {ui->label_Result_Cap_horizontal, ui->label_Result_horizontal, ui->label_Result_Cap_vertical,
                      ui->label_Result_vertical})
        l->setVisible(on);
}

void ZDQuickSelectionTool::setDepthRowsVisible(bool on)
{
    for (QLabel *l : {ui->label_Result_Cap_NEAR, ui->label_Result_NEAR, ui->label_Result_Cap_FAR, ui->label_Result_FAR})
        l->setVisible(on);
}

void ZDQuickSelectionTool::onMilTextChanged(const QString &milText)
{
    // An empty text is skipped; the results change only once there is a value to work with.
    if (milText.isEmpty())
        return;
    computeDepthOfField();
    resetResults();
}

void ZDQuickSelectionTool::onDeviceChanged()
{
    showDeviceImage();
    // The modes come first because the mode list depends on liquidLens. The current mode is kept
    // when the new device offers it.
    setupModes(currentMode());
    updateInputRows();
    updateResultRows();
    // The range is computed before resetResults, which shows the new near and far values.
    computeDepthOfField();
    resetResults();
}

void ZDQuickSelectionTool::onBarcodeTypeChanged()
{
    computeDepthOfField();
    resetResults();
}

void ZDQuickSelectionTool::onSetupModeChanged()
{
    // A mode change only clears the OK text and switches rows; nothing is recomputed until
    // Calculate is pressed.
    setDeviceOkText(QStringLiteral("/"), QColor(0, 0, 0));
    updateInputRows();
    updateResultRows();
}

void ZDQuickSelectionTool::onCalcClicked()
{
    // Refreshes nearLimit, farLimit and clampedDistance, which all three calculations read.
    computeDepthOfField();
    bool done = true;
    switch (currentMode()) {
    case 1:
        done = calcAtHeight();
        break;
    case 2:
        done = calcMountHeight();
        break;
    case 3:
        done = calcDeviceCount();
        break;
    default:
        // Mode 0 (no item) returns without touching the picture.
        return;
    }
    // A calculation that could not run clears the overlay so that it does not show figures from an
    // earlier run.
    if (!done) {
        SetupLabel *picture = ui->label_Image_Setup;
        picture->alarm = false;
        picture->topText.clear();
        picture->horizontalText.clear();
        picture->verticalText.clear();
        picture->update();
    }
}

void ZDQuickSelectionTool::onMilHelpClicked()
{
    // Opens the mil calculator modally with no parent; nothing from it is copied back into the mil
    // box.
    ZDBarcodeToolMilDialog dialog(nullptr);
    dialog.exec();
}

// The same scroll-area arrangement as the mil dialog: the page takes the dialog's width and
// scrolls only vertically.
ZDQuickSelectionToolDialog::ZDQuickSelectionToolDialog(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    setMinimumSize(840, 740);
    setTitle(text("#ID_TOOL_QUICK1"));
    setStyleSheet(QStringLiteral("ZDQuickSelectionTool{background-color:#f0f0f0; border-radius:0px;}") +
                  GrayButtonStyle);
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px;"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *scroll = new QScrollArea(contentWidget);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll);
    m_page = new ZDQuickSelectionTool(this);
    scroll->setWidget(m_page);
}

ZDQuickSelectionToolDialog::~ZDQuickSelectionToolDialog() = default;
