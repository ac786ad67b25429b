/*
 * Builds a regular expression from catalogue buttons: buildForm makes one button per
 * regExpCatalogue entry and records its RegExpItem in buttonBlocks, and initBlocks then connects
 * those buttons and indexes the items by pattern in patternBlocks. A click runs the entry's
 * dialogs and appends the item to the list, where each row keeps its block in Qt::UserRole. After
 * each list edit, refreshExpression rebuilds the expression line from the rows in order. Text
 * typed into the line does not change the list. testMatch and confirm both validate the line's
 * current text with checkPattern before using it.
 */
#include "widgets/RegExpWidget.h"

#include "base/ZDI18nUtil.h"
#include "widgets/NMessageBox.h"
#include "widgets/RegExpCustomDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// translateText on a key (a name that member functions cannot take for QObject::tr).
QString ids(const char *key)
{
    return translateText(QLatin1String(key));
}

// Returns the same pointer, so a widget can be created and named in one expression. The
// constructor later finds the buttons by these names with findChild.
template <typename T>
T *named(T *widget, const char *objectName)
{
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

QLabel *label(const char *objectName, const QString &text, QWidget *parent)
{
    return named(new QLabel(text, parent), objectName);
}

QPushButton *button(const char *objectName, const QString &text, QWidget *parent)
{
    return named(new QPushButton(text, parent), objectName);
}

// Sample and result boxes are held between 40 and 100 pixels high, so the block list above them
// gets the spare height.
QTextEdit *sampleEdit(const char *objectName, QWidget *parent)
{
    auto *edit = named(new QTextEdit(parent), objectName);
    edit->setMinimumHeight(40);
    edit->setMaximumHeight(100);
    return edit;
}

// Columns of the fixed-character keyboard: digits and three specials, then two rows each of
// upper and lower case letters, then the remaining specials and the custom button.
constexpr int FixedColumns = 13;

// A null row yields a default RegExpItem. A non-null row is read back from the Qt::UserRole data
// that appendBlock and editBlockQuantifier store.
RegExpItem blockOf(const QListWidgetItem *row)
{
    return row ? row->data(Qt::UserRole).value<RegExpItem>() : RegExpItem();
}

} // namespace

RegExpWidget::RegExpWidget(bool stacked, QWidget *parent)
    : QWidget(parent)
{
    // Registers RegExpItem by name with Qt's meta-type system before any block is stored in a
    // QVariant.
    qRegisterMetaType<RegExpItem>("RegExpItem");
    // buildForm must run first: it fills buttonBlocks, which initBlocks walks, and it creates the
    // named children that findChild looks up below.
    buildForm(stacked);
    initBlocks();
    m_ok->setFocus(Qt::OtherFocusReason);
    m_result->setReadOnly(true);

    // These lookups use the object names given in buildForm. A name that no longer matches gives
    // findChild a null pointer, and that button's slot stays unconnected.
    connect(findChild<QPushButton *>(QStringLiteral("pushButton_testMatch")), &QPushButton::clicked, this,
            &RegExpWidget::testMatch);
    connect(m_ok, &QPushButton::clicked, this, &RegExpWidget::confirm);
    connect(findChild<QPushButton *>(QStringLiteral("pushButton_Up")), &QPushButton::clicked, this,
            &RegExpWidget::moveBlockUp);
    connect(findChild<QPushButton *>(QStringLiteral("pushButton_Down")), &QPushButton::clicked, this,
            &RegExpWidget::moveBlockDown);
    connect(findChild<QPushButton *>(QStringLiteral("pushButton_delete")), &QPushButton::clicked, this,
            &RegExpWidget::removeBlock);
    connect(findChild<QPushButton *>(QStringLiteral("pushButton_clear")), &QPushButton::clicked, this,
            &RegExpWidget::clearBlocks);
    connect(m_list, &QListWidget::doubleClicked, this, &RegExpWidget::editBlockQuantifier);
}

RegExpWidget::~RegExpWidget() = default;

