/*
 * Provides the three modal popups, each holding the value being edited in public members and
 * updating it from its panel's change signal, so the page reads changedValues, ledValue or
 * preImageValue after acceptance. The symbology popup is filled by loadCodePage. The LED and
 * pre-processing popups need their public fields set before initUi builds the panel from them.
 */
#include "scanner/ConfigLibPopups.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDParamTree.h"
#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyText.h"
#include "controls/ZDPropertyWidget.h"
#include "device/ConfigLib.h"
#include "device/ZDDeviceConnector.h"
#include "settingcontrols/led/LedBasePanel.h"
#include "settingcontrols/preimage/ZDPreImageDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDebug>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

// ---- symbology popup

TablePopupDlg::TablePopupDlg()
    : NDialogEx(nullptr)
{
    setObjectName(QStringLiteral("TablePopupDlg"));
    initFrame();
    setFixedWidth(350);
    setMaximumHeight(600);
    contentWidget->setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(2);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setAlignment(Qt::AlignTop);
    m_panel = new ZDPropertyWidget(contentWidget);
    m_panel->setChangedTips(true);
    m_panel->setStyleSheet(QStringLiteral("border-radius:0px;"));
    layout->addWidget(m_panel);
    connect(m_panel, &ZDPropertyWidget::valueChanged, this, &TablePopupDlg::OnPropertyValueChanged);
    setButtonBox(true, true);
}

TablePopupDlg::~TablePopupDlg()
{
    qDebug() << "TablePopupDlg::~TablePopupDlg()...";
}

bool TablePopupDlg::loadCodePage(QPointer<ZDDeviceCommand> command, ConfigLib *library, const QString &title,
                                 const QString &rowKey)
{
    if (!command)
        return false;
    setTitle(title);
    QString page;
    int height = 0;
    // Only the two code rows load; any other key returns false before anything is fetched, and the
    // one-dimensional page gets 600 pixels against 300.
    if (rowKey == QLatin1String("_1DCode")) {
        page = QStringLiteral("1D");
        height = 600;
    } else if (rowKey == QLatin1String("_2DCode")) {
        page = QStringLiteral("2D");
        height = 300;
    } else {
        return false;
    }
    ZDParamTree values;
    // Fills `values` with the library's settings; a null page info aborts.
    _tagZDPropertyInfo *info = command->loadPage(QStringLiteral("ConfigLib Settings"), &values, page, library);
    if (!info)
        return false;
    for (_tagZDPropertyPage *p : info->pages)
        for (_tagZDPropertyGroup *group : p->groups) {
            // Only the group named after the page is filtered; other groups pass through
            // unchanged.
            if (group->id != page)
                continue;
            QVector<_tagZDPropertyItem *> unsupported;
            // Walks backward so takeAt does not shift items still to be visited; removing item 2
            // of 5 leaves 0 and 1 in place.
            for (int i = group->items.size() - 1; i >= 0; --i)
                if (!command->isCmdSupported(group->items.at(i)->id))
                    unsupported << group->items.takeAt(i);
            // Removed items are deleted here; the kept ones go to the panel.
            deleteItems(unsupported);
        }
    m_panel->setProperty(info, values);
    setFixedHeight(height);
    if (QAbstractButton *ok = okButton())
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept, Qt::UniqueConnection);
    return true;
}

void TablePopupDlg::OnPropertyValueChanged(QString changedId)
{
    QVariant value;
    // Records the panel's current value as text per id; a later change to the same id overwrites
    // it, and an unreadable id is not recorded.
    if (m_panel->readValue(changedId, value))
        changedValues.insert(changedId, value.toString());
}

// ---- LED popup

LedPopupDlg::LedPopupDlg()
    : NDialogEx(nullptr)
{
    setObjectName(QStringLiteral("LedPopupDlg"));
    initFrame();
}

void LedPopupDlg::initUi()
{
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(4);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setAlignment(Qt::AlignTop);

    bool ok = false;
    int panelType = -1;
    QString model;
    if (command) {
        // A missing or non-numeric default becomes -1, as when there is no command.
        panelType = command->defaultValueString(QStringLiteral("ILLTYP")).toInt(&ok, 10);
        if (!ok)
            panelType = -1;
        if (command->connector())
            model = command->connector()->productName().toLower();
    }
    bool showSelectAll = false;
    m_panel = createLedPanel(panelType, model, &showSelectAll);
    m_panel->setParent(contentWidget);
    QVariantList options;
    parseFeatureList(rowRange, options);
    // The device range narrows the options parsed from rowRange.
    const QString deviceRange = command ? command->defaultValueString(rowKey) : QString();
    // Without a device range every option is allowed.
    m_panel->setLedOptions(options, allowedLedKeys(rowRange, deviceRange, true));
    m_panel->initPanel();
    layout->addWidget(m_panel);
    m_panel->setFixedHeight(m_panel->panelHeight());
    // Width is derived from the panel height through scaleValue.
    m_panel->setFixedWidth(m_panel->scaleValue(m_panel->panelHeight()));
    m_panel->setValue(ledValue);

    if (showSelectAll) {
        m_selectAll = new QCheckBox(translateText(QStringLiteral("#IDS_SelectAll")), contentWidget);
        m_selectAll->setObjectName(QStringLiteral("checkBoxSelectAll"));
        {
            const QSignalBlocker block(m_selectAll);
            m_selectAll->setChecked(m_panel->isAllSelected());
        }
        layout->addWidget(m_selectAll);
        // Only user clicks drive selectAll; slot_change keeps the box in step the other way.
        connect(m_selectAll, &QCheckBox::clicked, m_panel, &LedBasePanel::selectAll);
    }
    connect(m_panel, &LedBasePanel::signal_change, this, &LedPopupDlg::slot_change);
    setButtonBox(true, true);
    setFixedWidth(m_panel->width() + 20);
    // Leaves 60 pixels for the buttons plus 30 when the select-all box exists.
    setMaximumHeight(m_panel->height() + 60 + (m_selectAll ? 30 : 0));
    setStyleSheet(QStringLiteral("QWidget{font-size:14px;}"));
}

void LedPopupDlg::slot_change(int nValue)
{
    ledValue = nValue;
    if (m_selectAll) {
        // Syncing the box is blocked so it does not feed back into the panel.
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(m_panel->isAllSelected());
    }
}

// ---- pre-processing popup

PreImagePopupDlg::PreImagePopupDlg()
    : NDialogEx(nullptr)
{
    setObjectName(QStringLiteral("PreImagePopupDlg"));
    initFrame();
}

void PreImagePopupDlg::initUi()
{
    contentWidget->setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(4);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setAlignment(Qt::AlignTop);
    // methodTable and command must be set before this call.
    m_editor = new ZDPreImageDlg(command, methodTable, contentWidget);
    layout->addWidget(m_editor);
    m_editor->setValue(preImageValue);
    connect(m_editor, &ZDPreImageDlg::signal_change, this, &PreImagePopupDlg::slot_change);
    setButtonBox(true, true);
    setFixedWidth(m_editor->width() + 20);
    setMaximumHeight(m_editor->height() + 60);
}

void PreImagePopupDlg::slot_change(QString strValue)
{
    preImageValue = strValue;
}
