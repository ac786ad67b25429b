/*
 * Builds the read-test setting forms, which load and store their values through ZDSettings, and
 * wraps them in NDialogEx dialogs. Each dialog loads its form as it is built and writes the form
 * back only from onConfirm. The focus choice dialog ends with a result code and stores its check
 * box as it closes. The point dialog draws the current image scaled into its window, keeps the
 * drawn rectangle and turns a left click into image pixel coordinates.
 */
#include "scanner/quicksettings/QuickSettingsDialogs.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceCommand.h"
#include "scannerview/BCodeImageView.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/SpinSlider.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char kDialogStyle[] = "QWidget{font-size:14px;}";

// Reads key in group, falling back to the given text when the key is absent, and converts the
// value to int.
int settingInt(const QString &group, const QString &key, const char *fallback)
{
    return ZDSettings::instance()->value(key, group, QString::fromLatin1(fallback)).toInt();
}

// Gives every dialog the same top-aligned column with 8-pixel margins around its form.
QVBoxLayout *contentColumn(QWidget *content)
{
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(4);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

} // namespace

// ---- device and trigger tests

TestExSettingsForm::TestExSettingsForm(const QString &settingsGroup, QWidget *parent)
    : QWidget(parent)
    , group(settingsGroup)
{
    // The dialogs size themselves from kWidth and kHeight, so the form starts at that size.
    resize(kWidth, kHeight);
    formLayout = new QFormLayout(this);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    label_NumberOfTimes = new QLabel(translateText(QStringLiteral("#IDS_NumberOfTimes")), this);
    label_NumberOfTimes->setObjectName(QStringLiteral("label_NumberOfTimes"));
    spinBox_NumberOfTimes = new SpinBoxEx(this);
    spinBox_NumberOfTimes->setObjectName(QStringLiteral("spinBox_NumberOfTimes"));
    spinBox_NumberOfTimes->clampToMaximum = true;
    spinBox_NumberOfTimes->setRange(0, 1000000);
    formLayout->addRow(label_NumberOfTimes, spinBox_NumberOfTimes);
}

void TestExSettingsForm::loadSettings()
{
    // The group is chosen by the caller, so the device test and the trigger test keep separate
    // counts, each 3000 until first saved.
    spinBox_NumberOfTimes->setValue(settingInt(group, QStringLiteral("NumberOfTimes"), "3000"));
}

void TestExSettingsForm::saveSettings()
{
    ZDSettings::instance()->setValue(QStringLiteral("NumberOfTimes"), spinBox_NumberOfTimes->value(), group);
}

TestExSettingsDlg::TestExSettingsDlg(const QString &group, QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    m_layout = contentColumn(contentWidget);
    setTitle(translateText(QStringLiteral("#IDS_SetCount")));
    m_form = new TestExSettingsForm(group, contentWidget);
    // Loading at construction makes the dialog open with the stored count. Nothing is written
    // unless the dialog is confirmed.
    m_form->loadSettings();
    m_layout->addWidget(m_form);
    setButtonBox(true, true);
    setFixedWidth(TestExSettingsForm::kWidth + 20);
    setMaximumHeight(TestExSettingsForm::kHeight + 60);
    setStyleSheet(QString::fromLatin1(kDialogStyle));
}

bool TestExSettingsDlg::onConfirm()
{
    m_form->saveSettings();
    return true;
}

// ---- library test

