/*
 * Compares each device setting's current value with a second source in a checkable table and
 * copies chosen source values to the device. CompareBaseWidget builds the filter bar and table,
 * fetches the model's supported command list once, and rebuilds every row in refreshTable;
 * subclasses supply the headers, the source value per code, extra rows and whether a source
 * exists. CompareDefaultWidget compares with the model's rangeValueString text, CompareXmlWidget
 * with a settings file, and also asks the device about file codes it does not list. CompareWidget
 * shows both as tabs; init must run before refreshTable, since it creates the table.
 */
#include "scanner/CompareWidget.h"

#include "ZDXml.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyText.h"
#include "device/ChangedCmdInfo.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/BCodeToolsWidget.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToggleButton.h"

#include <QCheckBox>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kMpcadd = QStringLiteral("MPCADD");

// Only the code and display name are set.
CmdDescription described(const QString &code, const QString &name)
{
    CmdDescription d;
    d.cmd = code;
    d.displayName = name;
    return d;
}

} // namespace

// ---- CompareBaseWidget

QString CompareBaseWidget::shownText(const QString &options, const QString &value)
{
    // Walks the entries without expanding ranges: a range holding the value ends the search.
    QVariant shown;
    // An empty value, or one not found in the options, is shown as its raw text.
    if (value.isEmpty() || !findFeatureInList(options, value, &shown))
        return value;
    return shown.toString();
}

CompareBaseWidget::CompareBaseWidget(QPointer<ZDDeviceConnector> connector, QWidget *parent)
    : QWidget(parent)
    , m_connector(connector)
{
}

ZDDeviceCommand *CompareBaseWidget::command() const
{
    // Null once the connector is gone; each caller here checks for it.
    return m_connector ? m_connector->deviceCommand().data() : nullptr;
}

void CompareBaseWidget::init()
{
    // The subclass's source row sits above the filter bar and the table.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    addSourceRow(layout);
    setupTable(layout);
}

void CompareBaseWidget::setupTable(QVBoxLayout *layout)
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 4, 20, 4);
    bar->setSpacing(10);
    m_showMatchedBox = new QCheckBox(translateText(QStringLiteral("#IDS_ShowMatched")), this);
    m_showMatchedBox->setFixedHeight(40);
    m_showUnmatchedBox = new QCheckBox(translateText(QStringLiteral("#IDS_ShowUnmatched")), this);
    m_selectAll = new QCheckBox(translateText(QStringLiteral("#IDS_SelectAll")), this);
    auto *copy = new QPushButton(translateText(QStringLiteral("#IDS_Copy")), this);
    copy->setObjectName(QStringLiteral("IDS_Copy"));
    copy->setStyleSheet(PrimaryButtonStyle);
    copy->setFixedWidth(160);
    bar->addWidget(m_showMatchedBox);
    bar->addWidget(m_showUnmatchedBox);
    bar->addWidget(m_selectAll);
    bar->addStretch();
    bar->addWidget(copy);
    layout->addLayout(bar);

    // Headers come first: the table gets one column per header, and addRow fills columns 0 to 3,
    // so each subclass gives four.
    initHeaders();
    m_table = new QTableWidget(0, m_headers.size(), this);
    m_table->setHorizontalHeaderLabels(m_headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setMinimumSectionSize(150);
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section{color:#000000;background:transparent;border:0px solid #d8d8d8;"
                       "border-right-width:1px;border-bottom-width:1px;padding:5px;}"));
    m_table->verticalHeader()->setDefaultSectionSize(35);
    m_table->setStyleSheet(QStringLiteral(
        "QTableWidget {background-color:#ffffff;border:1px solid #d8d8d8;gridline-color:#d8d8d8;"
        "selection-color:#000000;}QTableWidget::item{font-size:14px; text-align:left; padding-left:5px;}"
        "QTableWidget::item:hover{background-color:#F5F5F5; color:#0c3484; border-image:none;}"
        "QScrollBar:vertical{width:10px;background:#F5F5F5;}QScrollBar:horizontal{height:10px;background:#F5F5F5;}"
        "QScrollBar::handle{background:#d8d8d8;border-radius:5px;}QScrollBar::handle:hover{background:#a0a0a0;}"));
    m_table->setWordWrap(true);
    // Column 0, the check boxes, starts at 160 pixels and can be dragged; the others share the
    // remaining width.
    m_table->setColumnWidth(0, 160);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    for (int c = 1; c < m_headers.size(); ++c)
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    layout->addWidget(m_table);

    // The boxes mirror the filter flags; each click stores its flag and rebuilds the whole table.
    m_showMatchedBox->setChecked(m_showMatched);
    m_showUnmatchedBox->setChecked(m_showUnmatched);
    connect(m_showMatchedBox, &QCheckBox::clicked, this, [this](bool on) {
        m_showMatched = on;
        refreshTable();
    });
    connect(m_showUnmatchedBox, &QCheckBox::clicked, this, [this](bool on) {
        m_showUnmatched = on;
        refreshTable();
    });
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool on) {
        // The state is kept in m_newRowState so rows rebuilt later start in it; the box is not
        // updated when single rows are toggled.
        m_newRowState = on ? Qt::Checked : Qt::Unchecked;
        for (int r = 0; r < m_table->rowCount(); ++r)
            if (auto *box = qobject_cast<QCheckBox *>(m_table->cellWidget(r, 0)))
                box->setCheckState(m_newRowState);
    });
    connect(copy, &QPushButton::clicked, this, &CompareBaseWidget::copySelected);
}

