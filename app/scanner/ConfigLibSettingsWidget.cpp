/*
 * Shows every configuration library of the device as one table column and each library field or
 * imaging parameter as one row, and writes edits back into the libraries. setConnector must run
 * before anything else works: it takes the device command, fills the copy bar, builds the shared
 * row list (m_rows) from the first library, then fills one column per library. Edits arrive as
 * in-place item changes, toggle flips or popup buttons, and every path ends in applyLibValue. That
 * method writes the value, copies imaging parameters to libraries in the same image group and
 * emits the enable and name signals. Cells refer to rows by index and to libraries by library
 * index, and each library is looked up again through m_command when used.
 */
#include "scanner/ConfigLibSettingsWidget.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlHelpers.h"
#include "controls/ZDParamTree.h"
#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyText.h"
#include "device/ConfigLib.h"
#include "scanner/BCodeToolsWidget.h"
#include "scanner/ConfigLibEditors.h"
#include "scanner/ConfigLibPopups.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToggleButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Style for push buttons placed inside table cells; hover and checked share the same highlight
// colours.
const char *const kCellButtonStyle =
    "QPushButton{border:0px; border-radius:0px; background-color:#f0f0f0; font-size:14px; color:#000000;  "
    "text-align: left;} QPushButton:hover,QPushButton:checked{background-color:#1a479f; color:#ffffff;}"
    "QPushButton:disabled{background:#f9f9f9; color:#848484;}";

// Row types drawn as a clickable button instead of an editable item. The click handler in
// fillColumn dispatches on these same names, and "Button" falls through to the code popup.
bool isButtonType(const QString &type)
{
    return type == QLatin1String("Button") || type == QLatin1String("_NAME") || type == QLatin1String("LED")
           || type == QLatin1String("PREIMAGE");
}

// Returns an empty string both when lib is null and when the key is not held, so callers that must
// tell these cases apart pass held.
QString valueText(ConfigLib *lib, const QString &key, bool *held = nullptr)
{
    QVariant v;
    const bool ok = lib && lib->value(key, v);
    if (held)
        *held = ok;
    return ok ? v.toString() : QString();
}

// Does nothing once the guarded button is destroyed, so callers can use it after a modal dialog
// returns.
void showButtonText(const QPointer<QPushButton> &button, const QString &text)
{
    if (button) {
        button->setText(text);
        button->setToolTip(text);
    }
}

} // namespace

