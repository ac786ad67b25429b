// The library selector and the property tabs of the quick settings page: which parameter set the
// first tab edits (the device's current settings or one library), renaming and enabling the
// libraries, following the frame's stream mode, and bringing a search hit's tab to the front.
#include "scanner/QuickSettingsWidget.h"

#include "base/ZDI18nUtil.h"
#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "scanner/BCodePropertyWidget.h"
#include "scanner/ConfigLibEditors.h"
#include "scanner/grading/ZDBQWidget.h"
#include "scannerview/ResultOutputNetWidget.h"
#include "scannerview/ResultOutputTestWidget.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/ToggleButton.h"

#include <QSignalBlocker>
#include <QToolButton>

// Each item's data holds a library index. The current-settings item stores currentSettingsIndex as
// a number string, and toInt turns it back into the same index.
int QuickSettingsWidget::currentConfigLibIndex() const
{
    // An empty box (a device without libraries) edits the current settings.
    if (ui->cbxConfigLib->currentIndex() < 0)
        return currentSettingsIndex;
    return ui->cbxConfigLib->currentData().toInt();
}

// Signals are blocked so that clearing and refilling the box does not trigger the selection
// handlers. The current-settings item comes first, if the device has one. The libraries follow in
// ascending key order, as QMap iterates. With IPPOPM enabled, the last item is selected and the
// box is hidden.
void QuickSettingsWidget::fillConfigLibBox()
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    const QSignalBlocker blocker(ui->cbxConfigLib);
    ui->cbxConfigLib->clear();
    if (!command)
        return;
    if (command->hasCurrentConfigLib())
        ui->cbxConfigLib->addItem(translateText(QStringLiteral("#IDS_CurrentConfigLib")),
                                  QString::number(currentSettingsIndex));
    const QMap<int, QString> names = command->configLibNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        ui->cbxConfigLib->addItem(it.value(), it.key());
    if (command->isIPPOPMEnabled()) {
        ui->cbxConfigLib->setCurrentIndex(ui->cbxConfigLib->count() - 1);
        setConfigLibBoxVisible(false);
    }
    if (!command->isConfigLibSupported())
        setConfigLibBoxVisible(false);
}

// With a live command that has fewer than two libraries, the box is hidden whatever show says.
// Without a command, show is used as given.
void QuickSettingsWidget::setConfigLibBoxVisible(bool show)
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (command && command->configLibCount() < 2)
        show = false;
    ui->widgetConfigLib->setVisible(show);
}

// Each property widget sits inside a holder that is the actual tab page, so the lookup goes
// through its parent. Returns -1 for null or for a holder that is not a tab.
int QuickSettingsWidget::holderTab(QWidget *inner) const
{
    return inner ? ui->tabWidgetProperty->indexOf(inner->parentWidget()) : -1;
}

// Current settings get their own title. Any library gets the flow-mode title while IPPOPM is
// enabled, otherwise the library title.
QString QuickSettingsWidget::configLibTabTitle(int index) const
{
    if (index == currentSettingsIndex)
        return translateText(QStringLiteral("#IDS_CurrentSettings"));
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (command && command->isIPPOPMEnabled())
        return translateText(QStringLiteral("#IDS_FlowModeSettings"));
    return translateText(QStringLiteral("#IDS_ConfigLibSettings"));
}

// The enable and rename buttons are hidden for current settings. For a library they are shown only
// when there are at least two libraries. The tab is renamed only if it is present. The page
// contents are reloaded, and the tabs rebuilt, only with a live command.
void QuickSettingsWidget::applyConfigLibSelection()
{
    const int idx = currentConfigLibIndex();
    const int t = holderTab(configLibPropertyWidget);
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (idx == currentSettingsIndex) {
        ui->btnConfigLibEnable->hide();
        ui->btnConfigLibName->hide();
    } else {
        const bool several = command && command->configLibCount() >= 2;
        ui->btnConfigLibEnable->setVisible(several);
        ui->btnConfigLibName->setVisible(several);
    }
    if (t != -1)
        ui->tabWidgetProperty->setTabText(t, configLibTabTitle(idx));
    if (command) {
        configLibPropertyWidget->showConfigLibPage(command, idx);
        commandPropertyWidget->setConfigLib(idx);
        refreshPropertyTabs();
    }
}

