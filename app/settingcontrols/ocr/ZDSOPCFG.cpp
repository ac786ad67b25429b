/*
 * Runs the SOP configuration dialog. The constructor stores the database and the incoming text,
 * and initUi builds the table and then calls loadRows, which turns the Base64 JSON text into rows.
 * Each row exists twice: as an owned SOPRow in m_rows and as a table row of cell widgets at the
 * same index. m_counts tracks rows per SOP name, and appendRow, swapRows and removeRow change all
 * three together. Cell buttons find their row through rowOfSender, since rows shift. onOk checks
 * the rows and has buildResult rewrite m_result from the cfg_body template before accepting.
 */
#include "settingcontrols/ocr/ZDSOPCFG.h"

#include "base/ZDI18nUtil.h"
#include "settingcontrols/ocr/OCRServiceInfo.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "settingcontrols/grading/JsonHandle.h"

namespace {

// Cell columns of each table row; initUi sizes them, and rowOfSender, swapRows and the button
// helpers address cells by them.
constexpr int kSopNameColumn = 0;
constexpr int kSopTypeColumn = 1;
constexpr int kSopUpColumn = 2;
constexpr int kSopDownColumn = 3;
constexpr int kSopRemoveColumn = 4;
// The device takes a SOP name of at most this many bytes.
constexpr int kSopMaxNameBytes = 127;

QString sopText(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

} // namespace

// m_result starts as the incoming configuration text; initUi ends in loadRows, which reads rows
// from it, so m_info and m_result are set before initUi runs.
ZDSOPCFG::ZDSOPCFG(OCRServiceInfo *sopInfo, const QString &value, QWidget *parent)
    : NDialogEx(parent), m_info(sopInfo), m_result(value)
{
    initFrame();
    setAttribute(Qt::WA_StyledBackground);
    initUi();
}

ZDSOPCFG::~ZDSOPCFG()
{
    // The dialog owns each SOPRow in m_rows; the cell widgets are children of the table and go
    // with it.
    qDeleteAll(m_rows);
}

void ZDSOPCFG::initUi()
{
    setObjectName(QStringLiteral("ZDSOPCFG"));
    initTitleBar();
    setFixedSize(fitSizeToScreen(QSize(800, 650), 50, 50));
    setTitle(sopText("#ID_FRDTEXT_SOPCFG"));

    auto *outer = new QVBoxLayout(contentWidget);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *main = new QWidget(contentWidget);
    main->setObjectName(QStringLiteral("widgetMain"));
    main->setStyleSheet(QStringLiteral(".QWidget{background-color:rgb(240, 240, 240);}QWidget{font-size:14px; color:#000000;}"));
    outer->addWidget(main);
    auto *layout = new QVBoxLayout(main);

    auto *top = new QWidget(main);
    top->setObjectName(QStringLiteral("widget"));
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addStretch();
    m_btnAdd = new QPushButton(sopText("#IDS_Add"), top);
    m_btnAdd->setObjectName(QStringLiteral("btnAdd"));
    m_btnAdd->setMinimumWidth(60);
    topLayout->addWidget(m_btnAdd);
    layout->addWidget(top);

    // Items are not edited in place; names are typed into the QLineEdit each row carries. The up,
    // down and remove columns hold buttons at a fixed 100 pixels, while name and type share the
    // rest.
    m_table = new QTableWidget(0, 5, main);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setHorizontalHeaderLabels({sopText("#ID_FRDTEXT_SOPCFG_NAME"), sopText("#ID_FRDTEXT_SOPCFG_TYPE"),
                                        QString(), QString(), QString()});
    m_table->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section{background-color:#e4e4e4; color:#000000;}"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(kSopNameColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(kSopTypeColumn, QHeaderView::Stretch);
    for (int c = kSopUpColumn; c <= kSopRemoveColumn; ++c)
        m_table->setColumnWidth(c, 100);
    layout->addWidget(m_table);

    auto *bottom = new QWidget(main);
    bottom->setObjectName(QStringLiteral("widget_2"));
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addStretch();
    m_btnCancel = new QPushButton(sopText("#IDS_Cancel"), bottom);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setMinimumWidth(60);
    m_btnOK = new QPushButton(sopText("#IDS_OK"), bottom);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setMinimumWidth(60);
    bottomLayout->addWidget(m_btnCancel);
    bottomLayout->addWidget(m_btnOK);
    layout->addWidget(bottom);

    m_btnAdd->setStyleSheet(PrimaryButtonStyle);
    m_btnOK->setStyleSheet(PrimaryButtonStyle);
    m_btnCancel->setStyleSheet(GrayButtonStyle);
    connect(m_btnAdd, &QPushButton::clicked, this, &ZDSOPCFG::showAddMenu);
    connect(m_btnOK, &QPushButton::clicked, this, &ZDSOPCFG::onOk);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    loadRows();
}

void ZDSOPCFG::showAddMenu()
{
    // Without a database, two rows are allowed. A full table shows a toast and no menu.
    const int limit = m_info ? m_info->sopRowLimit : 2;
    if (m_table->rowCount() >= limit) {
        ToastLabel::showToast(this, sopText("#ID_CFG_AIOCR_ERROR1"), 3000, 12);
        return;
    }
    // The menu is rebuilt on each click so its entries reflect the current counts; m_menu is a
    // QPointer, so the delete before the first menu does nothing.
    delete m_menu;
    m_menu = new QMenu(this);
    connect(m_menu, &QMenu::triggered, this, &ZDSOPCFG::addRowFromAction);
    if (m_info) {
        for (const SOPGroup *group : m_info->sopGroups) {
            for (const SOPEntry *entry : group->entries) {
                if (entry->name.isEmpty())
                    continue;
                const int n = m_counts.value(entry->name);
                // Rows read from the value count too, so a count may already be past the limit.
                if (entry->maxRepeats > 0 && n >= entry->maxRepeats)
                    continue;
                QAction *action = m_menu->addAction(entry->displayName);
                action->setData(QStringList{entry->name, entry->displayName, entry->data, entry->globalData,
                                            entry->customAttrEditable ? QStringLiteral("1") : QStringLiteral("0")});
            }
        }
    }
    m_menu->popup(QCursor::pos());
}

void ZDSOPCFG::addRowFromAction(QAction *action)
{
    const QStringList data = action ? action->data().toStringList() : QStringList();
    if (data.size() < 2)
        return;
    // A menu row is keyed and counted by the SOP name and starts with the display name as its user
    // name; addRowFromAction reads only these first two data items.
    auto *row = new SOPRow{data.at(0), data.at(1), data.at(1), data.at(0)};
    appendRow(row);
}

void ZDSOPCFG::appendRow(SOPRow *row)
{
    // Keeps m_rows, m_counts and the table in step: index r of m_rows is table row r.
    m_rows.append(row);
    m_counts[row->countName] += 1;
    const int r = m_table->rowCount();
    m_table->insertRow(r);
    auto *name = new QLineEdit(row->userName, m_table);
    connect(name, &QLineEdit::textChanged, this, &ZDSOPCFG::onNameEdited);
    m_table->setCellWidget(r, kSopNameColumn, name);
    auto *type = new QLineEdit(row->displayName, m_table);
    type->setReadOnly(true);
    m_table->setCellWidget(r, kSopTypeColumn, type);
    // Both move buttons are created, then updateMoveButtons removes the ones the first and last
    // rows must not have.
    ensureMoveUpButton(r);
    ensureMoveDownButton(r);
    QPushButton *remove = makeCellButton(sopText("#IDS_Remove"));
    connect(remove, &QPushButton::clicked, this, &ZDSOPCFG::removeRow);
    m_table->setCellWidget(r, kSopRemoveColumn, remove);
    updateMoveButtons();
}

QPushButton *ZDSOPCFG::makeCellButton(const QString &text)
{
    auto *button = new QPushButton(text, m_table);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(PrimaryButtonStyle);
    return button;
}

void ZDSOPCFG::ensureMoveUpButton(int row)
{
    if (qobject_cast<QPushButton *>(m_table->cellWidget(row, kSopUpColumn)))
        return;
    QPushButton *button = makeCellButton(sopText("#IDS_MoveUp"));
    connect(button, &QPushButton::clicked, this, &ZDSOPCFG::moveRowUp);
    m_table->setCellWidget(row, kSopUpColumn, button);
}

void ZDSOPCFG::ensureMoveDownButton(int row)
{
    if (qobject_cast<QPushButton *>(m_table->cellWidget(row, kSopDownColumn)))
        return;
    QPushButton *button = makeCellButton(sopText("#IDS_MoveDown"));
    connect(button, &QPushButton::clicked, this, &ZDSOPCFG::moveRowDown);
    m_table->setCellWidget(row, kSopDownColumn, button);
}

void ZDSOPCFG::dropCellButton(int row, int column)
{
    // removeCellWidget deletes the widget later; until then it must not show at the table's corner.
    if (QWidget *widget = m_table->cellWidget(row, column)) {
        widget->hide();
        m_table->removeCellWidget(row, column);
    }
}

void ZDSOPCFG::updateMoveButtons()
{
    // The first row has no up button, the last row no down button, and a single row has neither;
    // with three rows, row 0 keeps down, row 1 both and row 2 up. The ensure helpers create only
    // missing buttons, so a row that stops being at an end after a removal or append gets its
    // button back.
    const int c = m_table->rowCount();
    if (c <= 0)
        return;
    dropCellButton(0, kSopUpColumn);
    if (c == 1) {
        dropCellButton(0, kSopDownColumn);
        return;
    }
    ensureMoveDownButton(0);
    for (int r = 1; r < c - 1; ++r) {
        ensureMoveUpButton(r);
        ensureMoveDownButton(r);
    }
    ensureMoveUpButton(c - 1);
    dropCellButton(c - 1, kSopDownColumn);
}

int ZDSOPCFG::rowOfSender(int column) const
{
    // Rows shift when a row above is removed, so a button's row is found by searching the column
    // for the sender rather than stored; the result is -1 when called directly or when no cell
    // matches.
    const QObject *from = sender();
    if (!from)
        return -1;
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_table->cellWidget(r, column) == from)
            return r;
    return -1;
}

void ZDSOPCFG::onNameEdited(const QString &text)
{
    const int r = rowOfSender(kSopNameColumn);
    if (r < 0 || r >= m_rows.size())
        return;
    auto *edit = qobject_cast<QLineEdit *>(m_table->cellWidget(r, kSopNameColumn));
    // Counts UTF-8 bytes, not characters: 43 characters of three bytes each make 129 bytes and are
    // refused. The edit is reset to the stored name with its signals blocked, so the reset does
    // not re-enter this slot.
    if (text.toUtf8().size() > kSopMaxNameBytes) {
        if (edit) {
            const QSignalBlocker block(edit);
            edit->setText(m_rows[r]->userName);
            edit->setFocus();
        }
        return;
    }
    m_rows[r]->userName = text;
}

bool ZDSOPCFG::swapRows(int a, int b)
{
    if (a < 0 || b < 0 || a >= m_rows.size() || b >= m_rows.size() || a >= m_table->rowCount()
        || b >= m_table->rowCount())
        return false;
    // Only the SOPRow pointers move; the cell widgets stay in their rows and take the swapped
    // texts, so their connections and the move buttons need no change. Signals are blocked so the
    // rewrite is not taken as a user edit.
    m_rows.swapItemsAt(a, b);
    for (int r : {a, b}) {
        if (auto *name = qobject_cast<QLineEdit *>(m_table->cellWidget(r, kSopNameColumn))) {
            const QSignalBlocker block(name);
            name->setText(m_rows[r]->userName);
        }
        if (auto *type = qobject_cast<QLineEdit *>(m_table->cellWidget(r, kSopTypeColumn)))
            type->setText(m_rows[r]->displayName);
    }
    return true;
}

void ZDSOPCFG::moveRowUp()
{
    const int r = rowOfSender(kSopUpColumn);
    // On row 0, qMax pairs the row with itself, and that swap leaves everything as it is.
    if (r >= 0)
        swapRows(r, qMax(r - 1, 0));
}

void ZDSOPCFG::moveRowDown()
{
    const int r = rowOfSender(kSopDownColumn);
    if (r >= 0)
        swapRows(r, qMin(r + 1, m_table->rowCount() - 1));
}

void ZDSOPCFG::removeRow()
{
    const int r = rowOfSender(kSopRemoveColumn);
    if (r < 0 || r >= m_rows.size())
        return;
    // The table row goes first so updateMoveButtons sees the new row count; the per-name count
    // never drops below zero.
    m_table->removeRow(r);
    updateMoveButtons();
    SOPRow *row = m_rows.takeAt(r);
    m_counts[row->countName] = qMax(0, m_counts.value(row->countName) - 1);
    delete row;
}

void ZDSOPCFG::onOk()
{
    // Either failed check keeps the dialog open with a toast: at least one row is needed, and each
    // row needs a non-empty name.
    if (m_rows.isEmpty()) {
        ToastLabel::showToast(this, sopText("#ID_CFG_AIOCR_ERROR2"), 3000, 12);
        return;
    }
    for (const SOPRow *row : qAsConst(m_rows)) {
        if (row->userName.isEmpty()) {
            ToastLabel::showToast(this, sopText("#ID_CFG_AIOCR_ERROR3"), 3000, 12);
            return;
        }
    }
    buildResult();
    accept();
}

bool ZDSOPCFG::buildResult()
{
    // The result's template is the data of the SOP entry named cfg_body; its first member must
    // hold a globalConfig object and a sopGroup array, otherwise nothing is written and false
    // comes back.
    const SOPEntry *body = m_info ? m_info->findSopEntry(QStringLiteral("cfg_body")) : nullptr;
    if (!body)
        return false;
    const CJsonPtr root = parseJsonBytes(body->data.toUtf8());
    if (!root || !root->child)
        return false;
    cJSON *first = root->child;
    cJSON *global = cJSON_GetObjectItem(first, "globalConfig");
    cJSON *group = cJSON_GetObjectItem(first, "sopGroup");
    if (!cJSON_IsObject(global) || !cJSON_IsArray(group))
        return false;
    // running numbers only the rows whose data parsed, from 0: with rows A, B and C where B has no
    // entry, A gets sopID 0 and C gets sopID 1.
    int running = 0;
    for (const SOPRow *row : qAsConst(m_rows)) {
        const SOPEntry *entry = m_info->findSopEntry(row->key);
        if (!entry)
            continue;
        if (CJsonPtr globalData = parseJsonBytes(entry->globalData.toUtf8())) {
            // The first member of the entry's global data is detached so that global takes
            // ownership of it, and globalData frees only what remains.
            if (cJSON *member = globalData->child) {
                const QByteArray name(member->string ? member->string : "");
                cJSON_DetachItemViaPointer(globalData.get(), member);
                cJSON_AddItemToObject(global, name.constData(), member);
            }
        }
        CJsonPtr data = parseJsonBytes(entry->data.toUtf8());
        if (!data)
            continue;
        if (cJSON_GetObjectItem(data.get(), "sopID"))
            cJSON_ReplaceItemInObject(data.get(), "sopID", cJSON_CreateNumber(running));
        if (cJSON_GetObjectItem(data.get(), "sopName"))
            cJSON_ReplaceItemInObject(data.get(), "sopName", cJSON_CreateString(row->userName.toUtf8().constData()));
        // release hands the parsed data to the array, which root owns and frees from then on.
        cJSON_AddItemToArray(group, data.release());
        ++running;
    }
    const QByteArray printed = printJsonCompact(root.get());
    if (printed.isEmpty())
        return false;
    m_result = QString::fromLatin1(printed.toBase64());
    return true;
}

bool ZDSOPCFG::loadRows()
{
    // Reads m_result as Base64 of JSON and takes sopGroup from its first member, the shape
    // buildResult writes; returns false when that shape is missing, and skips elements that match
    // no entry.
    const CJsonPtr root = parseJsonBytes(decodeOcrBase64(m_result));
    if (!root || !root->child)
        return false;
    const cJSON *group = cJSON_GetObjectItem(root->child, "sopGroup");
    if (!cJSON_IsArray(group))
        return false;
    for (const cJSON *element = group->child; element; element = element->next) {
        const QString key = sopUnitKey(cJSON_GetObjectItem(element, "ServiceUnits"));
        if (key.isEmpty() || !m_info)
            continue;
        // A key that matches no entry as a whole is tried line by line, and the first line that
        // matches is used.
        QString found = key;
        const SOPEntry *entry = m_info->findSopEntry(key);
        if (!entry) {
            for (const QString &line : key.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                entry = m_info->findSopEntry(line);
                if (entry) {
                    // Kept as the key so that OK finds the entry again.
                    found = line;
                    break;
                }
            }
        }
        if (!entry)
            continue;
        const cJSON *name = cJSON_GetObjectItem(element, "sopName");
        // An element without a sopName string, or with an empty one, shows the entry's display
        // name.
        QString userName = cJSON_IsString(name) ? QString::fromUtf8(name->valuestring) : QString();
        if (userName.isEmpty())
            userName = entry->displayName;
        // Counted against the entry's name, so rows read here limit the menu just as rows added
        // from it do.
        appendRow(new SOPRow{found, entry->displayName, userName, entry->name});
    }
    return true;
}