void CompareBaseWidget::loadCommandList()
{
    ZDDeviceCommand *model = command();
    // The list is fetched once: while m_compared holds entries, later calls return at once.
    if (!model || !m_compared.isEmpty())
        return;
    m_known.clear();
    // A failed fetch leaves no commands and an empty table, so the next call tries again.
    if (!model->supportedCmds(m_compared, m_known, false)) {
        m_compared.clear();
        m_table->setRowCount(0);
        return;
    }
    // MPCADD is added only when the model supports configuration libraries and ZORIVI always, each
    // under a translated name and only if the model did not list it.
    if (!m_compared.contains(kMpcadd) && model->isConfigLibSupported())
        m_compared.insert(kMpcadd, described(kMpcadd, translateText(QStringLiteral("#IDS_ConfigLib"))));
    if (!m_compared.contains(QStringLiteral("ZORIVI")))
        m_compared.insert(QStringLiteral("ZORIVI"),
                          described(QStringLiteral("ZORIVI"), translateText(QStringLiteral("#IDS_ZORIVI"))));
}

void CompareBaseWidget::refreshTable()
{
    ZDDeviceCommand *model = command();
    // With no source, where noSource may show a toast, or no model, the table is emptied.
    if (noSource() || !model) {
        m_table->setRowCount(0);
        return;
    }
    loadCommandList();
    // Extra commands are laid over the fetched ones; the QMap keeps rows ordered by code.
    QMap<QString, CmdDescription> rows = m_compared;
    const QMap<QString, CmdDescription> extra = extraCommands();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        rows.insert(it.key(), it.value());

    const QSignalBlocker block(m_table);
    m_table->clearContents();
    // Room is made for every row, then the count is cut to the rows that pass the filters.
    m_table->setRowCount(rows.size());
    int shownRows = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const QString &code = it.key();
        QString current = model->cmdValueString(code);
        QString other = otherValue(code);
        // Both MPCADD values pass through buildConfigLibValue before they are compared and shown.
        if (code == kMpcadd) {
            current = ZDDeviceCommand::buildConfigLibValue(current);
            other = ZDDeviceCommand::buildConfigLibValue(other);
        }
        const bool same = current == other;
        // A row stays when it matches and matched rows are on, or differs and unmatched rows are
        // on; with both boxes off the table is empty.
        if (!(same ? m_showMatched : m_showUnmatched))
            continue;
        const QString options = translateText(it.value().stringList);
        // Both shown values are looked up in the same translated option list of the code's
        // description.
        addRow(shownRows++, code, translateText(it.value().displayName), shownText(options, other),
               shownText(options, current));
    }
    m_table->setRowCount(shownRows);
}