void RegExpWidget::buildForm(bool stacked)
{
    auto *top = new QHBoxLayout(this);
    top->setSpacing(20);
    // Keeps the layout's own left margin and sets the other three sides to 9 pixels.
    const int left = top->contentsMargins().left();
    top->setContentsMargins(left, 9, 9, 9);
    auto *column = new QVBoxLayout;
    top->addLayout(column);

    column->addWidget(label("label_title_2", ids("#IDS_REGEXP_TITLE2"), this));
    column->addWidget(label("label_title_1", ids("#IDS_REGEXP_TITLE1"), this));
    column->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *classes = named(new QGroupBox(ids("#IDS_REGEXP_REPEATABLE"), this), "groupBox_character_classes");
    auto *classGrid = new QGridLayout(classes);
    auto *fixed = named(new QGroupBox(ids("#IDS_REGEXP_FIXED_CHARACTERS"), this), "groupBox_fixed");
    fixed->setMinimumHeight(258);
    auto *fixedGrid = new QGridLayout(fixed);
    auto *structure = named(new QGroupBox(ids("#IDS_REGEXP_STRUCTURE_SYMBOLS"), this), "groupBox_structure");
    auto *structureColumn = new QVBoxLayout(structure);
    auto *structureRow = new QHBoxLayout;
    structureColumn->addLayout(structureRow);
    column->addWidget(classes);
    column->addWidget(fixed);
    column->addWidget(structure);

    // The catalogue buttons, placed in catalogue order.
    const QVector<RegExpCatalogueEntry> catalogue = regExpCatalogue();
    const char *structureTips[] = {"#IDS_REGEXP_GROUP_TOOLTIP_START", "#IDS_REGEXP_GROUP_TOOLTIP_OR",
                                   "#IDS_REGEXP_GROUP_TOOLTIP_END"};
    int classCount = 0;
    int fixedCell = 0;
    int structureCount = 0;
    for (const RegExpCatalogueEntry &entry : catalogue) {
        auto *block = new QPushButton(entry.caption, this);
        block->setObjectName(entry.objectName);
        // The first eight catalogue entries fill the class grid four per row, so the sixth
        // (classCount 5) goes to row 1, column 1. Repeatable non-custom entries then fill the
        // 13-column fixed grid: cell 14 is row 1, column 1. A custom entry spans two columns and
        // uses two cells. The other entries go to the structure row and take the tooltips in the
        // order start, or, end.
        if (classCount < 8) {
            classGrid->addWidget(block, classCount / 4, classCount % 4);
            ++classCount;
        } else if (!entry.item.custom && entry.item.repeatable) {
            fixedGrid->addWidget(block, fixedCell / FixedColumns, fixedCell % FixedColumns);
            ++fixedCell;
        } else if (entry.item.custom) {
            fixedGrid->addWidget(block, fixedCell / FixedColumns, fixedCell % FixedColumns, 1, 2);
            fixedCell += 2;
        } else {
            block->setMinimumWidth(40);
            block->setToolTip(unescapeNewlines(ids(structureTips[structureCount++])));
            structureRow->addWidget(block);
        }
        // Each button keys its own copy of the entry's item. slot_ButtonRegExpClick finds that
        // copy through sender() and may change it.
        buttonBlocks.insert(block, entry.item);
    }
    // Equal stretch on all 13 columns keeps the keyboard cells the same width.
    for (int c = 0; c < FixedColumns; ++c)
        fixedGrid->setColumnStretch(c, 1);
    auto *examples = label("label_examples", unescapeNewlines(ids("#IDS_REGEXP_EXAMPLES")), structure);
    examples->setWordWrap(true);
    structureColumn->addWidget(examples);

    // The expression, the block list and the test panel.
    m_panel = named(new QWidget(this), "widget");
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(label("label_generatedRegex", ids("#IDS_REGEXP_GENERATED_REGEX"), m_panel));
    auto *expressionRow = new QHBoxLayout;
    m_expression = named(new QLineEdit(m_panel), "lineEdit_generatedRegex");
    expressionRow->addWidget(m_expression);
    auto *test = button("pushButton_testMatch", ids("#IDS_REGEXP_TEST_MATCH"), m_panel);
    test->setMinimumWidth(100);
    expressionRow->addWidget(test);
    panel->addLayout(expressionRow);

    auto *listRow = new QHBoxLayout;
    m_list = named(new QListWidget(m_panel), "listWidget_result");
    m_list->setMinimumSize(240, 100);
    listRow->addWidget(m_list);
    auto *actions = new QVBoxLayout;
    auto *up = button("pushButton_Up", ids("#IDS_MoveUp"), m_panel);
    up->setMinimumWidth(100);
    actions->addWidget(up);
    actions->addWidget(button("pushButton_Down", ids("#IDS_MoveDown"), m_panel));
    actions->addWidget(button("pushButton_delete", ids("#IDS_Remove"), m_panel));
    actions->addWidget(button("pushButton_clear", ids("#IDS_Clear"), m_panel));
    m_ok = button("pushButton_OK", ids("#IDS_OK"), m_panel);
    m_ok->setMinimumWidth(60);
    actions->addWidget(m_ok);
    actions->addStretch();
    listRow->addLayout(actions);
    panel->addLayout(listRow);

    panel->addWidget(label("label_testText", ids("#IDS_REGEXP_TEST_TEXT"), m_panel));
    m_testText = sampleEdit("textEdit_testText", m_panel);
    panel->addWidget(m_testText);
    panel->addWidget(label("label_matchResult", ids("#IDS_REGEXP_MATCH_RESULT"), m_panel));
    m_result = sampleEdit("textEdit_matchResult", m_panel);
    panel->addWidget(m_result);

    if (stacked)
        column->addWidget(m_panel);
    else
        top->addWidget(m_panel);
}