// Builds the widget tree in code: the tools strip, then the copy bar (source combo, label, target
// combo, copy button), then the table.
ConfigLibSettingsWidget::ConfigLibSettingsWidget(QWidget *parent)
    : IPluginWidget(parent)
{
    setObjectName(QStringLiteral("ConfigLibSettingsWidget"));
    resize(960, 672);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("widgetPanel"));
    outer->addWidget(panel);
    auto *inner = new QVBoxLayout(panel);
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    inner->setSpacing(3);
    inner->setContentsMargins(3, 0, 3, 0);

    m_tools = new BCodeToolsWidget(panel);
    m_tools->setObjectName(QStringLiteral("widgetBarcodeTools"));
    m_tools->setFixedHeight(64);
    inner->addWidget(m_tools);

    m_copyBar = new QWidget(panel);
    m_copyBar->setObjectName(QStringLiteral("widget"));
    m_copyBar->setFixedHeight(50);
    auto *bar = new QHBoxLayout(m_copyBar);
    bar->setObjectName(QStringLiteral("horizontalLayout"));
    bar->setContentsMargins(6, 0, 6, 0);
    m_cbxCopyFrom = new ComboBoxEx(m_copyBar);
    m_cbxCopyFrom->setObjectName(QStringLiteral("cbxCopyFrom"));
    m_cbxCopyFrom->setMinimumSize(150, 30);
    auto *label = new QLabel(m_copyBar);
    label->setObjectName(QStringLiteral("label"));
    QFont font = label->font();
    font.setPointSize(9);
    label->setFont(font);
    label->setText(translateText(QStringLiteral("#IDS_CopyTo")));
    m_cbxCopyTo = new ComboBoxEx(m_copyBar);
    m_cbxCopyTo->setObjectName(QStringLiteral("cbxCopyTo"));
    m_cbxCopyTo->setMinimumSize(150, 30);
    m_btnCopy = new QPushButton(translateText(QStringLiteral("#IDS_Copy")), m_copyBar);
    m_btnCopy->setObjectName(QStringLiteral("btnCopy"));
    m_btnCopy->setMinimumSize(80, 30);
    bar->addWidget(m_cbxCopyFrom);
    bar->addWidget(label);
    bar->addWidget(m_cbxCopyTo);
    bar->addWidget(m_btnCopy);
    // The expanding spacer keeps the copy controls packed to the left.
    bar->addItem(new QSpacerItem(557, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    inner->addWidget(m_copyBar);

    m_table = new QTableWidget(panel);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    inner->addWidget(m_table);
    // initUi styles m_copyBar, m_btnCopy and m_table, so it must run after all three are created.
    initUi();

    // Connected once here; every later bulk fill of the table runs under a QSignalBlocker so that
    // filling is not taken as a user edit.
    connect(m_table, &QTableWidget::itemChanged, this, &ConfigLibSettingsWidget::on_tableWidget_itemChanged);
    // Signal-to-signal connections: these two tools-strip signals are re-emitted as this widget's
    // own signals.
    connect(m_tools, &BCodeToolsWidget::OnSignalConfigLibStreamMode, this,
            &ConfigLibSettingsWidget::OnSignalConfigLibStreamMode);
    connect(m_tools, &BCodeToolsWidget::OnSignalBtnDeviceLogClick, this,
            &ConfigLibSettingsWidget::OnSignalBtnDeviceLogClick);
}

ConfigLibSettingsWidget::~ConfigLibSettingsWidget()
{
    qDebug() << "ConfigLibSettingsWidget::~ConfigLibSettingsWidget...";
    // The table goes with the page; its row editors go first.
    m_rows.clear();
}

void ConfigLibSettingsWidget::initUi()
{
    m_copyBar->setStyleSheet(QStringLiteral(".QWidget{border-radius:3px; background-color: #e6e6e6;}"));
    m_btnCopy->setStyleSheet(PrimaryButtonStyle);
    setStyleSheet(QStringLiteral("QWidget {font-size:14px; color:#000000;}"
                                 "QTableWidget {background-color:#f0f0f0;border:1px solid #d8d8d8;gridline-color:#d8d8d8;"
                                 "selection-color:#000000;}"));
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only on a double click or a click on the already selected cell.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    m_table->horizontalHeader()->setVisible(false);
    m_table->horizontalHeader()->setMinimumWidth(150);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setMinimumWidth(180);
    // Fixed 45-pixel rows leave room for the 72x28 toggle and the cell buttons.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(45);
    m_table->verticalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section{color:#000000;background:transparent;border:0px solid #d8d8d8;border-right-width:1px;"
        "border-bottom-width:1px;font-size:14px;font-weight:bold;padding:5px;}"));
}

// Maps a table column to its library through m_columnLibs. With library indices 0, 2 and 5, column
// 2 gives library 5. Returns null when there is no command or the column is out of range,
// including the -1 passed for a null item.
ConfigLib *ConfigLibSettingsWidget::libraryAt(int column) const
{
    if (!m_command || column < 0 || column >= m_columnLibs.size())
        return nullptr;
    return m_command->configLib(m_columnLibs.at(column));
}

// Linear search returning the first row whose key matches, or -1.
int ConfigLibSettingsWidget::rowOf(const QString &key) const
{
    for (int r = 0; r < int(m_rows.size()); ++r)
        if (m_rows.at(size_t(r)).key == key)
            return r;
    return -1;
}