void CompareBaseWidget::addRow(int row, const QString &code, const QString &name, const QString &other,
                               const QString &current)
{
    // Both value cells share one colour, chosen by whether their shown texts are equal.
    const QColor colour = other == current ? matchedColor() : unmatchedColor();
    auto *box = new QCheckBox(m_table);
    // New rows take the last select-all state.
    box->setCheckState(m_newRowState);
    m_table->setCellWidget(row, 0, box);
    auto makeItem = [](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        item->setToolTip(text);
        return item;
    };
    QTableWidgetItem *nameItem = makeItem(name + QLatin1Char('(') + code + QLatin1Char(')'));
    // The name cell shows "name(code)", so the bare code is stored under Qt::UserRole for
    // copySelected.
    nameItem->setData(Qt::UserRole, code);
    m_table->setItem(row, 1, nameItem);
    QTableWidgetItem *otherItem = makeItem(other);
    QTableWidgetItem *currentItem = makeItem(current);
    otherItem->setBackground(colour);
    currentItem->setBackground(colour);
    m_table->setItem(row, 2, otherItem);
    m_table->setItem(row, 3, currentItem);
}

void CompareBaseWidget::copySelected()
{
    ZDDeviceCommand *model = command();
    if (!model)
        return;
    // Codes whose description has reboot 1 go to applyImportRebootCmds, the rest to one
    // setCmdValues batch without a library, and MPCADD to loadConfigLibs.
    QVector<ChangedCmdInfo> send, deferred;
    QString libraryText;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        auto *box = qobject_cast<QCheckBox *>(m_table->cellWidget(r, 0));
        QTableWidgetItem *nameItem = m_table->item(r, 1);
        QTableWidgetItem *otherItem = m_table->item(r, 2);
        // Only checked rows with both text cells are copied.
        if (!box || !box->isChecked() || !nameItem || !otherItem)
            continue;
        const QString code = nameItem->data(Qt::UserRole).toString();
        // A source without the code has nothing to copy: sending its empty text would clear
        // the device's setting.
        if (!holdsValue(code))
            continue;
        const QString other = otherValue(code);
        // A code whose source value already equals the device's value string is skipped.
        if (other == model->cmdValueString(code))
            continue;
        if (code == kMpcadd) {
            // MPCADD is sent as library text through loadConfigLibs, not as a command record.
            libraryText = other;
            continue;
        }
        // A code outside m_compared, such as an extra row from a file, gets flag 0.
        const int flag = m_compared.contains(code) && m_compared.value(code).reboot == 1 ? 1 : 0;
        ChangedCmdInfo info{code, nameItem->text(), other, otherItem->text(), flag};
        (flag ? deferred : send) << info;
    }
    // Reboot commands are handed over first, then the batch, then the library text.
    if (!deferred.isEmpty())
        model->applyImportRebootCmds(deferred, true);
    if (!send.isEmpty()) {
        _struResultUserDatas ud;
        model->setCmdValues(send, ud, nullptr, false);
    }
    if (!libraryText.isEmpty())
        model->loadConfigLibs(libraryText);
    // Rebuilt from the model's values once the requests are handed over.
    refreshTable();
}

// ---- CompareDefaultWidget

void CompareDefaultWidget::initHeaders()
{
    // Four headers for the check, name, source and current columns.
    m_headers = QStringList{translateText(QStringLiteral("#IDS_All")), translateText(QStringLiteral("#IDS_Cmd")),
                            translateText(QStringLiteral("#IDS_Default")),
                            translateText(QStringLiteral("#IDS_Current"))};
}

QString CompareDefaultWidget::otherValue(const QString &code)
{
    ZDDeviceCommand *model = command();
    // The source value is the model's rangeValueString for the code, or empty with no model.
    return model ? model->rangeValueString(code) : QString();
}

// ---- CompareXmlWidget

void CompareXmlWidget::initHeaders()
{
    // The source column is titled XML, untranslated.
    m_headers = QStringList{translateText(QStringLiteral("#IDS_All")), translateText(QStringLiteral("#IDS_Cmd")),
                            QStringLiteral("XML"), translateText(QStringLiteral("#IDS_Current"))};
}

