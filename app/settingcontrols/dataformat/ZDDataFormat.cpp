/*
 * Implements the DATAFORMAT control. createWidget builds the Setting button and reads the formats
 * list and the device's data-format text from the current edit device's command model. The button
 * opens the list dialog; accepting it replaces the value with the joined entries and notifies the
 * page. For the barcode editor, setWidgetValue takes the pending DFMADD value or the device's text
 * instead of the given one, and isChanged compares normalized forms. saveValue and isChanged both
 * work on '|'-separated entry texts.
 */
#include "ZDDataFormat.h"

#include "DataFormatListDlg.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"
#include "widgets/StyleConstants.h"

#include <QHBoxLayout>
#include <QMap>
#include <QPushButton>

namespace {
const QString kDfBarcodeEditor = QStringLiteral("BCodeEdit");
} // namespace

// Keys each non-empty part by its first character's digit, and a non-digit first character counts
// as format 0. A later entry of a format replaces an earlier one, and QMap yields ascending format
// order. Example: "2abc|0x|2def" gives "0x|2def".
QString normalizeDataFormats(const QString &text)
{
    QMap<int, QString> byFormat;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        if (part.isEmpty())
            continue;
        const QChar first = part.at(0);
        byFormat.insert(first.isDigit() ? first.digitValue() : 0, part);
    }
    return QStringList(byFormat.values()).join(QLatin1Char('|'));
}

bool ZDDataFormat::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QHBoxLayout;
    inner->setAlignment(Qt::AlignRight);
    m_button = new QPushButton(translateText(QStringLiteral("#IDS_Setting")), m_widget);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(PrimaryButtonStyle);
    applyWidthLimits(m_button, 72, 0);
    inner->addWidget(m_button);
    layout->addLayout(inner);
    connect(m_button, &QPushButton::clicked, this, &ZDDataFormat::openListDialog);

    // m_editOwner is passed by address here; setWidgetValue and isChanged compare it with
    // kDfBarcodeEditor.
    const QPointer<ZDDeviceConnector> device = currentEditDevice(&m_editOwner);
    if (device && device->deviceCommand()) {
        m_command = device->deviceCommand();
        // The formats list: the "@&" entry of DFMQFA, else the device's current list.
        m_formatsText = m_command->rangeValueString(QStringLiteral("DFMQFA"));
        if (m_formatsText.isEmpty())
            m_formatsText = m_command->currentValueString(QStringLiteral("DFMQCU"));
        m_value = m_command->dataFormatsText();
    }
    return ZDControlBase::createWidget(parent);
}

void ZDDataFormat::openListDialog()
{
    // The dialog has no parent, so it is released with deleteLater once exec returns, whether or
    // not it was accepted.
    DataFormatListDlg *dialog = new DataFormatListDlg(nullptr);
    dialog->loadDataFormats(m_formatsText, m_value);
    // exec runs a nested event loop that can destroy this control; the guard keeps the value from
    // being written afterwards.
    const QPointer<ZDDataFormat> self(this);
    if (dialog->exec() == QDialog::Accepted && self) {
        // entries() is null when the formats list was empty, and the value then becomes empty.
        m_value = dialog->entries() ? joinDataFormatEntries(*dialog->entries()) : QString();
        notifyValueChanged(true);
    }
    dialog->deleteLater();
}

void ZDDataFormat::setWidgetValue(const QVariant &v)
{
    // For the barcode editor the passed value is ignored. A pending DFMADD change wins, else the
    // device's current text. Without a command model nothing is updated.
    if (m_editOwner == kDfBarcodeEditor) {
        if (!m_command)
            return;
        const QVariant pending = m_command->pendingValue(QStringLiteral("DFMADD"), nullptr);
        m_value = pending.isValid() ? pending.toString() : m_command->dataFormatsText();
        ZDControlBase::setWidgetValue(m_value);
        return;
    }
    ZDControlBase::setWidgetValue(v);
    // An invalid variant still reaches the widget but keeps the previous value.
    if (v.isValid())
        m_value = v.toString();
}

QVariant ZDDataFormat::saveValue()
{
    QStringList texts;
    for (const QString &part : m_value.split(QLatin1Char('|'))) {
        if (part.isEmpty())
            continue;
        // Example: "1abc|2def" saves as "Data Format 1:1abc|Data Format 2:2def".
        texts << QStringLiteral("Data Format %1:%2").arg(QString(part.at(0)), part);
    }
    return texts.join(QLatin1Char('|'));
}

bool ZDDataFormat::isChanged(const QVariant &v)
{
    // Comparing normalized forms means reordered entries, or extra earlier entries of the same
    // format, do not count as a change. Example: "2x|1y" equals "1y|2x".
    if (m_editOwner == kDfBarcodeEditor && m_command)
        return normalizeDataFormats(v.toString()) != normalizeDataFormats(m_command->dataFormatsText());
    return ZDControlBase::isChanged(v);
}

ZD_REGISTER_CONTROL("DATAFORMAT", ZDDataFormat, "");