// Order matters here: command, copy bar, table reset, column map, task counts, rows, code lists,
// then columns. Returns false as soon as the connector, command, library names, libraries or rows
// are missing.
bool ConfigLibSettingsWidget::setConnector(QPointer<ZDDeviceConnector> connector, QVariant)
{
    if (!connector)
        return false;
    m_command = connector->deviceCommand();
    if (!m_command)
        return false;
    m_tools->setDeviceCommand(m_command);
    const QMap<int, QString> names = m_command->configLibNames();
    if (names.isEmpty())
        return false;
    // With a single library there is nothing to copy between, so the bar is hidden.
    if (names.size() == 1)
        m_copyBar->hide();

    // Each call connects new handlers, and the lambda captures this call's names, so the previous
    // connections are dropped first; otherwise repeated calls would stack handlers.
    disconnect(m_cbxCopyFrom, nullptr, this, nullptr);
    disconnect(m_btnCopy, nullptr, this, nullptr);
    // Choosing a source refills the target combo without that source, so a library cannot be
    // copied onto itself.
    connect(m_cbxCopyFrom, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, names](int) {
        const QVariant from = m_cbxCopyFrom->currentData();
        fillCopyCombo(m_cbxCopyTo, names, from.isValid() ? from.toInt() : -1);
    });
    // Adding the first item changes the current index, so the lambda above also fills the target
    // combo here.
    fillCopyCombo(m_cbxCopyFrom, names, -1);
    connect(m_btnCopy, &QPushButton::clicked, this, &ConfigLibSettingsWidget::copyLibrary);

    {
        // Clearing under the blocker keeps on_tableWidget_itemChanged from running on items being
        // removed.
        const QSignalBlocker block(m_table);
        m_table->clear();
        m_table->setRowCount(0);
        m_table->setColumnCount(0);
    }
    m_rows.clear();
    const QMap<int, ConfigLib *> libs = m_command->configLibs();
    if (libs.isEmpty())
        return false;
    // QMap keys come out in ascending order, which fixes the column order and matches the order
    // updateTaskCounts walks.
    m_columnLibs = QVector<int>::fromList(libs.keys());
    // Sized once: the task editor keeps pointers into it.
    m_taskCounts.assign(size_t(libs.size()), 0);
    // Rows are built from the first library only; every column shares them.
    if (!buildRows(libs.first()))
        return false;
    // These code lists feed the summaries shown on the 1D and 2D button cells.
    m_codes1D = loadCodeList(libs.first(), QStringLiteral("1D"));
    m_codes2D = loadCodeList(libs.first(), QStringLiteral("2D"));
    m_table->setColumnCount(m_columnLibs.size());
    for (int c = 0; c < m_columnLibs.size(); ++c)
        fillColumn(c, libraryAt(c));
    // UniqueConnection keeps a repeated setConnector from refreshing twice per import.
    connect(m_command, &ZDDeviceCommand::MPCADDImportChangeUI, this, &ConfigLibSettingsWidget::refreshAllColumns,
            Qt::UniqueConnection);
    return true;
}

// Value 255 stands for the device's current configuration and is offered only when the command has
// one. The previous choice is restored by its data. For example, names {0:A, 1:B} with excluded 0
// and remembered 1 give the items [current, B] with B selected. If the remembered value is not
// found, the first item stays current.
void ConfigLibSettingsWidget::fillCopyCombo(ComboBoxEx *combo, const QMap<int, QString> &names, int excluded)
{
    const QVariant remembered = combo->currentData();
    combo->clear();
    if (m_command && m_command->hasCurrentConfigLib() && excluded != 255) {
        combo->addItem(translateText(QStringLiteral("#IDS_CurrentConfigLib")), 255);
        if (remembered.isValid() && remembered.toInt() == 255)
            combo->setCurrentIndex(combo->count() - 1);
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.key() == excluded)
            continue;
        combo->addItem(it.value(), it.key());
        if (remembered.isValid() && remembered.toInt() == it.key())
            combo->setCurrentIndex(combo->count() - 1);
    }
}

// Handles three cases. Target 255 applies the source library to the device. Source 255 copies the
// current settings into the target library. Otherwise one library is copied onto another. Only the
// target's column is refreshed; applying to the device refreshes nothing here.
void ConfigLibSettingsWidget::copyLibrary()
{
    const QVariant fromData = m_cbxCopyFrom->currentData();
    const QVariant toData = m_cbxCopyTo->currentData();
    if (!m_command || !fromData.isValid() || !toData.isValid())
        return;
    const int from = fromData.toInt();
    const int to = toData.toInt();
    if (from == to)
        return;
    if (to == 255) {
        if (ConfigLib *src = m_command->configLib(from))
            src->applyToDevice();
        return;
    }
    ConfigLib *target = m_command->configLib(to);
    if (!target)
        return;
    if (from == 255) {
        target->copyFrom(nullptr, false);
    } else {
        ConfigLib *src = m_command->configLib(from);
        if (!src)
            return;
        target->copyFrom(src, false);
    }
    refreshColumn(columnOf(to), target);
}

// Only the label is translated; the key is kept raw because values are looked up by it.
void ConfigLibSettingsWidget::appendRow(const QString &key, const QString &text, const QString &type,
                                        const QString &range)
{
    ConfigLibRow row;
    row.key = key;
    row.text = translateText(text);
    row.type = type;
    row.range = range;
    m_rows.push_back(std::move(row));
}