// The library tab goes in at index 0 and becomes current when it gains non-symbology items, and is
// removed and hidden when it has none. The global tab is appended at the end. The grade tab is
// added once. The whole area shows only when some tab exists and, on a small screen, the expand
// button is checked.
void QuickSettingsWidget::refreshPropertyTabs()
{
    QTabWidget *tabs = ui->tabWidgetProperty;
    QWidget *libHolder = configLibPropertyWidget->parentWidget();
    int t = tabs->indexOf(libHolder);
    if (configLibPropertyWidget->hasNonSymbologyItems() && t == -1) {
        tabs->insertTab(0, libHolder, configLibTabTitle(currentConfigLibIndex()));
        tabs->setCurrentIndex(0);
    } else if (!configLibPropertyWidget->hasNonSymbologyItems() && t != -1) {
        tabs->removeTab(t);
        libHolder->hide();
    }
    QWidget *commandHolder = commandPropertyWidget->parentWidget();
    t = tabs->indexOf(commandHolder);
    if (!commandPropertyWidget->hasNonSymbologyItems()) {
        if (t == -1) {
            commandHolder->hide();
        } else {
            tabs->removeTab(t);
            commandHolder->hide();
        }
    } else if (t == -1) {
        tabs->addTab(commandHolder, translateText(QStringLiteral("#IDS_GlobalSettings")));
    }
    if (gradePanel) {
        QWidget *gradeHolder = gradePanel->parentWidget();
        if (tabs->indexOf(gradeHolder) == -1)
            tabs->addTab(gradeHolder, translateText(QStringLiteral("#IDS_EngravingQuality")));
    }
    ui->widgetProperty->setVisible(tabs->count() > 0 && (!m_smallScreen || ui->btnExpand->isChecked()));
}

// Only the first tab, where the library page is inserted, changes whether the library box is
// shown.
void QuickSettingsWidget::onPropertyTabChanged(int index)
{
    if (index != 0)
        return;
    QPointer<ZDDeviceCommand> command = liveCommand();
    setConfigLibBoxVisible(command && command->isConfigLibSupported() && !command->isIPPOPMEnabled());
}

// Entering stream mode with at least two items saves the selection and picks the last item.
// Leaving it selects the item whose data matches the saved index. If none matches, the selection
// stays as it is. With no saved index (-1), the first item is chosen unless configLibTouched is
// set.
void QuickSettingsWidget::OnSlotConfigLibStreamMode(bool bStream)
{
    setConfigLibBoxVisible(!bStream);
    ComboBoxEx *box = ui->cbxConfigLib;
    if (bStream) {
        if (box->count() >= 2) {
            savedConfigLibIndex = currentConfigLibIndex();
            box->setCurrentIndex(box->count() - 1);
        }
        return;
    }
    if (savedConfigLibIndex == -1) {
        if (!configLibTouched)
            box->setCurrentIndex(0);
        return;
    }
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toInt() == savedConfigLibIndex) {
            box->setCurrentIndex(i);
            break;
        }
}

// The dialog lives in its own scope, so it is destroyed before the checks. exec runs an event
// loop, during which the page or the command may disappear. A rename needs result 1 and a changed
// name.
void QuickSettingsWidget::renameConfigLib()
{
    const int idx = currentConfigLibIndex();
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (idx == currentSettingsIndex || !command)
        return;
    QPointer<QuickSettingsWidget> self(this);
    QString name;
    bool changed = false;
    int result = 0;
    {
        ConfigLibRenameDlg dlg(command, idx);
        result = dlg.exec();
        name = dlg.newName;
        changed = dlg.isChanged;
    }
    if (!self || !command || result != 1 || !changed)
        return;
    ConfigLib *lib = command->configLib(idx);
    if (!lib)
        return;
    // The name is stored in the library under "_Name" before the box and the result parsers are
    // updated.
    lib->setValue(QStringLiteral("_Name"), name, true);
    renameConfigLib(idx, name);
}

// Renames every box item whose data equals index, then passes the name to the test pane's parser
// and, when the result pane is the network table, to its parser.
void QuickSettingsWidget::renameConfigLib(int index, const QString &name)
{
    for (int i = 0; i < ui->cbxConfigLib->count(); ++i)
        if (ui->cbxConfigLib->itemData(i).toInt() == index)
            ui->cbxConfigLib->setItemText(i, name);
    if (testPane)
        testPane->parser().setConfigLibName(index, name);
    if (auto *net = qobject_cast<ResultOutputNetWidget *>(resultPane))
        net->parser().setConfigLibName(index, name);
}

// The dialog is created without a parent and shown without blocking. owner links it back to this
// page.
void QuickSettingsWidget::openConfigLibEnable()
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    if (!command)
        return;
    auto *dlg = new ConfigLibEnableDlg(command, nullptr);
    dlg->owner = this;
    dlg->show();
    dlg->activateWindow();
}

// An item that does not convert leaves entry default-constructed, so nothing matches. Only the two
// page names shown select a tab.
void QuickSettingsWidget::locate(QVariant item)
{
    ZDPageItem entry;
    if (item.canConvert<ZDPageItem>())
        entry = item.value<ZDPageItem>();
    if (entry.page == QLatin1String("Page Exposure Settings"))
        ui->tabWidgetProperty->setCurrentWidget(configLibPropertyWidget->parentWidget());
    else if (entry.page == QLatin1String("Page Global Settings"))
        ui->tabWidgetProperty->setCurrentWidget(commandPropertyWidget->parentWidget());
}
