/*
 * Builds the interface setting-code dialog: a row with a label, the interface list and a check
 * box, and under it the sheet in a scroll area. Each change of interface, and each click on the
 * check box, rebuilds the sheet through makeCode. makeCode encodes "@INTERF<key>;" as Code 128 and
 * places it between the sheet's framing codes. The check box sets useECodes to its inverse before
 * the rebuild.
 */
#include "tools/settingcode/SetCodeDialog.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyText.h"
#include "tools/settingcode/MakeBarcodeWidget.h"
#include "tools/settingcode/SettingCodeUi.h"
#include "widgets/ComboBoxEx.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

SetCodeDialog::SetCodeDialog(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    initUi();
}

SetCodeDialog::~SetCodeDialog() = default;

void SetCodeDialog::fillInterfaceList(QComboBox *combo)
{
    const QString text = translateText(QStringLiteral("#ID_STLIST_INTERF"));
    // An empty translation leaves the combo box as it was.
    if (text.isEmpty())
        return;
    QVariantList entries;
    if (!parseFeatureList(text, entries))
        return;
    // Cleared only after a successful parse, so an unreadable list keeps the old items.
    combo->clear();
    QString remembered;
    for (const QVariant &v : qAsConst(entries)) {
        const ZDFeatureInfo info = v.value<ZDFeatureInfo>();
        const QString shown = info.value.toString();
        combo->addItem(shown, info.key);
        // If key 8 appears more than once, the text of the last one is the one selected.
        if (info.key == QLatin1String("8"))
            remembered = shown;
    }
    const QFontMetrics metrics(combo->font());
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(combo->itemText(i)));
    // The combo's minimum only grows, while the popup list gets the widest text plus 15 pixels.
    // With items 120 and 250 pixels wide, the combo keeps its 300 and the list becomes 265.
    combo->setMinimumWidth(qMax(combo->minimumWidth(), widest + 15));
    combo->view()->setMinimumWidth(widest + 15);
    if (!remembered.isEmpty())
        combo->setCurrentText(remembered);
    else
        combo->setCurrentIndex(0);
}

void SetCodeDialog::initUi()
{
    setTitle(translateText(QStringLiteral("#IDS_SETUPSetting_INTERF")));
    contentWidget->setStyleSheet(settingcode::contentStyleSheet());
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(100);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(20);
    auto *label = new QLabel(translateText(QStringLiteral("#ID_FRDTEXT_INTERF")) + QLatin1Char(':'), contentWidget);
    interfaceCombo = new ComboBoxEx(contentWidget);
    interfaceCombo->setObjectName(QStringLiteral("interfaceCombo"));
    interfaceCombo->setMinimumWidth(300);
    // The content style caps combo boxes at 200 pixels; this list shows whole interface names.
    interfaceCombo->setStyleSheet(QStringLiteral("QComboBox{max-width:16777215px;}"));
    // Filled before currentIndexChanged is connected and before the sheet exists. Otherwise
    // filling the list would call makeCode on a null sheet.
    fillInterfaceList(interfaceCombo);
    m_noSaveCheck = new QCheckBox(translateText(QStringLiteral("#IDS_SETUPN_CHECK")), contentWidget);
    m_noSaveCheck->setObjectName(QStringLiteral("noSaveCheck"));
    row->addWidget(label, 1, Qt::AlignRight);
    row->addWidget(interfaceCombo, 3, Qt::AlignLeft);
    row->addWidget(m_noSaveCheck, 1);
    layout->addLayout(row);

    sheet = new MakeBarcodeWidget(this);
    sheet->setObjectName(QStringLiteral("sheet"));
    layout->addWidget(settingcode::sheetScrollArea(sheet, contentWidget), 0, Qt::AlignHCenter);
    sheet->setScale(3, 2);
    sheet->setTextOptions(true, false);
    sheet->setSpacing(100);
    // The check box is unchecked when made, so E codes are used at first.
    sheet->useECodes = !m_noSaveCheck->isChecked();

    // clicked fires only on user clicks, so a setChecked from code would not update useECodes or
    // rebuild the sheet.
    connect(m_noSaveCheck, &QCheckBox::clicked, this, [this](bool checked) {
        sheet->useECodes = !checked;
        makeCode();
    });
    connect(interfaceCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { makeCode(); });
    makeCode();
}

void SetCodeDialog::makeCode()
{
    // Runs in this order: type, clearCodes, beginSheet, the code, then endSheet.
    sheet->setCodeType(CodeType128);
    sheet->clearCodes();
    sheet->beginSheet();
    // For the entry with key 8, the content is "@INTERF8;".
    const QString content = QStringLiteral("@INTERF%1;").arg(interfaceCombo->currentData().toString());
    SheetCode code;
    // If encoding fails, the sheet still gets its framing codes but no interface code.
    if (renderSettingCode(CodeType128, content, code)) {
        // The interface name replaces the command text that renderSettingCode set as the caption.
        code.caption = interfaceCombo->currentText();
        sheet->addCode(code, false);
    }
    // endSheet lays out and repaints, so addCode skips its own repaint; false adds no exit code.
    sheet->endSheet(false);
}