// Rows come in a fixed order: name, enable, 1D, 2D, retry count, then the group and task rows when
// the first library has them. After those come the exposure parameters that the page defines and
// the device supports, in the library's parameter order.
bool ConfigLibSettingsWidget::buildRows(ConfigLib *lib)
{
    // Sets m_libraryCount before the TaskNo editor is created below, since that editor reads the
    // count.
    updateTaskCounts(false);
    appendRow(QStringLiteral("_Name"), QStringLiteral("#IDS_ConfigName"), QStringLiteral("_NAME"), QString());
    appendRow(QStringLiteral("_Enable"), QStringLiteral("#IDS_Enable"), QStringLiteral("ToggleButton"),
              QStringLiteral("0-1"));
    appendRow(m_key1D, QStringLiteral("#IDS_Read1DCode"), QStringLiteral("Button"), QString());
    appendRow(m_key2D, QStringLiteral("#IDS_Read2DCode"), QStringLiteral("Button"), QString());
    appendRow(QStringLiteral("_RetryCount"), QStringLiteral("#IDS_RetryCount"), QStringLiteral("SpinBox"),
              QStringLiteral("1-255"));
    QStringList groupOptions;
    for (const QString &id : m_command->configLibIds()) {
        // Library ids are shown one-based as "n:n" options, so ids "0" and "1" give "1:1|2:2". The
        // group and task rows share this list.
        const QString n = QString::number(id.toInt() + 1);
        groupOptions << n + QLatin1Char(':') + n;
    }
    if (lib->hasImageGroup())
        appendRow(QStringLiteral("_ImageGroupNo"), QStringLiteral("#IDS_ImageGroupNo"), QStringLiteral("ComboBox"),
                  groupOptions.join(QLatin1Char('|')));
    if (lib->hasTaskNo())
        appendRow(QStringLiteral("_TaskNo"), QStringLiteral("#IDS_ImageTaskNo"), QStringLiteral("TaskNo"),
                  groupOptions.join(QLatin1Char('|')));

    ZDParamTree values;
    std::unique_ptr<_tagZDPropertyInfo> info(
        m_command->loadPage(QStringLiteral("Page Exposure Settings"), &values, QString(), lib));
    QMap<QString, _tagZDPropertyItem *> items;
    if (info)
        for (_tagZDPropertyPage *page : info->pages)
            for (_tagZDPropertyGroup *group : page->groups)
                for (_tagZDPropertyItem *item : group->items)
                    if (m_command->isCmdSupported(item->id))
                        items.insert(item->id, item);
    for (const auto &param : lib->paramSubTagDatas()) {
        _tagZDPropertyItem *item = items.value(param.first);
        if (!item)
            continue;
        // The default range is the item's string list. SpinBox rows use the limit instead, and
        // ComboBox rows use their filtered options.
        QString range = item->stringList;
        if (item->controlType == QLatin1String("SpinBox")) {
            range = item->limit;
        } else if (item->controlType == QLatin1String("ComboBox")) {
            // Membership is asked on the ranges themselves: a device range such as
            // 5-4294967295 still restricts the options.
            const zdcontrols::OptionFilter filter = zdcontrols::OptionFilter::ofItem(item, true);
            QStringList kept;
            for (const ZDFeatureInfo &option : zdcontrols::itemOptions(item))
                if (filter.offers(option.key))
                    kept << option.key + QLatin1Char(':') + option.value.toString();
            range = kept.join(QLatin1Char('|'));
        } else if (item->controlType == QLatin1String("PREIMAGE")) {
            // The method table loaded here is used later to describe PREIMAGE values in cells and
            // in the popup.
            m_methodTable.load(item->limit);
        }
        appendRow(item->id, item->displayName, item->controlType, range);
    }
    // The items map points into info, and it is not used past this point.
    info.reset();
    if (m_rows.empty())
        return false;

    const QSignalBlocker block(m_table);
    m_table->setRowCount(int(m_rows.size()));
    QStringList labels;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        ConfigLibRow &row = m_rows[size_t(r)];
        // Only ComboBox, TaskNo and SpinBox rows get an editor; fillColumn turns the remaining
        // typed rows into widgets because their delegate is null.
        row.delegate.reset(createRowDelegate(row.type, row.range));
        if (row.delegate)
            m_table->setItemDelegateForRow(r, row.delegate.get());
        labels << row.text;
    }
    m_table->setVerticalHeaderLabels(labels);
    return true;
}