void RegExpWidget::initBlocks()
{
    // Entries with an empty pattern are not indexed. The index holds the patterns as they are at
    // start-up, so later changes a click makes to a custom entry are not reflected in it.
    for (auto it = buttonBlocks.cbegin(); it != buttonBlocks.cend(); ++it) {
        connect(it.key(), &QPushButton::clicked, this, &RegExpWidget::slot_ButtonRegExpClick);
        if (!it.value().pattern.isEmpty())
            patternBlocks.insert(it.value().pattern, it.value());
    }
}

// Turns each literal backslash-n in a translated text into a real line break, so "a\nb" written in
// the language file is shown on two lines.
QString RegExpWidget::unescapeNewlines(const QString &text)
{
    QString copy = text;
    return copy.replace(QLatin1String("\\n"), QLatin1String("\n"));
}

// Adds the block as the last row and scrolls to it. It does not refresh the expression line; the
// callers that need it call refreshExpression.
void RegExpWidget::appendBlock(const RegExpItem &item)
{
    auto *row = new QListWidgetItem(item.displayText());
    row->setData(Qt::UserRole, QVariant::fromValue(item));
    m_list->insertItem(m_list->count(), row);
    m_list->scrollToBottom();
}

// Collects the row blocks from top to bottom and hands them to joinRegExpBlocks, so list order is
// expression order.
QString RegExpWidget::buildRegExp() const
{
    QVector<RegExpItem> blocks;
    for (int i = 0; i < m_list->count(); ++i)
        blocks.append(blockOf(m_list->item(i)));
    return joinRegExpBlocks(blocks);
}

// When the pattern is not indexed, returns false and leaves item unchanged.
bool RegExpWidget::findBlockByPattern(const QString &pattern, RegExpItem &item) const
{
    const auto found = patternBlocks.constFind(pattern);
    if (found == patternBlocks.cend())
        return false;
    item = found.value();
    return true;
}

// Appends to any blocks already in the list instead of replacing them. The expression line is then
// rebuilt from the whole list.
void RegExpWidget::setRegExp(const QString &pattern)
{
    for (const RegExpItem &block : regExpBlocksFor(pattern, patternBlocks))
        appendBlock(block);
    refreshExpression();
}

// Unlike setRegExp, this only appends rows and leaves the expression line unchanged.
void RegExpWidget::parseRegExp(const QString &pattern)
{
    for (const RegExpItem &block : parseRegExpBlocks(pattern, patternBlocks))
        appendBlock(block);
}

void RegExpWidget::refreshExpression()
{
    m_expression->setText(buildRegExp());
}

void RegExpWidget::slot_ButtonRegExpClick()
{
    // A direct call has no sender, so it ends at the lookup without adding anything.
    auto *source = qobject_cast<QPushButton *>(sender());
    const auto found = source ? buttonBlocks.find(source) : buttonBlocks.end();
    if (found == buttonBlocks.end())
        return;
    // The catalogue entry itself keeps what the dialogs chose, for the next click.
    RegExpItem &entry = found.value();
    // The character dialog runs first, so the count dialog's title already shows the newly chosen
    // characters. If the first dialog is accepted and the count dialog is then cancelled, the
    // entry keeps the new characters but no block is added.
    if (entry.custom) {
        RegExpCustomFixedCharactersDialog characters(this);
        if (characters.exec() != QDialog::Accepted)
            return;
        entry.pattern = characters.pattern;
        entry.text = characters.text;
    }
    if (entry.repeatable) {
        RegExpCustomCountDialog count(this);
        count.setTitle(entry.name + QLatin1Char(' ') + entry.text);
        if (count.exec() != QDialog::Accepted)
            return;
        entry.quantifier = count.pattern;
        entry.quantifierText = count.text;
    }
    // An entry that is neither custom nor repeatable is appended at once, with no dialog.
    appendBlock(entry);
    refreshExpression();
}

// Runs on a double-click and acts on the current row. Non-repeatable blocks have no quantifier to
// edit. The block is changed as a copy, then written back to both the row data and the row text.
void RegExpWidget::editBlockQuantifier()
{
    QListWidgetItem *row = m_list->currentItem();
    if (!row)
        return;
    RegExpItem block = blockOf(row);
    if (!block.repeatable)
        return;
    RegExpCustomCountDialog count(this);
    count.setTitle(block.name + QLatin1Char(' ') + block.text);
    if (count.exec() != QDialog::Accepted)
        return;
    block.quantifier = count.pattern;
    block.quantifierText = count.text;
    row->setData(Qt::UserRole, QVariant::fromValue(block));
    row->setText(block.displayText());
    refreshExpression();
}