void CompareXmlWidget::addSourceRow(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 4, 20, 4);
    row->setSpacing(10);
    m_pathBox = new QLineEdit(this);
    auto *browse = new QPushButton(translateText(QStringLiteral("#IDS_BrowseFile")), this);
    browse->setObjectName(QStringLiteral("IDS_BrowseFile"));
    browse->setStyleSheet(PrimaryButtonStyle);
    browse->setFixedWidth(160);
    row->addWidget(m_pathBox);
    row->addWidget(browse);
    layout->addLayout(row);
    // Only a path whose file loaded is written into the line edit.
    connect(browse, &QPushButton::clicked, this, [this] { browseFile(m_pathBox); });
}

void CompareXmlWidget::browseFile(QLineEdit *pathBox)
{
    // Guards against the widget being deleted while the file dialog runs; anything but exactly one
    // chosen path is ignored.
    QPointer<CompareXmlWidget> self(this);
    const QStringList paths =
        showFileDialog(QStringLiteral("openfile"), QString(), QStringLiteral("Morvane Files (*.xml)"), QString(), nullptr);
    if (!self || paths.size() != 1)
        return;
    // The command list is fetched first, since loadXmlFile checks the file's codes against
    // m_known.
    loadCommandList();
    m_unknown.clear();
    // loadXmlFile empties the file values before reading, so after a failure the next refresh
    // finds no source.
    if (!loadXmlFile(paths.first(), m_unknown)) {
        showToast(translateText(QStringLiteral("#IDS_ImportFail")), 3000, 12);
        return;
    }
    pathBox->setText(paths.first());
    refreshTable();
    ZDDeviceCommand *model = command();
    // Only codes the model does not list are checked with the device, in a task on the model.
    if (m_unknown.isEmpty() || !model)
        return;
    showWaitingDlg(QString(), QString());
    // The job gets the codes by value; the dialog may be closed before the device answers.
    const QStringList codes = m_unknown;
    // The job works on its own copy of the codes; the callback closes the waiting dialog itself
    // when the widget is gone, otherwise onCheckUnknownDone does.
    model->addTask(
        [codes](ZDDeviceCommandPtr cmd) {
            QMap<QString, QByteArray> result;
            BCodeToolsWidget::askUnknownCodes(cmd, codes, result);
            return result;
        },
        [self](ZDDeviceCommandPtr, QMap<QString, QByteArray> result) {
            if (!self) {
                closeWaitingDlg();
                return;
            }
            self->onCheckUnknownDone(result);
        });
}

void CompareXmlWidget::onCheckUnknownDone(const QMap<QString, QByteArray> &result)
{
    // The waiting dialog closes before any other check, so it never stays open.
    closeWaitingDlg();
    if (!command())
        return;
    // A missing count reads as 0 and shows nothing.
    const int count = result.value(QStringLiteral("UnknownCmdsCnt")).toInt();
    if (count <= 0)
        return;
    // The message holds the first text and the count, then on a new line the second text and the
    // device's list of unknown codes read as UTF-8.
    NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                             QStringLiteral("%1%2\n%3 %4")
                                 .arg(translateText(QStringLiteral("#ID_CFG_MAIN_ERROR_OPENCONFIG1")))
                                 .arg(count)
                                 .arg(translateText(QStringLiteral("#ID_CFG_MAIN_ERROR_OPENCONFIG2")),
                                      QString::fromUtf8(result.value(QStringLiteral("UnknownCmds")))),
                             translateText(QStringLiteral("#IDS_MessageBox_OK")), 350, nullptr);
}