// The returned delegate is parented to the table and also held in the row's unique_ptr. A null
// result means the row has no custom editor.
ConfigLibEditDelegate *ConfigLibSettingsWidget::createRowDelegate(const QString &type, const QString &range)
{
    if (type == QLatin1String("ComboBox")) {
        auto *d = new CEComboBoxDelegate(m_table);
        QVariantList options;
        parseFeatureList(range, options);
        d->setItems(options);
        return d;
    }
    if (type == QLatin1String("TaskNo")) {
        auto *d = new CETaskNoDelegate(m_table);
        // The editor reads task limits straight from m_taskCounts, so updateTaskCounts changes
        // show up without a new delegate. The count is capped at the vector size.
        d->setTaskCounts(m_taskCounts.data(), qMin(m_libraryCount, int(m_taskCounts.size())));
        return d;
    }
    if (type == QLatin1String("SpinBox")) {
        auto *d = new CESpinBoxDelegate(m_table);
        // "1-255" gives 1 to 255. Without exactly two '-' parts, '|' is tried, so "0|100" gives 0
        // to 100. Anything non-numeric or not in two parts gives 0 to 0.
        QStringList parts = range.split(QLatin1Char('-'));
        if (parts.size() != 2)
            parts = range.split(QLatin1Char('|'));
        int low = 0, high = 0;
        if (parts.size() == 2) {
            bool okLow = false, okHigh = false;
            low = parts.at(0).trimmed().toInt(&okLow);
            high = parts.at(1).trimmed().toInt(&okHigh);
            if (!okLow || !okHigh)
                low = high = 0;
        }
        d->setRange(low, high, 1);
        return d;
    }
    return nullptr;
}

// Collects the supported items of the "1D" or "2D" sub-page as (id, translated name) pairs.
// Returns an empty list when the page fails to load.
QList<QPair<QString, QString>> ConfigLibSettingsWidget::loadCodeList(ConfigLib *lib, const QString &page) const
{
    QList<QPair<QString, QString>> codes;
    ZDParamTree values;
    std::unique_ptr<_tagZDPropertyInfo> info(
        m_command->loadPage(QStringLiteral("ConfigLib Settings"), &values, page, lib));
    if (!info)
        return codes;
    for (_tagZDPropertyPage *p : info->pages)
        for (_tagZDPropertyGroup *group : p->groups)
            for (_tagZDPropertyItem *item : group->items)
                if (m_command->isCmdSupported(item->id))
                    codes.append({item->id, translateText(item->displayName)});
    return codes;
}

// Turns a stored option key into its display text from the "key:text|..." range, and falls back to
// the raw key when it is not found.
QString ConfigLibSettingsWidget::optionText(const QString &options, const QString &key)
{
    QVariant shown;
    return findFeatureInList(options, key, &shown) ? shown.toString() : key;
}

// A code counts as enabled when its value parses as a nonzero integer. With A=1, B=0 and C=2 the
// result is "A,C". When none is enabled, the disabled text is shown.
QString ConfigLibSettingsWidget::codeSummary(ConfigLib *lib, const QList<QPair<QString, QString>> &codes) const
{
    QStringList on;
    for (const auto &code : codes) {
        bool ok = false;
        if (valueText(lib, code.first).toInt(&ok) != 0 && ok)
            on << code.second;
    }
    return on.isEmpty() ? translateText(QStringLiteral("#IDS_BarCodeIsDisable")) : on.join(QLatin1Char(','));
}

// A value held by the library wins, and ComboBox values are mapped to their display text. Only
// when the library holds nothing under the 1D or 2D key does the row show the enabled-code
// summary. Anything else shows empty.
QString ConfigLibSettingsWidget::cellText(int row, ConfigLib *lib) const
{
    const ConfigLibRow &r = m_rows.at(size_t(row));
    bool held = false;
    const QString value = valueText(lib, r.key, &held);
    if (held)
        return r.type == QLatin1String("ComboBox") ? optionText(r.range, value) : value;
    if (r.key == m_key1D)
        return codeSummary(lib, m_codes1D);
    if (r.key == m_key2D)
        return codeSummary(lib, m_codes2D);
    return QString();
}

// Created without a parent; setCellWidget later hands it to the table. The row key becomes its
// object name.
QPushButton *ConfigLibSettingsWidget::makeCellButton(int row, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(m_rows.at(size_t(row)).key);
    button->setToolTip(text);
    button->setStyleSheet(QLatin1String(kCellButtonStyle));
    return button;
}

