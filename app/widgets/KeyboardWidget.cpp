/*
 * Lays out an on-screen keyboard with two pages, one per layout, stacked behind two exclusive tab
 * buttons. PageBuilder turns tables of Key entries into rows of buttons whose text is the key's
 * position code, a newline and its label, for a main block and a right block of system, editing,
 * arrow and keypad keys. eventFilter sees left presses on every key, folds Shift, Ctrl and Alt
 * codes into a modifier mask and, for any other key, emits clicked with the mask and code, then
 * clears the mask.
 */
#include "widgets/KeyboardWidget.h"

#include "base/ZDI18nUtil.h"

#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const char TabStyle[] =
    "QPushButton{width:90px; height:22px; font-family:'WenQuanYi Micro Hei';font-size:14px; border-radius:0px; "
    "border:1px solid #FFFFFF; background-color:#e8e8e8; color:#000000;}"
    "QPushButton:hover{border-color:rgba(12, 52, 132, 50);}"
    "QPushButton:checked{background-color:rgb(12, 52, 132); color:#ffffff;}";

const char KeyStyle[] =
    "QPushButton{font-family:'WenQuanYi Micro Hei';font-size:14px; border-radius:0px; border:1px solid #FFFFFF; "
    "background-color:#e8e8e8;}QPushButton:hover{border-color:#646464;}"
    "QPushButton:checked{background-color:rgb(12, 52, 132);}";

// One key: position code, label and object name without "Btn"; an empty code is a gap.
struct Key
{
    // Shown as the button's first text line and read back from there by eventFilter, so that line
    // must stay the code alone.
    QString code;
    QString label;
    QString name;
    // Stretch factor in the row layout; rows give larger values to wide keys, such as 7 for Space.
    int stretch = 0;
};
const Key Gap = {};

// Maps the codes that the tables below give to LShift, RShift, LAlt, RAlt, LCtrl and RCtrl to one
// mask bit each; every other code yields 0, which eventFilter treats as an ordinary key.
int modifierBit(const QString &code)
{
    static const QHash<QString, int> bits = {
        {QStringLiteral("2C"), 0x01}, {QStringLiteral("39"), 0x02}, {QStringLiteral("3C"), 0x04},
        {QStringLiteral("3E"), 0x08}, {QStringLiteral("3A"), 0x10}, {QStringLiteral("40"), 0x20},
    };
    return bits.value(code, 0);
}

QSize minimumKeySize(const QString &name, bool euro)
{
    static const QStringList wide = {QStringLiteral("BackSpace"), QStringLiteral("Tab"), QStringLiteral("CapsLock"),
                                     QStringLiteral("LCtrl"), QStringLiteral("Space")};
    static const QStringList wider = {QStringLiteral("LShift"), QStringLiteral("RShift"), QStringLiteral("PrintScreen"),
                                      QStringLiteral("ScrollLock"), QStringLiteral("Pause")};
    static const QStringList narrow = {QStringLiteral("RCtrl"), QStringLiteral("Plus"), QStringLiteral("Num0"),
                                       QStringLiteral("NumEnter")};
    // The Euro Enter stands upright because it spans two rows there; other names fall back to
    // 45x45.
    if (name == QLatin1String("Enter"))
        return euro ? QSize(35, 90) : QSize(90, 35);
    if (wide.contains(name))
        return QSize(90, 35);
    if (wider.contains(name))
        return QSize(120, 35);
    if (narrow.contains(name))
        return QSize(35, 35);
    return QSize(45, 45);
}

class PageBuilder
{
public:
    PageBuilder(QWidget *area, bool euro)
        : m_area(area)
        , m_euro(euro)
    {
    }

    QPushButton *key(const Key &k)
    {
        auto *button = new QPushButton(k.code + QLatin1Char('\n') + k.label, m_area);
        // The suffix keeps names distinct across pages: the Q key is "QBtn" on the USA page and
        // "QBtn_2" on the Euro page.
        button->setObjectName(k.name + QStringLiteral("Btn") + (m_euro ? QStringLiteral("_2") : QString()));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setMinimumSize(minimumKeySize(k.name, m_euro));
        return button;
    }

    QHBoxLayout *row(const QVector<Key> &keys)
    {
        auto *layout = new QHBoxLayout;
        for (const Key &k : keys) {
            // A Gap becomes a stretch, pushing its neighbours apart.
            if (!k.code.isEmpty())
                layout->addWidget(key(k), k.stretch);
            else
                layout->addStretch();
        }
        return layout;
    }

private:
    QWidget *m_area;
    bool m_euro;
};

