/*
 * Builds a fixed-width form whose five combos are filled from the device command's current
 * ImageSettings, then lets the type selection drive the rest: crossing into or out of type "255"
 * swaps the quality and format lists and locks the ratio combo, type "3" shows the pre-processing
 * row, and format value 2 shows the quality row. Each visibility change resizes the dialog from a
 * base height. Confirming writes the choices into the "IMGGET" group and asks the device manager
 * to reload.
 */
#include "scannerview/GetImageSettingDlg.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ImageSettings.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDLoginedDevicesManage.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/SpinSlider.h"

#include <QDebug>
#include <QIcon>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

// Clearing and refilling change the current index, so a connected combo runs its slot during the
// fill.
void fillParamCombo(ComboBoxEx *box, const QString &key, const QStringList &values, const QString &current)
{
    if (!box)
        return;
    box->clear();
    // A value the device's range names again is one item.
    QSet<QString> seen;
    for (const QString &v : values) {
        if (v.isEmpty() || seen.contains(v))
            continue;
        seen.insert(v);
        bool found = false;
        // Values with no translation under the key are dropped, so the translation table decides
        // which device values are offered.
        const QString label = translateText(key, v, &found);
        if (found)
            box->addItem(QIcon(), label, v);
    }
    // If current is not among the added items the box keeps its first item, or none when nothing
    // was added.
    const int index = box->findData(current);
    if (index >= 0)
        box->setCurrentIndex(index);
}

GetImageSettingDlg::GetImageSettingDlg(QPointer<ZDDeviceCommand> command, QWidget *parent)
    : NDialogEx(parent)
    , m_command(command)
{
    initFrame();
    initUi();
}

GetImageSettingDlg::~GetImageSettingDlg()
{
    qDebug() << "GetImageSettingDlg::~GetImageSettingDlg()...";
}