// For each row, typed rows without a delegate become a toggle or a button; all other rows get an
// item that carries the row's key, type and range for on_tableWidget_itemChanged. Returns false
// when there are no rows or no library.
bool ConfigLibSettingsWidget::fillColumn(int column, ConfigLib *lib)
{
    if (m_rows.empty() || !lib)
        return false;
    const QSignalBlocker block(m_table);
    const int libraryIndex = lib->index();
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const ConfigLibRow &row = m_rows.at(size_t(r));
        const QString text = cellText(r, lib);
        if (!row.type.isEmpty() && !row.delegate) {
            if (row.type == QLatin1String("ToggleButton")) {
                auto *host = new QWidget;
                host->setStyleSheet(QStringLiteral(".QWidget{background-color:transparent;}"));
                auto *layout = new QVBoxLayout(host);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setAlignment(Qt::AlignCenter);
                auto *toggle = new ToggleButton(host);
                ToggleButton::applyDefaultStyle(toggle);
                toggle->setFixedSize(72, 28);
                toggle->setText(translateText(QStringLiteral("#IDS_Toggle_Off")),
                                translateText(QStringLiteral("#IDS_Toggle_On")));
                // The toggle is on exactly when the stored text is "1".
                toggle->setChecked(text == QLatin1String("1"));
                layout->addWidget(toggle);
                connect(toggle, &ToggleButton::checkedChanged, this,
                        [this, column, r](bool on) { onToggleChanged(column, r, on); });
                m_table->setCellWidget(r, column, host);
                continue;
            }
            if (isButtonType(row.type)) {
                // PREIMAGE cells show the method table's description rather than the raw value.
                const QString shown =
                    row.type == QLatin1String("PREIMAGE") ? m_methodTable.describeValue(text) : text;
                QPushButton *button = makeCellButton(r, shown);
                QPointer<QPushButton> guarded(button);
                // The lambda captures the library index and row, not the library pointer, so the
                // handlers look the library up again when clicked.
                connect(button, &QPushButton::clicked, this, [this, libraryIndex, r, guarded] {
                    const QString &type = m_rows.at(size_t(r)).type;
                    if (type == QLatin1String("_NAME"))
                        renameLibrary(libraryIndex, r, guarded);
                    else if (type == QLatin1String("LED"))
                        showLedPopup(libraryIndex, r, guarded);
                    else if (type == QLatin1String("PREIMAGE"))
                        showPreImagePopup(libraryIndex, r, guarded);
                    else
                        showCodePopup(libraryIndex, r, guarded);
                });
                m_table->setCellWidget(r, column, button);
                continue;
            }
        }
        auto *item = new QTableWidgetItemConfig(text, r, row.key, row.type, row.range);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The focus position row is made read-only when the device cannot adjust focus.
        if (row.key == QLatin1String("FOCPOS") && !m_command->isFocusAdjustable()) {
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setToolTip(translateText(QStringLiteral("#ID_STRING_Disabled")));
        }
        m_table->setItem(r, column, item);
    }
    return true;
}

// Updates the existing items and widgets in place instead of recreating them. Does nothing for an
// out-of-range column, a null library or an empty row list.
void ConfigLibSettingsWidget::refreshColumn(int column, ConfigLib *lib)
{
    if (m_rows.empty() || !lib || column < 0 || column >= m_table->columnCount())
        return;
    const QSignalBlocker block(m_table);
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const QString text = cellText(r, lib);
        if (QTableWidgetItem *item = m_table->item(r, column)) {
            if (item->text() != text)
                item->setText(text);
        } else if (QWidget *cell = m_table->cellWidget(r, column)) {
            if (auto *button = qobject_cast<QPushButton *>(cell))
                button->setText(m_rows.at(size_t(r)).type == QLatin1String("PREIMAGE") ? m_methodTable.describeValue(text)
                                                                               : text);
            // The toggle sits inside a host widget, so it is found among the cell's children.
            for (ToggleButton *toggle : cell->findChildren<ToggleButton *>())
                toggle->setChecked(text == QLatin1String("1"));
        }
    }
}

// Also runs on the command's MPCADD import signal, so every column reflects the imported values.
void ConfigLibSettingsWidget::refreshAllColumns()
{
    for (int c = 0; c < m_columnLibs.size(); ++c)
        refreshColumn(c, libraryAt(c));
}

// Returns every library in the given image group except the one with the excluded index, in
// command map order.
QList<ConfigLib *> ConfigLibSettingsWidget::librariesInGroup(int group, int excluded) const
{
    QList<ConfigLib *> out;
    if (!m_command)
        return out;
    for (ConfigLib *lib : m_command->configLibs())
        if (lib->imageGroupNo() == group && lib->index() != excluded)
            out << lib;
    return out;
}