void RegExpWidget::moveBlockUp()
{
    const int current = m_list->currentRow();
    if (current < 0)
        return;
    // Row 3 moves to row 2. At row 0 the target is 0, so the row is taken out and put back in
    // place, with no change.
    const int target = qMax(0, current - 1);
    m_list->insertItem(target, m_list->takeItem(current));
    m_list->setCurrentRow(target);
    refreshExpression();
}

void RegExpWidget::moveBlockDown()
{
    const int current = m_list->currentRow();
    if (current < 0)
        return;
    // Moves the next row up above the current one, which swaps the two. With rows A, B, C and A
    // current, B is taken from row 1 and inserted at 0, giving B, A, C, and row 1 (A) is selected.
    // On the last row, the target equals the current row and nothing moves.
    const int target = qMin(current + 1, m_list->count() - 1);
    m_list->insertItem(qMin(current, target), m_list->takeItem(qMax(current, target)));
    m_list->setCurrentRow(target);
    refreshExpression();
}

void RegExpWidget::removeBlock()
{
    if (m_list->count() == 0)
        return;
    // With no selection, the last row is removed.
    QListWidgetItem *row = m_list->currentItem();
    if (!row)
        row = m_list->item(m_list->count() - 1);
    m_list->removeItemWidget(row);
    // Deleting a QListWidgetItem also takes it out of its list.
    delete row;
    refreshExpression();
}

void RegExpWidget::clearBlocks()
{
    // With no blocks, returns early and leaves the expression line as it is, even if text was
    // typed into it.
    if (m_list->count() == 0)
        return;
    m_list->clear();
    m_expression->clear();
}

bool RegExpWidget::checkPattern(const QString &pattern, QString *error, int *offset)
{
    // Validity is judged by QRegularExpression, the same engine that testMatch uses.
    const QRegularExpression expression(pattern);
    if (expression.isValid())
        return true;
    const int at = expression.patternErrorOffset();
    // The engine's error text with a leading '#' is used as a translation key. The message reads
    // as the title, a colon, the error and, when the offset is known (say 5), the position phrase
    // and 5, followed by a final period.
    QString message = QStringLiteral("%1:%2").arg(ids("#IDS_REGEXP_ERROR_REGEX"),
                                                  translateText(QLatin1Char('#') + expression.errorString()));
    if (at != -1)
        message += QStringLiteral(" %1 %2").arg(ids("#IDS_REGEXP_AT_POSITION")).arg(at);
    message += QLatin1Char('.');
    if (error)
        *error = message;
    if (offset)
        *offset = at;
    return false;
}

void RegExpWidget::testMatch()
{
    QString error;
    int offset = -1;
    // For an invalid pattern the error goes into the result box, and the cursor moves to one
    // before the error offset, clamped at 0 (offset 3 puts the cursor at 2).
    if (!checkPattern(m_expression->text(), &error, &offset)) {
        m_result->setPlainText(error);
        if (offset != -1) {
            m_expression->setFocus(Qt::OtherFocusReason);
            m_expression->setCursorPosition(qMax(0, offset - 1));
        }
        return;
    }
    const QRegularExpression expression(m_expression->text());
    m_result->clear();
    int count = 0;
    // Matches are tried on each sample line separately, so a match never spans a line break.
    const QStringList lines = m_testText->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QRegularExpressionMatchIterator matches = expression.globalMatch(line);
        while (matches.hasNext()) {
            const QString found = matches.next().captured(0);
            // Empty matches, such as those of "a*" between characters, are skipped. The break
            // keeps only the first non-empty match of each line, numbered across all lines.
            if (found.isEmpty())
                continue;
            m_result->append(QStringLiteral("%1 %2: %3").arg(ids("#IDS_REGEXP_MATCH")).arg(++count).arg(found));
            break;
        }
    }
    // Replaces the cleared result box with the no-match text when no line had a non-empty match.
    if (count == 0)
        m_result->setPlainText(ids("#IDS_REGEXP_NO_MATCHES"));
}

void RegExpWidget::confirm()
{
    QString error;
    int offset = -1;
    // regExp is updated, and signal_ok emitted, only for a pattern the engine accepts. An invalid
    // one leaves the previous regExp unchanged.
    if (checkPattern(m_expression->text(), &error, &offset)) {
        regExp = m_expression->text();
        emit signal_ok();
        return;
    }
    // A 350-pixel message box with no parent shows the same text that testMatch would put in the
    // result box.
    NMessageBox::showMessage(ids("#IDS_Tips"), error, ids("#IDS_MessageBox_OK"), 350, nullptr);
    if (offset != -1) {
        m_expression->setFocus(Qt::OtherFocusReason);
        m_expression->setCursorPosition(qMax(0, offset - 1));
    }
}