// Letter keys: the letter is both label and name; codes run in the given order.
QVector<Key> letters(const QStringList &codes, const QString &chars)
{
    QVector<Key> keys;
    // Needs at least as many codes as chars; each call below pairs equal counts (10, 9 and 7).
    for (int i = 0; i < chars.size(); ++i)
        keys.append({codes.at(i), chars.at(i), chars.at(i)});
    return keys;
}

} // namespace

KeyboardWidget::KeyboardWidget(QWidget *parent)
    : QWidget(parent)
{
    // Showing the widget does not activate it, and every button below gets Qt::NoFocus, so neither
    // showing nor clicking takes the keyboard focus from another widget.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoChildEventsFromChildren);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KeyboardWidget"));
    resize(1194, 493);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *tabStrip = new QWidget(this);
    tabStrip->setObjectName(QStringLiteral("widgetTab"));
    tabStrip->setMinimumHeight(35);
    tabStrip->setMaximumHeight(35);
    tabStrip->setStyleSheet(QLatin1String(TabStyle));
    auto *tabs = new QHBoxLayout(tabStrip);
    tabs->setContentsMargins(0, 0, 0, 0);
    m_usaTab = new QPushButton(translateText(QStringLiteral("#IDS_Keyboard_USA")), tabStrip);
    m_usaTab->setObjectName(QStringLiteral("btnUSA"));
    m_euroTab = new QPushButton(translateText(QStringLiteral("#IDS_Keyboard_Euro")), tabStrip);
    m_euroTab->setObjectName(QStringLiteral("btnEuro"));
    for (QPushButton *tab : {m_usaTab, m_euroTab}) {
        tab->setCheckable(true);
        // Auto-exclusive among the strip's buttons, so checking one tab unchecks the other.
        tab->setAutoExclusive(true);
        tab->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
        tabs->addWidget(tab);
    }
    m_usaTab->setChecked(true);
    tabs->addStretch();
    column->addWidget(tabStrip);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("stackedWidget"));
    m_pages->setMinimumHeight(200);
    // Built without a parent; addWidget hands each page to the stack.
    QWidget *usa = buildPage(false);
    QWidget *euro = buildPage(true);
    m_pages->addWidget(usa);
    m_pages->addWidget(euro);
    m_pages->setCurrentWidget(usa);
    column->addWidget(m_pages);
    connect(m_usaTab, &QPushButton::clicked, this, [this, usa] { m_pages->setCurrentWidget(usa); });
    connect(m_euroTab, &QPushButton::clicked, this, [this, euro] { m_pages->setCurrentWidget(euro); });

    // Runs after both pages exist, and findChildren searches recursively, so every key on both
    // pages and the two tabs are reached; only keys get the filter.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAttribute(Qt::WA_NoChildEventsForParent);
        if (button != m_usaTab && button != m_euroTab)
            button->installEventFilter(this);
    }
}

KeyboardWidget::~KeyboardWidget() = default;