// Returns false, meaning a dropped edit, when the library is null, the key is not held, the value
// is unchanged, or setValue fails and the stored value did not move. A failed setValue that still
// changed the value counts as applied.
bool ConfigLibSettingsWidget::applyLibValue(ConfigLib *lib, const QString &key, const QString &value)
{
    bool held = false;
    if (!lib || valueText(lib, key, &held) == value || !held)
        return false;
    // A value the library refuses (not a number where one is needed, a name too long) is a
    // dropped edit like any other.
    QVariant before;
    lib->value(key, before);
    if (!lib->setValue(key, value, true)) {
        QVariant after;
        if (lib->value(key, after) && after.toString() == before.toString())
            return false;
    }
    // Imaging parameters stay identical across one image group: each other member gets the value
    // and its column is redrawn.
    if (lib->isImagingParam(key))
        for (ConfigLib *other : librariesInGroup(lib->imageGroupNo(), lib->index())) {
            other->setValue(key, value, true);
            refreshColumn(columnOf(other->index()), other);
        }
    // When a library joins a group that has other members, it takes the imaging parameters of the
    // first one. The task limits are then recounted, since group sizes changed.
    if (key == QLatin1String("_ImageGroupNo")) {
        const QList<ConfigLib *> others = librariesInGroup(lib->imageGroupNo(), lib->index());
        if (!others.isEmpty()) {
            lib->copyImagingParamsFrom(others.first());
            updateTaskCounts(true);
            refreshColumn(columnOf(lib->index()), lib);
        }
    } else if (key == QLatin1String("_Enable")) {
        emit OnSignalConfigLibEnable();
    } else if (key == QLatin1String("_Name")) {
        emit OnSignalConfigLibNameChange(lib->index(), value);
    }
    return true;
}

// Each library's highest task number is the size of its image group. Groups {0,0,1} give counts 2,
// 2 and 1, and a library in group 0 with task 3 is set to 2. If any library lacks a task number,
// nothing changes, not even m_libraryCount.
void ConfigLibSettingsWidget::updateTaskCounts(bool refresh)
{
    if (!m_command)
        return;
    const QMap<int, ConfigLib *> libs = m_command->configLibs();
    QMap<int, int> perGroup;
    for (ConfigLib *lib : libs) {
        if (!lib->hasTaskNo())
            return;
        ++perGroup[lib->imageGroupNo()];
    }
    m_libraryCount = libs.size();
    int i = 0;
    for (ConfigLib *lib : libs) {
        const int count = perGroup.value(lib->imageGroupNo());
        // Writes only inside the existing size and never resizes, so the pointer held by the
        // TaskNo editor stays valid.
        if (i < int(m_taskCounts.size()))
            m_taskCounts[size_t(i)] = count;
        if (lib->taskNo() > count) {
            lib->setValue(QStringLiteral("_TaskNo"), count, true);
            if (refresh)
                refreshColumn(i, lib);
        }
        ++i;
    }
}

// Items that are not QTableWidgetItemConfig, and columns without a library, are ignored.
void ConfigLibSettingsWidget::on_tableWidget_itemChanged(QTableWidgetItem *item)
{
    auto *cell = dynamic_cast<QTableWidgetItemConfig *>(item);
    ConfigLib *lib = libraryAt(item ? item->column() : -1);
    if (!cell || !lib)
        return;
    QString text = item->data(Qt::EditRole).toString();
    // The combo editor leaves display text in the cell, so it is mapped back to the option key:
    // with range "1:On", the text "On" becomes "1". Text that matches no option is passed on as
    // typed.
    if (cell->type == QLatin1String("ComboBox")) {
        QVariantList options;
        parseFeatureList(cell->range, options);
        for (const QVariant &v : qAsConst(options)) {
            const ZDFeatureInfo f = v.value<ZDFeatureInfo>();
            if (f.value.toString() == text) {
                text = f.key;
                break;
            }
        }
    }
    // A dropped edit must not leave the typed text standing as if it were the library's.
    if (!applyLibValue(lib, cell->key, text)) {
        // Restoring the cell under the blocker keeps this handler from running again on its own
        // setText.
        const QSignalBlocker block(m_table);
        item->setText(cellText(item->row(), lib));
    }
}