void GetImageSettingDlg::initUi()
{
    // 320 is the height with both optional rows hidden; updateDialogHeight adds to it.
    setFixedSize(400, m_baseHeight);
    setTitle(translateText(QStringLiteral("#IDS_ImageParamSettings")));
    setButtonBox(true, true, QString(), QString());
    contentWidget->setStyleSheet(QStringLiteral(
        "QWidget{font-size:14px; color:#000000;}QLineEdit,QComboBox,SpinBoxEx{max-width:180px; width:180px; height:30px;}"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(15);
    layout->setContentsMargins(25, 10, 5, 5);
    m_editResolution = new QLineEdit;
    m_editResolution->setEnabled(false);
    m_spinInterval = new SpinBoxEx;
    m_spinInterval->setRange(50, 60000);
    // Zero-width buttons hide the arrows, leaving typed entry within 50..60000.
    m_spinInterval->setStyleSheet(QStringLiteral("QSpinBox::up-button, QSpinBox::down-button {width:0px;}"));
    m_comboType = new ComboBoxEx;
    m_comboRatio = new ComboBoxEx;
    m_comboFormat = new ComboBoxEx;
    m_comboQuality = new ComboBoxEx;
    m_comboPrepro = new ComboBoxEx;
    // Each row uses a 140-pixel label column; the returned row widget is kept only for the two
    // rows shown or hidden later.
    const auto row = [&](const char *key, QWidget *field) {
        QWidget *w = createFormRow(translateText(QLatin1String(key)), field, 140);
        layout->addWidget(w);
        return w;
    };
    row("#IDS_Resolution", m_editResolution);
    row("#IDS_Interval_ms", m_spinInterval);
    row("#IDS_Type", m_comboType);
    row("#IDS_ImageRatio", m_comboRatio);
    row("#IDS_ImageFormat", m_comboFormat);
    m_rowQuality = row("#IDS_ImageQuality", m_comboQuality);
    m_rowPrepro = row("#IDS_ImagePrepro", m_comboPrepro);
    m_rowQuality->hide();
    m_rowPrepro->hide();
    // Connected before loadValues, so filling the type and format boxes runs the slots and sets
    // row visibility and height from the loaded values.
    connect(m_comboType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &GetImageSettingDlg::onTypeChanged);
    connect(m_comboFormat, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GetImageSettingDlg::onFormatChanged);
    loadValues();
}

void GetImageSettingDlg::loadValues()
{
    if (!m_command)
        return;
    const ImageSettings s = m_command->imageSettings();
    m_editResolution->setText(QStringLiteral("%1x%2").arg(s.imageWidth).arg(s.imageHeight));
    m_spinInterval->setValue(s.interval);
    // Order matters: quality is filled before format, so onFormatChanged already sees the quality
    // count, and type comes after format, so onTypeChanged can refill the other boxes.
    fillParamCombo(m_comboPrepro, QStringLiteral("#IDS_CMD_IMGGET_I"), s.getIValues, s.getI);
    fillParamCombo(m_comboQuality, QStringLiteral("#IDS_CMD_IMGGET_Q"), s.getQValues, s.getQ);
    fillParamCombo(m_comboFormat, QStringLiteral("#IDS_CMD_IMGGET_F"), s.getFValues, s.getF);
    fillParamCombo(m_comboType, QStringLiteral("#IDS_CMD_IMGGET_T"), s.getTValues, s.getT);
    fillParamCombo(m_comboRatio, QStringLiteral("#IDS_CMD_IMGGET_R"), s.getRValues, s.getR);
}

void GetImageSettingDlg::updateDialogHeight()
{
    int h = m_baseHeight;
    if (!m_rowQuality->isHidden())
        h += m_qualityRowHeight;
    if (!m_rowPrepro->isHidden())
        h += m_preproRowHeight;
    setFixedSize(400, h);
}

void GetImageSettingDlg::onTypeChanged(int index)
{
    if (!m_command)
        return;
    const QString v = m_comboType->itemData(index).toString();
    const ImageSettings s = m_command->imageSettings();
    const QString big = QStringLiteral("255");
    // m_lastType starts as "0", so lists swap only on crossing: 0→255 loads the big lists and pins
    // ratio to its first item, 255→3 restores the normal lists and re-enables ratio, 0→3 changes
    // neither.
    if (v != big && m_lastType == big) {
        fillParamCombo(m_comboQuality, QStringLiteral("#IDS_CMD_IMGGET_Q"), s.getQValues, s.getQ);
        fillParamCombo(m_comboFormat, QStringLiteral("#IDS_CMD_IMGGET_F"), s.getFValues, s.getF);
        m_comboRatio->setEnabled(true);
    } else if (v == big && m_lastType != big) {
        fillParamCombo(m_comboQuality, QStringLiteral("#IDS_CMD_IMGGET_Q"), s.bigQValues, s.getQ);
        fillParamCombo(m_comboFormat, QStringLiteral("#IDS_CMD_IMGGET_F"), s.bigFValues, s.getF);
        m_comboRatio->setCurrentIndex(0);
        m_comboRatio->setEnabled(false);
    }
    m_lastType = v;
    m_rowPrepro->setVisible(v == QLatin1String("3"));
    updateDialogHeight();
}

void GetImageSettingDlg::onFormatChanged(int index)
{
    const int f = m_comboFormat->itemData(index).toInt();
    // Non-numeric item data gives 0, which hides the row; an empty quality list hides it even for
    // format 2.
    m_rowQuality->setVisible(f == 2 && m_comboQuality->count() > 0);
    updateDialogHeight();
}

bool GetImageSettingDlg::onConfirm()
{
    const QString t = m_comboType->currentData().toString();
    const QString r = m_comboRatio->currentData().toString();
    const QString f = m_comboFormat->currentData().toString();
    const QString q = m_comboQuality->currentData().toString();
    const QString i = m_comboPrepro->currentData().toString();
    // Type, ratio and format must be chosen; empty quality or pre-processing leave empty places,
    // for example "1,0,2,,".
    if (t.isEmpty() || r.isEmpty() || f.isEmpty())
        return false;
    ZDSettings::instance()->setValue(QStringLiteral("cmd"), QStringLiteral("%1,%2,%3,%4,%5").arg(t, r, f, q, i),
                                     QStringLiteral("IMGGET"));
    ZDSettings::instance()->setValue(QStringLiteral("interval"), QString::number(m_spinInterval->value()),
                                     QStringLiteral("IMGGET"));
    // Settings are stored before the reload so the manager reads the new values.
    ZDLoginedDevicesManage::instance()->reloadImageSettings();
    return true;
}