TestSettingsForm::TestSettingsForm(QPointer<ZDDeviceCommand> deviceCommand, QWidget *parent)
    : QWidget(parent)
    , command(deviceCommand)
{
    resize(kWidth, kHeight);
    formLayout = new QFormLayout(this);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setHorizontalSpacing(20);
    label_ConfigLib = new QLabel(translateText(QStringLiteral("#IDS_SelectConfigLib")), this);
    label_ConfigLib->setObjectName(QStringLiteral("label_ConfigLib"));
    label_ConfigLib->setFixedWidth(220);
    comboBox_ConfigLib = new ComboBoxEx(this);
    comboBox_ConfigLib->setObjectName(QStringLiteral("comboBox_ConfigLib"));
    formLayout->addRow(label_ConfigLib, comboBox_ConfigLib);
    label_TimeOffset = new QLabel(translateText(QStringLiteral("#IDS_TriggerOffset_ms")), this);
    label_TimeOffset->setObjectName(QStringLiteral("label_TimeOffset"));
    spinBox_TimeOffset = new SpinBoxEx(this);
    spinBox_TimeOffset->setObjectName(QStringLiteral("spinBox_TimeOffset"));
    spinBox_TimeOffset->setRange(0, 30000);
    spinBox_TimeOffset->clampToMaximum = true;
    formLayout->addRow(label_TimeOffset, spinBox_TimeOffset);
    checkBox_AutoTrigger = new QCheckBox(translateText(QStringLiteral("#IDS_AutoTrigger")), this);
    checkBox_AutoTrigger->setObjectName(QStringLiteral("checkBox_AutoTrigger"));
    formLayout->addRow(QString(), checkBox_AutoTrigger);
    checkBox_SaveNGImage = new QCheckBox(translateText(QStringLiteral("#IDS_SaveNGImage")), this);
    checkBox_SaveNGImage->setObjectName(QStringLiteral("checkBox_SaveNGImage"));
    formLayout->addRow(QString(), checkBox_SaveNGImage);
    setTabOrder(comboBox_ConfigLib, spinBox_TimeOffset);
    setTabOrder(spinBox_TimeOffset, checkBox_AutoTrigger);
    setTabOrder(checkBox_AutoTrigger, checkBox_SaveNGImage);

    // Item data is the library number: 255 for the current settings, the device's library keys in
    // ascending key order, and -1 for the loop entry. With no device the combo stays empty.
    if (command) {
        if (command->hasCurrentConfigLib())
            comboBox_ConfigLib->addItem(translateText(QStringLiteral("#IDS_CurrentConfigLib")), 255);
        if (command->isConfigLibSupported()) {
            const QMap<int, QString> names = command->configLibNames();
            for (auto it = names.cbegin(); it != names.cend(); ++it)
                comboBox_ConfigLib->addItem(it.value(), it.key());
            comboBox_ConfigLib->addItem(translateText(QStringLiteral("#IDS_LoopConfigLib_ExcludCurrent")), -1);
        }
    }
}

void TestSettingsForm::loadSettings()
{
    const QString group = QStringLiteral("test");
    // The stored library is looked up by item data, 255 by default. If that library is no longer
    // listed, the first item is chosen, and an empty combo gets -1.
    const int index = comboBox_ConfigLib->findData(settingInt(group, QStringLiteral("configLibIndex"), "255"));
    comboBox_ConfigLib->setCurrentIndex(index >= 0 ? index : (comboBox_ConfigLib->count() > 0 ? 0 : -1));
    spinBox_TimeOffset->setValue(settingInt(group, QStringLiteral("timeOffset"), "3000"));
    checkBox_AutoTrigger->setChecked(settingInt(group, QStringLiteral("autoTrigger"), "0") != 0);
    checkBox_SaveNGImage->setChecked(settingInt(group, QStringLiteral("SaveNgImage"), "0") != 0);
}

void TestSettingsForm::saveSettings()
{
    const QString group = QStringLiteral("test");
    ZDSettings *settings = ZDSettings::instance();
    // An empty combo has no current data, so 0 is stored instead.
    const int library = comboBox_ConfigLib->count() > 0 ? comboBox_ConfigLib->currentData().toInt() : 0;
    settings->setValue(QStringLiteral("configLibIndex"), library, group);
    settings->setValue(QStringLiteral("timeOffset"), spinBox_TimeOffset->value(), group);
    // Flags are stored as 1 or 0, and loadSettings treats any non-zero value as checked.
    settings->setValue(QStringLiteral("autoTrigger"), checkBox_AutoTrigger->isChecked() ? 1 : 0, group);
    settings->setValue(QStringLiteral("SaveNgImage"), checkBox_SaveNGImage->isChecked() ? 1 : 0, group);
}

TestSettingsDlg::TestSettingsDlg(QPointer<ZDDeviceCommand> command, QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    m_layout = contentColumn(contentWidget);
    setTitle(translateText(QStringLiteral("#IDS_SetTestParams")));
    m_form = new TestSettingsForm(command, contentWidget);
    m_form->loadSettings();
    // Hidden only: the box keeps the state loaded above, so saveSettings writes the stored
    // NG-image flag back unchanged.
    m_form->checkBox_SaveNGImage->hide();
    m_layout->addWidget(m_form);
    setButtonBox(true, true);
    setFixedWidth(TestSettingsForm::kWidth + 60);
    setMaximumHeight(TestSettingsForm::kHeight + 60);
    setStyleSheet(QString::fromLatin1(kDialogStyle));
}

bool TestSettingsDlg::onConfirm()
{
    m_form->saveSettings();
    return true;
}

// ---- focus

AutoFocusSettingDlg::AutoFocusSettingDlg(QWidget *parent) : NDialogEx(parent)
{
    // The content is built later by initContent, which receives whether the device's focus can be
    // adjusted.
    initFrame();
}

