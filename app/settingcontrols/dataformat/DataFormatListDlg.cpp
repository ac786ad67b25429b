/*
 * Edits the list of data-format entries. loadDataFormats turns the catalogue text into numbered
 * format names and the value text into entries, each shown as a table row with format and
 * symbology combos, a length field, the read-only rule and Edit/Delete buttons. Row widgets write
 * straight into their entry and rebuild the read-only summary, which groups the entries' texts by
 * format. Edit opens DataFormatEditDlg on the row's entry; Add opens it without one and takes the
 * entry it made. The dialog owns the entries, and m_entries and the table rows stay in the same
 * order, so a row number is also the entry's list index.
 */
#include "DataFormatListDlg.h"

#include "DataFormatEditDlg.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "settingcontrols/dataformat/text/DataFormatCmdConfig.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Table column indices; DfColCount sizes the table and bounds the scan in rowOf.
enum DfListColumn { DfColFormat, DfColType, DfColLength, DfColRule, DfColEdit, DfColDelete, DfColCount };

const char kDfListMainStyle[] = ".QWidget{background-color:rgb(240, 240, 240);}QWidget{font-size:14px; color:#000000;}";

// Selects the item whose data equals `value`; the first item shows when none does.
void dfSelectData(QComboBox *combo, const QVariant &value)
{
    const int i = combo->findData(value);
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

} // namespace

DataFormatListDlg::DataFormatListDlg(QWidget *parent)
    : NDialogEx(parent)
    , m_config(new DataFormatCmdConfig(this))
{
    initFrame();
    setAttribute(Qt::WA_StyledBackground);
    initUi();
}

DataFormatListDlg::~DataFormatListDlg()
{
    qDebug() << "DataFormatListDlg::~DataFormatListDlg()...";
    // Entries are raw pointers owned here: the list itself is freed by its unique_ptr, but the
    // entries are freed only by this call.
    if (m_entries)
        qDeleteAll(*m_entries);
}