QWidget *KeyboardWidget::buildPage(bool euro)
{
    auto *page = new QWidget;
    page->setObjectName(euro ? QStringLiteral("pageEuro") : QStringLiteral("pageUSA"));
    page->setStyleSheet(QLatin1String(KeyStyle));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    auto *area = new QWidget(page);
    area->setObjectName(euro ? QStringLiteral("widgetEuro") : QStringLiteral("widgetUSA"));
    pageLayout->addWidget(area);
    auto *blocks = new QHBoxLayout(area);
    blocks->setContentsMargins(0, 0, 0, 0);
    // Only the USA page sets 6-pixel spacing between its blocks; the Euro page keeps the layout
    // default.
    if (!euro)
        blocks->setSpacing(6);
    PageBuilder b(area, euro);

    // The main block.
    const QVector<Key> functionRow = {
        {"6E", "Esc", "Esc"}, Gap, {"70", "F1", "F1"}, {"71", "F2", "F2"}, {"72", "F3", "F3"}, {"73", "F4", "F4"},
        Gap, {"74", "F5", "F5"}, {"75", "F6", "F6"}, {"76", "F7", "F7"}, {"77", "F8", "F8"},
        Gap, {"78", "F9", "F9"}, {"79", "F10", "F10"}, {"7A", "F11", "F11"}, {"7B", "F12", "F12"}};
    // Labels differ per layout while names stay the same, so only the "_2" suffix tells the pages'
    // buttons apart.
    const QVector<Key> digitRow = {
        {"01", euro ? QStringLiteral("|") : QStringLiteral("~"), "Tilde"}, {"02", "1", "N1"}, {"03", "2", "N2"}, {"04", "3", "N3"},
        {"05", "4", "N4"}, {"06", "5", "N5"}, {"07", "6", "N6"}, {"08", "7", "N7"}, {"09", "8", "N8"},
        {"0A", "9", "N9"}, {"0B", "0", "N0"}, {"0C", euro ? QStringLiteral("+") : QStringLiteral("-"), "Minus"}, {"0D", euro ? QStringLiteral("'") : QStringLiteral("="), "Equals"},
        {"0F", "BackSpace", "BackSpace"}};
    const QStringList qCodes = {"11", "12", "13", "14", "15", "16", "17", "18", "19", "1A"};
    // Tab and CapsLock take stretch 2 on the Euro page only.
    QVector<Key> qRow = {{"10", "Tab", "Tab", euro ? 2 : 0}};
    qRow += letters(qCodes, "QWERTYUIOP");
    qRow += {{"1B", euro ? QStringLiteral(u"\u00C5") : QStringLiteral("["), "LSquareBracket"}, {"1C", euro ? QStringLiteral("~") : QStringLiteral("]"), "RSquareBracket"}};
    if (!euro)
        qRow.append({"1D", "\\", "Backslash"});
    const QStringList aCodes = {"1F", "20", "21", "22", "23", "24", "25", "26", "27"};
    QVector<Key> aRow = {{"1E", "CapsLock", "CapsLock", euro ? 2 : 0}};
    aRow += letters(aCodes, "ASDFGHJKL");
    aRow += {{"28", euro ? QStringLiteral("-") : QStringLiteral(";"), "Semicolon"}, {"29", euro ? QStringLiteral(u"\u00C6") : QStringLiteral("'"), "Quote"}};
    // On the Euro page this row ends with the "*" key and its Enter is placed beside both rows
    // below; the USA page ends the row with Enter.
    aRow.append(euro ? Key{"2A", "*", "Backslash"} : Key{"2B", "Enter", "Enter"});
    const QStringList zCodes = {"2E", "2F", "30", "31", "32", "33", "34"};
    QVector<Key> zRow = {{"2C", "Shift", "LShift"}};
    zRow += letters(zCodes, "ZXCVBNM");
    zRow += {{"35", ",", "Comma"}, {"36", ".", "FullStop"}, {"37", "/", "Slash"}, {"39", "Shift", "RShift"}};
    // Option and Menu keys have empty labels, so their buttons show only the code line.
    const QVector<Key> bottomRow = {{"3A", "Ctrl", "LCtrl", 2}, {"3B", "", "LOption", 1}, {"3C", "Alt", "LAlt", 1},
                                    {"3D", "Space", "Space", 7}, {"3E", "Alt", "RAlt", 1}, {"3F", "", "ROption", 1},
                                    {"38", "", "Menu", 1},       {"40", "Ctrl", "RCtrl", 2}};
    auto *main = new QVBoxLayout;
    main->addLayout(b.row(functionRow), 1);
    main->addLayout(b.row(digitRow), 1);
    if (euro) {
        // Rows 3 and 4 share the tall Enter key at their right.
        auto *pair = new QHBoxLayout;
        auto *rows = new QVBoxLayout;
        rows->addLayout(b.row(qRow), 1);
        rows->addLayout(b.row(aRow), 1);
        pair->addLayout(rows);
        pair->addWidget(b.key({"2B", "Enter", "Enter"}));
        // Stretch 2 gives the pair the height of the two single rows it replaces.
        main->addLayout(pair, 2);
    } else {
        main->addLayout(b.row(qRow), 1);
        main->addLayout(b.row(aRow), 1);
    }
    main->addLayout(b.row(zRow), 1);
    main->addLayout(b.row(bottomRow), 1);

    // The right block: system keys, then editing and arrow keys beside the keypad.
    auto *right = new QVBoxLayout;
    // The trailing Gap pushes the three system keys to the left.
    right->addLayout(b.row({{"7C", "Print Screen", "PrintScreen"}, {"7D", "Scroll Lock", "ScrollLock"},
                            {"7E", "Pause/Break", "Pause"}, Gap}),
                     1);
    auto *lower = new QHBoxLayout;
    auto *editing = new QVBoxLayout;
    auto *editGrid = new QGridLayout;
    const Key editKeys[] = {{"4B", "Ins", "Insert"}, {"50", "Hm", "Home"}, {"55", "Up", "PageUp"},
                            {"4C", "Del", "Delete"}, {"51", "End", "End"}, {"56", "Dn", "PageDown"}};
    // i / 3 and i % 3 give two rows of three: Ins, Hm, Up over Del, End, Dn.
    for (int i = 0; i < 6; ++i)
        editGrid->addWidget(b.key(editKeys[i]), i / 3, i % 3);
    auto *arrowGrid = new QGridLayout;
    // Arrows form an inverted T: Up alone in row 0 above Left, Down, Right.
    arrowGrid->addWidget(b.key({"53", QStringLiteral(u"\u2191"), "Up"}), 0, 1);
    arrowGrid->addWidget(b.key({"4F", QStringLiteral(u"\u2190"), "Left"}), 1, 0);
    arrowGrid->addWidget(b.key({"54", QStringLiteral(u"\u2193"), "Down"}), 1, 1);
    arrowGrid->addWidget(b.key({"59", QStringLiteral(u"\u2192"), "Right"}), 1, 2);
    editing->addLayout(editGrid, 2);
    editing->addStretch(1);
    editing->addLayout(arrowGrid, 2);
    lower->addLayout(editing);

    auto *keypad = new QGridLayout;
    const Key padTop[] = {{"5A", "Num", "NumLock"}, {"5F", "/", "NumSlash"}, {"64", "*", "Asterisk"},
                          {"69", "-", "NumMinus"}};
    for (int i = 0; i < 4; ++i)
        keypad->addWidget(b.key(padTop[i]), 0, i);
    const Key padDigits[] = {{"5B", "7", "Num7"}, {"60", "8", "Num8"}, {"65", "9", "Num9"},
                             {"5C", "4", "Num4"}, {"61", "5", "Num5"}, {"66", "6", "Num6"},
                             {"5D", "1", "Num1"}, {"62", "2", "Num2"}, {"67", "3", "Num3"}};
    for (int i = 0; i < 9; ++i)
        keypad->addWidget(b.key(padDigits[i]), 1 + i / 3, i % 3);
    // Plus spans rows 1 and 2 and NumEnter rows 3 and 4 in column 3; Num0 spans columns 0 and 1 of
    // row 4.
    keypad->addWidget(b.key({"6A", "+", "Plus"}), 1, 3, 2, 1);
    keypad->addWidget(b.key({"63", "0", "Num0"}), 4, 0, 1, 2);
    keypad->addWidget(b.key({"68", ".", "NumPoint"}), 4, 2);
    keypad->addWidget(b.key({"6C", "Enter", "NumEnter"}), 3, 3, 2, 1);
    // Groups of three keys against one key stretch 3 : 1, so every keypad column is as wide.
    for (int c = 0; c < 4; ++c)
        keypad->setColumnStretch(c, 1);
    lower->addLayout(keypad);
    right->addLayout(lower, 5);

    // The Euro page divides the width 13 : 7 between the blocks; on the USA page both stretches
    // are 0.
    blocks->addLayout(main, euro ? 13 : 0);
    blocks->addLayout(right, euro ? 7 : 0);
    return page;
}

bool KeyboardWidget::eventFilter(QObject *watched, QEvent *event)
{
    auto *key = qobject_cast<QPushButton *>(watched);
    // Only left-button presses on key buttons count; everything else, tabs included, passes
    // through.
    if (event->type() != QEvent::MouseButtonPress || !key || key == m_usaTab || key == m_euroTab
        || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    const QString code = key->text().split(QLatin1Char('\n')).first();
    // Modifier presses only set their bit and emit nothing; pressing the same one twice keeps one
    // bit.
    if (const int bit = modifierBit(code)) {
        m_modifiers |= bit;
        return false;
    }
    // Mask as two uppercase hex digits, then the code. Example: LCtrl (0x10), then LAlt (0x04),
    // then Del ("4C") emits "144C"; Q alone emits "0011".
    const QString full = QStringLiteral("%1").arg(m_modifiers, 2, 16, QLatin1Char('0')).toUpper() + code;
    m_modifiers = 0;
    emit clicked(full, full);
    // Returning false lets the button handle the press as usual.
    return false;
}