bool CompareXmlWidget::loadXmlFile(const QString &path, QStringList &unknown)
{
    m_fileValues.clear();
    QFile file(path);
    // An unreadable file, unparsable XML or a root that is not a settings-file root gives false.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QDomDocument doc;
    QString error;
    if (!ZDXml::setContent(doc, &file, &error)) {
        qWarning() << "CompareXmlWidget::loadXmlFile...cannot read" << path << error;
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (!ZDDeviceCommand::isSettingsFileRoot(root.tagName()))
        return false;
    const QDomNodeList commands = root.elementsByTagName(QStringLiteral("Command"));
    // Each Command element gives one value keyed by its CommandName; a name repeated in the file
    // keeps its last value.
    for (int i = 0; i < commands.size(); ++i) {
        const QDomElement e = commands.at(i).toElement();
        const QString code = e.attribute(QStringLiteral("CommandName"));
        if (code.isEmpty())
            continue;
        QString value = e.attribute(QStringLiteral("Value"));
        QString formats;
        // A DFMADD value holding "Data Format" is replaced by the parsed format list; if parsing
        // fails the raw text stays.
        if (code == QLatin1String("DFMADD") && value.contains(QLatin1String("Data Format"))
            && parseDataFormatList(value, formats))
            value = formats;
        m_fileValues.insert(code, value);
        // Codes missing from m_known are reported as unknown whatever their value.
        if (!m_known.contains(code))
            unknown << code;
    }
    return true;
}

QString CompareXmlWidget::otherValue(const QString &code)
{
    // Empty text for a code absent from the file.
    return m_fileValues.value(code);
}

QMap<QString, CmdDescription> CompareXmlWidget::extraCommands()
{
    QMap<QString, CmdDescription> out;
    // Only file codes outside the compared list become extra rows.
    for (auto it = m_fileValues.cbegin(); it != m_fileValues.cend(); ++it) {
        if (m_compared.contains(it.key()))
            continue;
        // A code the device only lists among its ranges is known without a name: it is named by
        // its code, as an unknown one is, not by an empty text.
        const QString name = translateText(m_known.value(it.key()).displayName);
        out.insert(it.key(), described(it.key(), name.isEmpty() ? it.key() : name));
    }
    return out;
}

bool CompareXmlWidget::noSource()
{
    // Any file value counts as a source; otherwise a one-second toast appears on every rebuild,
    // such as a filter click before a file is loaded.
    if (!m_fileValues.isEmpty())
        return false;
    showToast(translateText(QStringLiteral("#ID_CMP_BROWSE_ERROR")), 1000, 12);
    return true;
}

// ---- CompareWidget

CompareWidget::CompareWidget(QWidget *parent)
    : NDialogEx(parent)
{
    // The frame is built before the content that goes into it.
    initFrame();
    initUi();
}

void CompareWidget::initUi()
{
    setTitle(translateText(QStringLiteral("#IDS_CompareConfig")));
    setMinMaxButtonsVisible(false, true);
    setMinMaxButtonsEnabled(false, true);
    setResizable(true);
    setMinimumSize(1200, 700);
    contentWidget->setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}"));
    BCodeEditFrame *frame = BCodeEditFrame::instance();
    // Without an edit frame or connector the dialog keeps its title and size but shows no tabs.
    if (!frame || !frame->connector())
        return;
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(0);
    auto *tabs = new TabWidgetEx(contentWidget);
    tabs->setStyleSheet(QStringLiteral(
        "QTabWidget:pane {background:#f0f0f0; margin:0px 0px 0px 0px; border:none;}QTabBar {font-size:14px;}"));
    tabs->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab {background:none; color:#000000; border:none; padding:8px 2px 8px 2px; margin:1px; "
        "font-size:14px; min-width:60px; min-height:30px;}QTabBar::tab:hover {background:#f2f2f2; color:#0c3484;}"
        "QTabBar::tab:selected {background:#f0f0f0; color:#0c3484; font-weight:bold;}"));
    // Both tabs share the frame's connector, so they compare against the same device model.
    m_defaultTab = new CompareDefaultWidget(frame->connector(), tabs);
    m_defaultTab->init();
    m_xmlTab = new CompareXmlWidget(frame->connector(), tabs);
    m_xmlTab->init();
    tabs->addTab(m_defaultTab, translateText(QStringLiteral("#IDS_DefaultVSCurrent")));
    tabs->addTab(m_xmlTab, translateText(QStringLiteral("#IDS_XmlVsCurrent")));
    // The XML tab opens first.
    tabs->setCurrentWidget(m_xmlTab);
    layout->addWidget(tabs);
}