void DataFormatListDlg::initUi()
{
    initTitleBar();
    setFixedSize(fitSizeToScreen(QSize(1050, 650), 50, 50));
    setTitle(translateText(QStringLiteral("#IDS_DataFormatEditor")));

    auto *outer = new QVBoxLayout(contentWidget);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *main = new QWidget(contentWidget);
    main->setObjectName(QStringLiteral("widgetMain"));
    main->setStyleSheet(QLatin1String(kDfListMainStyle));
    outer->addWidget(main);
    auto *layout = new QVBoxLayout(main);

    auto *top = new QWidget(main);
    top->setFixedHeight(150);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(translateText(QStringLiteral("#IDS_SetDataFormat")), top);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setStyleSheet(QStringLiteral("padding-top:3px;"));
    topLayout->addWidget(label);
    m_summary = new QPlainTextEdit(top);
    m_summary->setObjectName(QStringLiteral("textEdit"));
    m_summary->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_summary->setWordWrapMode(QTextOption::WrapAnywhere);
    m_summary->setReadOnly(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    topLayout->addWidget(m_summary);
    layout->addWidget(top);

    auto *addRow = new QHBoxLayout;
    addRow->addStretch();
    m_btnAdd = new QPushButton(translateText(QStringLiteral("#IDS_AddDataFormat")), main);
    m_btnAdd->setObjectName(QStringLiteral("btnAdd"));
    m_btnAdd->setFixedHeight(30);
    m_btnAdd->setStyleSheet(PrimaryButtonStyle);
    addRow->addWidget(m_btnAdd);
    layout->addLayout(addRow);

    m_table = new QTableWidget(0, DfColCount, main);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setHorizontalHeaderLabels({translateText(QStringLiteral("#IDS_DataFormat")),
                                        translateText(QStringLiteral("#IDS_Type")),
                                        translateText(QStringLiteral("#IDS_Length")),
                                        translateText(QStringLiteral("#IDS_CmdQueue")), QString(), QString()});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section{background-color:#e4e4e4; color:#000000;}"));
    m_table->setColumnWidth(DfColFormat, 130);
    m_table->setColumnWidth(DfColType, 130);
    m_table->setColumnWidth(DfColLength, 60);
    m_table->setColumnWidth(DfColEdit, 60);
    m_table->setColumnWidth(DfColDelete, 60);
    // The rule column stretches over whatever width the fixed columns leave; the Edit and Delete
    // columns have no header text.
    m_table->horizontalHeader()->setSectionResizeMode(DfColRule, QHeaderView::Stretch);
    layout->addWidget(m_table);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *cancel = new QPushButton(translateText(QStringLiteral("#IDS_Cancel")), main);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setStyleSheet(GrayButtonStyle);
    auto *ok = new QPushButton(translateText(QStringLiteral("#IDS_SaveDataFormat")), main);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setStyleSheet(PrimaryButtonStyle);
    for (QPushButton *b : {cancel, ok}) {
        b->setFixedHeight(30);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    connect(m_btnAdd, &QPushButton::clicked, this, &DataFormatListDlg::addEntry);
    // Row widgets have already changed the entries in place, so accept and reject only close the
    // dialog and reject restores nothing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool DataFormatListDlg::loadDataFormats(const QString &formatsText, const QString &value)
{
    // An empty catalogue returns false and leaves formats, entries and rows as they were.
    if (formatsText.isEmpty())
        return false;
    m_formats.clear();
    // Lines end in CRLF; the one trailing empty line left by the final CRLF is dropped.
    QStringList lines = formatsText.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList parts = lines.at(i).split(QLatin1Char(':'));
        // The name is the text before the first ':', or the whole line if it has none, with one
        // trailing ';' removed: "F1:abc" gives "F1" and "F2;" gives "F2". Line i is format i, so a
        // skipped empty line leaves a gap in the numbers.
        QString key = parts.size() < 2 ? lines.at(i) : parts.first();
        if (key.isEmpty())
            continue;
        if (key.endsWith(QLatin1Char(';')))
            key.chop(1);
        // An entry's text names its format with one character: further lines cannot be chosen.
        if (i >= kMaxFormats) {
            qWarning() << "DataFormatListDlg: format line" << i << key << "cannot be named by an entry, not offered";
            continue;
        }
        m_formats.insert(i, key);
    }
    // Until this first load m_entries is null, and addEntry and editRow do nothing.
    if (!m_entries)
        m_entries = std::make_unique<QList<DataFormatEntry *>>();
    parseDataFormatEntries(value, *m_entries);
    // Rows are rebuilt from the entries in list order, so each row number matches its list index.
    m_table->setRowCount(0);
    for (DataFormatEntry *entry : *m_entries)
        addEntryRow(entry);
    refreshSummary();
    return true;
}

int DataFormatListDlg::rowOf(QObject *cellWidget) const
{
    // The row is looked up at click time rather than captured, because deleting a row shifts every
    // row below it; -1 means the widget is in no cell.
    for (int r = 0; r < m_table->rowCount(); ++r)
        for (int c = 0; c < DfColCount; ++c)
            if (m_table->cellWidget(r, c) == cellWidget)
                return r;
    return -1;
}

void DataFormatListDlg::addEntryRow(DataFormatEntry *entry)
{
    if (!entry)
        return;
    const int row = m_table->rowCount();
    m_table->insertRow(row);

    auto *format = new ComboBoxEx(m_table);
    // Each item shows a format name and carries its line number, which is what entry->index holds.
    for (auto it = m_formats.cbegin(); it != m_formats.cend(); ++it)
        format->addItem(it.value(), it.key());
    // The selection is made before the signals are connected, so it does not write back. An index
    // with no match shows the first format while the entry keeps its own index.
    dfSelectData(format, entry->index);

    auto *type = new ComboBoxEx(m_table);
    type->addItem(QStringLiteral("All Symbologies"), QStringLiteral("999"));
    const QMap<int, SymbologyInfo> &symbologies = ZDDeviceConfigs::instance()->symbologies;
    for (auto it = symbologies.cbegin(); it != symbologies.cend(); ++it)
        type->addItem(it.value().name, QStringLiteral("%1").arg(it.key(), 3, 10, QLatin1Char('0')));
    dfSelectData(type, entry->symbology);
    fitComboPopupWidth(type);

    auto *length = new QLineEdit(QString::number(entry->length), m_table);
    length->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("\\d*")), length));
    length->setMaxLength(4);

    auto *rule = new QLineEdit(entry->rule, m_table);
    rule->setReadOnly(true);

    auto *edit = new QPushButton(translateText(QStringLiteral("#IDS_Edit")), m_table);
    auto *remove = new QPushButton(translateText(QStringLiteral("#IDS_Delete")), m_table);
    for (QPushButton *b : {edit, remove}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(PrimaryButtonStyle);
    }
    m_table->setCellWidget(row, DfColFormat, format);
    m_table->setCellWidget(row, DfColType, type);
    m_table->setCellWidget(row, DfColLength, length);
    m_table->setCellWidget(row, DfColRule, rule);
    m_table->setCellWidget(row, DfColEdit, edit);
    m_table->setCellWidget(row, DfColDelete, remove);

    // Shared by the three editors: after a field is written, it shows the entry's rule again and
    // rebuilds the summary.
    auto changed = [this, entry, rule] {
        rule->setText(entry->rule);
        refreshSummary();
    };
    connect(format, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [format, entry, changed](int) {
        entry->index = format->currentData().toInt();
        changed();
    });
    connect(type, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [type, entry, changed](int) {
        entry->symbology = type->currentData().toString();
        changed();
    });
    connect(length, &QLineEdit::textChanged, this, [entry, changed](const QString &text) {
        // An emptied length is stored as 9999; the validator and the four-character limit keep
        // typed values within 0 to 9999.
        entry->length = text.isEmpty() ? 9999 : text.toInt();
        changed();
    });
    // Each button passes itself, so the row is found only when it is clicked.
    connect(edit, &QPushButton::clicked, this, [this, edit] { editRow(edit); });
    connect(remove, &QPushButton::clicked, this, [this, remove] { deleteRow(remove); });
}