void AutoFocusSettingDlg::initContent(bool focusAdjustable)
{
    setTitle(translateText(QStringLiteral("#IDS_AutoFocusParams")));
    contentWidget->setStyleSheet(QStringLiteral("QPushButton{width:100px; height:20px; font-size:16px;}"));
    auto *grid = new QGridLayout(contentWidget);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(8);
    auto *check = new QCheckBox(translateText(QStringLiteral("#IDS_AlternateFocus")), contentWidget);
    check->setObjectName(QStringLiteral("checkAlternateFocus"));
    grid->addWidget(check, 0, 0, 1, 2);
    auto *autoButton = new QPushButton(translateText(QStringLiteral("#IDS_AutoFocus")), contentWidget);
    autoButton->setObjectName(QStringLiteral("btnAutoFocus"));
    auto *pointButton = new QPushButton(translateText(QStringLiteral("#IDS_PointFocus_2")), contentWidget);
    pointButton->setObjectName(QStringLiteral("btnPointFocus"));
    grid->addWidget(autoButton, 1, 0);
    grid->addWidget(pointButton, 1, 1);
    if (focusAdjustable) {
        // This stored flag is read again by focusFinished. A 0 there copies a new focus position
        // into every other library.
        check->setChecked(settingInt(QStringLiteral("FOCPOS"), QStringLiteral("check"), "1") != 0);
    } else {
        // Unchecked while hidden, so finish stores 0 for a device without adjustable focus.
        // focusFinished then copies the position to every library.
        check->hide();
        check->setChecked(false);
    }
    // Both buttons go through this lambda, so the flag is stored only when a focus mode is chosen,
    // before the dialog ends with 10 or 11.
    auto finish = [this, check](int code) {
        ZDSettings::instance()->setValue(QStringLiteral("check"), check->isChecked() ? 1 : 0, QStringLiteral("FOCPOS"));
        done(code);
    };
    connect(autoButton, &QPushButton::clicked, this, [finish] { finish(kResultAuto); });
    connect(pointButton, &QPushButton::clicked, this, [finish] { finish(kResultPoint); });
    // The result starts at 0, so closing without a button gives neither 10 nor 11.
    setResult(0);
    setFixedSize(240, 160);
}

SelectPointFocusDlg::SelectPointFocusDlg(int imageWidth, int imageHeight, QPixmap pixmap, QWidget *view)
    : QDialog(view)
    , m_pixmap(std::move(pixmap))
    , m_imageWidth(imageWidth)
    , m_imageHeight(imageHeight)
{
    // With no view the dialog keeps its default window flags and geometry.
    if (!view)
        return;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto *imageView = qobject_cast<BCodeImageView *>(view);
    // The dialog is a separate window, so its geometry is in screen coordinates. It covers the
    // view from viewWidth() pixels past the view's left edge, when the view is a BCodeImageView,
    // to its bottom-right corner.
    const QPoint topLeft = view->mapToGlobal(QPoint(0, 0)) + QPoint(imageView ? imageView->viewWidth() : 0, 0);
    const QPoint bottomRight = view->mapToGlobal(QPoint(view->width(), view->height()));
    setGeometry(QRect(topLeft, bottomRight));
    setCursor(Qt::CrossCursor);
    setToolTip(translateText(QStringLiteral("#IDS_SelectFocusPoint_Tips")));
}

void SelectPointFocusDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    if (m_pixmap.isNull())
        return;
    QRect target = rect();
    // Scales by the smaller ratio to keep the aspect. A 800 x 600 window and a 1920 x 1280 image
    // give s = 0.4167, a 800 x 533 image and a target at (0, 33). With a zero image size the
    // pixmap fills the whole window.
    if (m_imageWidth != 0 && m_imageHeight != 0) {
        const double s = std::min(double(height()) / m_imageHeight, double(width()) / m_imageWidth);
        const int w = int(m_imageWidth * s);
        const int h = int(m_imageHeight * s);
        target = QRect((width() - w) / 2, (height() - h) / 2, w, h);
    }
    painter.drawPixmap(target, m_pixmap);
    // Kept from the last paint so that clicks map against what was actually drawn. Before the
    // first paint the rectangle is empty, and a click gives (0, 0).
    m_imageRect = target;
}

QPoint SelectPointFocusDlg::imagePoint(const QRect &drawn, int imageWidth, int imageHeight, const QPoint &click)
{
    if (drawn.isEmpty())
        return QPoint(0, 0);
    // 64-bit products: a huge image size from the device must not overflow.
    const qint64 x = qint64(imageWidth) * (click.x() - drawn.left()) / drawn.width();
    const qint64 y = qint64(imageHeight) * (click.y() - drawn.top()) / drawn.height();
    // qMax keeps the upper bound at least 0, so qBound stays valid for a zero image size. A click
    // above the image gives a negative y, which becomes 0.
    return QPoint(int(qBound<qint64>(0, x, qMax(0, imageWidth - 1))), int(qBound<qint64>(0, y, qMax(0, imageHeight - 1))));
}

void SelectPointFocusDlg::mousePressEvent(QMouseEvent *event)
{
    // Any other button leaves the dialog open.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = imagePoint(m_imageRect, m_imageWidth, m_imageHeight, event->pos());
    m_selectedX = p.x();
    m_selectedY = p.y();
    done(kResultSelected);
}