// Writes "1" or "0" through the same path as text edits.
void ConfigLibSettingsWidget::onToggleChanged(int column, int row, bool on)
{
    applyLibValue(libraryAt(column), m_rows.at(size_t(row)).key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void ConfigLibSettingsWidget::renameLibrary(int libraryIndex, int, QPushButton *button)
{
    if (!m_command)
        return;
    // No parent: the dialog lives on this stack, and the page may go while it runs.
    QPointer<ConfigLibSettingsWidget> self(this);
    ConfigLibRenameDlg dlg(m_command, libraryIndex, nullptr);
    if (dlg.exec() != QDialog::Accepted || !self || !dlg.isChanged)
        return;
    // The library is looked up again by index because it may be gone once the dialog returns.
    applyLibValue(m_command ? m_command->configLib(libraryIndex) : nullptr, QStringLiteral("_Name"), dlg.newName);
    showButtonText(button, dlg.newName);
}

// Each value the dialog reports as changed goes through applyLibValue. The button summary is then
// rebuilt from the library itself rather than from the dialog.
void ConfigLibSettingsWidget::showCodePopup(int libraryIndex, int row, QPushButton *button)
{
    ConfigLib *lib = m_command ? m_command->configLib(libraryIndex) : nullptr;
    if (!lib)
        return;
    QPointer<QPushButton> guarded(button);
    const QString key = m_rows.at(size_t(row)).key;
    TablePopupDlg dlg;
    dlg.loadCodePage(m_command, lib, m_rows.at(size_t(row)).text, key);
    QPointer<ConfigLibSettingsWidget> self(this);
    if (dlg.exec() != QDialog::Accepted || !self)
        return;
    // Looked up again after the modal run, for the same reason as in renameLibrary.
    lib = m_command ? m_command->configLib(libraryIndex) : nullptr;
    if (!lib)
        return;
    for (auto it = dlg.changedValues.cbegin(); it != dlg.changedValues.cend(); ++it)
        applyLibValue(lib, it.key(), it.value());
    showButtonText(guarded, codeSummary(lib, key == m_key1D ? m_codes1D : m_codes2D));
}

// The library may be gone once a popup returns: it is looked up again by index.
void ConfigLibSettingsWidget::applyPopupValue(int libraryIndex, int row, const QString &value)
{
    applyLibValue(m_command ? m_command->configLib(libraryIndex) : nullptr, m_rows.at(size_t(row)).key, value);
}

// Returns false when the library is missing or does not hold the row's key; the LED and PREIMAGE
// popups then do not open.
bool ConfigLibSettingsWidget::heldValue(int libraryIndex, int row, QString &out) const
{
    bool held = false;
    out = valueText(m_command ? m_command->configLib(libraryIndex) : nullptr, m_rows.at(size_t(row)).key, &held);
    return held;
}

// The LED value is compared as an integer, and nothing is written when it is unchanged.
void ConfigLibSettingsWidget::showLedPopup(int libraryIndex, int row, QPushButton *button)
{
    QString old;
    if (!heldValue(libraryIndex, row, old))
        return;
    QPointer<QPushButton> guarded(button);
    LedPopupDlg dlg;
    dlg.command = m_command;
    dlg.rowKey = m_rows.at(size_t(row)).key;
    dlg.rowRange = m_rows.at(size_t(row)).range;
    dlg.ledValue = old.toInt();
    dlg.initUi();
    dlg.setTitle(m_rows.at(size_t(row)).text);
    QPointer<ConfigLibSettingsWidget> self(this);
    if (dlg.exec() != QDialog::Accepted || !self || dlg.ledValue == old.toInt())
        return;
    const QString value = QString::number(dlg.ledValue);
    applyPopupValue(libraryIndex, row, value);
    showButtonText(guarded, value);
}

// The dialog reads the page's method table through a pointer. Its result is compared as a string,
// and nothing is written when it is unchanged.
void ConfigLibSettingsWidget::showPreImagePopup(int libraryIndex, int row, QPushButton *button)
{
    QString old;
    if (!heldValue(libraryIndex, row, old))
        return;
    QPointer<QPushButton> guarded(button);
    PreImagePopupDlg dlg;
    dlg.command = m_command;
    dlg.methodTable = &m_methodTable;
    dlg.rowRange = m_rows.at(size_t(row)).range;
    dlg.preImageValue = old;
    dlg.initUi();
    dlg.setTitle(m_rows.at(size_t(row)).text);
    QPointer<ConfigLibSettingsWidget> self(this);
    if (dlg.exec() != QDialog::Accepted || !self || dlg.preImageValue == old)
        return;
    applyPopupValue(libraryIndex, row, dlg.preImageValue);
    showButtonText(guarded, m_methodTable.describeValue(dlg.preImageValue));
}