void DataFormatListDlg::editRow(QObject *cellWidget)
{
    const int row = rowOf(cellWidget);
    // The bounds check also covers a row that has no entry at that index in the list.
    if (!m_entries || row < 0 || row >= m_entries->size())
        return;
    DataFormatEntry *entry = m_entries->at(row);
    {
        // The edit dialog lives in its own scope, so it is destroyed before the main window is
        // activated again.
        DataFormatEditDlg dialog(m_config, entry, nullptr);
        if (dialog.exec() == QDialog::Accepted) {
            // On acceptance the edit dialog has written the new rule into the entry, and the rule
            // cell is refreshed from it.
            if (auto *rule = qobject_cast<QLineEdit *>(m_table->cellWidget(row, DfColRule)))
                rule->setText(entry->rule);
            refreshSummary();
        }
    }
    activateMainWindow();
}

void DataFormatListDlg::deleteRow(QObject *cellWidget)
{
    const int row = rowOf(cellWidget);
    if (!m_entries || row < 0 || row >= m_entries->size())
        return;
    // The entry is freed and its row removed at the same index, keeping the rows and the list
    // aligned.
    delete m_entries->takeAt(row);
    m_table->removeRow(row);
    refreshSummary();
}

void DataFormatListDlg::addEntry()
{
    {
        // The dialog goes on every path; a new entry it made belongs to it until taken here.
        DataFormatEditDlg dialog(m_config, nullptr, nullptr);
        // Nothing is added before loadDataFormats has made the list; a new entry not taken here is
        // freed with the dialog.
        if (dialog.exec() == QDialog::Accepted && m_entries) {
            DataFormatEntry *entry = dialog.takeNewEntry();
            if (entry) {
                // The entry is appended to the list and the table together, so its row number and
                // list index stay equal.
                m_entries->append(entry);
                addEntryRow(entry);
                refreshSummary();
            }
        }
    }
    activateMainWindow();
}

void DataFormatListDlg::activateMainWindow()
{
    // The global main frame is checked for null before it is activated.
    if (::mainFrame)
        ::mainFrame->activateWindow();
}

void DataFormatListDlg::refreshSummary()
{
    QString text;
    // Writes one line per format in key order: format "A" with entry texts "x" and "y" gives
    // "A:x|y;\r\n", and a format without entries gives "A:;\r\n". Entries with an empty text are
    // left out, and entries whose index is not a listed format appear nowhere.
    for (auto it = m_formats.cbegin(); it != m_formats.cend(); ++it) {
        QStringList texts;
        if (m_entries)
            for (const DataFormatEntry *entry : *m_entries)
                if (entry->index == it.key()) {
                    const QString t = entry->toText();
                    if (!t.isEmpty())
                        texts << t;
                }
        text += QStringLiteral("%1:%2;\r\n").arg(it.value(), texts.join(QLatin1Char('|')));
    }
    m_summary->setPlainText(text);
}
