/*
 * Implements an input field whose value is picked from a popup menu. VxKitInputEdit pairs a locked
 * line edit with a VxKitInputButton, whose VxKitInputMenu holds one checkable action per leaf
 * choice and a named sub-menu per choice with children, with all leaves in one exclusive group. A
 * triggered action goes through the group to the button, which builds dotted id and text paths and
 * emits menuTriggered. The edit then stores the id and type as properties on its line edit, either
 * shows the text or unlocks typing for a FIXED choice, and emits selectChanged. Callers clear the
 * edit, set the binding kinds, add choices, then add the kinds' own entries.
 */
#include "visioneditor/nodes/VxKitInputWidget.h"

#include "base/ZDI18nUtil.h"
#include "widgets/ZDIconHelper.h"

#include <QActionGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QWidgetAction>

namespace {

// Dynamic properties on the line edit holding the picked entry's id and type; value() and setValue
// read and write the id.
const char kEditId[] = "EditId";
const char kEditType[] = "EditType";
// Property on each leaf action carrying its choice's type, which actionTriggered reports.
const char kTypeProperty[] = "TYPE";
constexpr int kEllipsisGlyph = 0xF141;

} // namespace

// --- VxKitInputMenu ------------------------------------------------------------------------------

VxKitInputMenu::VxKitInputMenu(QWidget *parent) : QMenu(parent), m_group(new QActionGroup(this))
{
    // Exclusive, so checking one entry unchecks the previous one across every sub-menu, because
    // each leaf action joins this group.
    m_group->setExclusive(true);
}

bool VxKitInputMenu::addChoice(QWidget *parent, const VxKitInputChoice *choice)
{
    // A null parent or choice is the only failure; a leaf always succeeds.
    if (!parent || !choice)
        return false;
    if (choice->children.isEmpty()) {
        auto *action = new QAction(choice->text, parent);
        action->setObjectName(choice->id);
        action->setProperty(kTypeProperty, choice->type);
        action->setCheckable(true);
        parent->addAction(action);
        m_group->addAction(action);
        return true;
    }
    // A choice with children becomes a sub-menu named by its id. If a child fails, the whole
    // sub-menu is deleted along with the actions already made in it, and the parent fails too.
    auto *sub = new QMenu(choice->text, parent);
    sub->setObjectName(choice->id);
    for (const VxKitInputChoice *child : choice->children) {
        if (!addChoice(sub, child)) {
            delete sub;
            return false;
        }
    }
    parent->addAction(sub->menuAction());
    return true;
}

void VxKitInputMenu::showEvent(QShowEvent *event)
{
    QMenu::showEvent(event);
    // Lets listeners track whether the popup is currently open.
    emit windowStateChanged(true);
}

void VxKitInputMenu::hideEvent(QHideEvent *event)
{
    QMenu::hideEvent(event);
    emit windowStateChanged(false);
}

// --- VxKitInputButton ----------------------------------------------------------------------------

VxKitInputButton::VxKitInputButton(QWidget *parent) : QToolButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    m_menu = new VxKitInputMenu(this);
    connect(m_menu->group(), &QActionGroup::triggered, this, &VxKitInputButton::actionTriggered);
    // Until the menu is cleared, it starts with an empty widget entry ahead of the choices.
    m_emptyItem = new QWidget(m_menu);
    auto *holder = new QWidgetAction(m_menu);
    holder->setDefaultWidget(m_emptyItem);
    m_menu->addAction(holder);
    connect(this, &QToolButton::clicked, this, &VxKitInputButton::popupMenu);
}

void VxKitInputButton::popupMenu()
{
    if (m_menu->actions().isEmpty())
        return;
    // Opens at the button's top-right corner; exec blocks until the menu closes.
    m_menu->exec(mapToGlobal(QPoint(width(), 0)));
}

void VxKitInputButton::actionTriggered(QAction *action)
{
    if (!action)
        return;
    QString id = action->objectName();
    QString text = action->text();
    // Entries of a sub-menu carry the dotted path of the sub-menus they sit in.
    QObject *p = action->parent();
    // Walks up the sub-menus and stops at the first one without an object name. For example, leaf
    // id "x" inside a sub-menu named "cam" yields id "cam.x", and the texts are joined the same
    // way with titles.
    for (auto *menu = qobject_cast<QMenu *>(p); menu && !menu->objectName().isEmpty();
         menu = qobject_cast<QMenu *>(menu->parent())) {
        id = menu->objectName() + QLatin1Char('.') + id;
        text = menu->title() + QLatin1Char('.') + text;
    }
    const QString type = action->property(kTypeProperty).toString();
    qInfo() << "VxKitInputButton::actionTriggered" << id << text << type;
    emit menuTriggered(id, text, type);
}

// --- VxKitInputEdit ------------------------------------------------------------------------------

VxKitInputEdit::VxKitInputEdit(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(".VxKitInputEdit{border:1px solid #d9d9d9; border-radius:3px;}"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_line = new QLineEdit(this);
    m_line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_line->setStyleSheet(QStringLiteral("border:none;"));
    // Locked until a FIXED choice is made; other choices fill it from the menu.
    m_line->setEnabled(false);
    connect(m_line, &QLineEdit::textChanged, this, &VxKitInputEdit::textChanged);
    connect(m_line, &QLineEdit::editingFinished, this, &VxKitInputEdit::editingFinished);
    layout->addWidget(m_line);

    m_button = new VxKitInputButton(this);
    m_button->setFixedSize(28, 28);
    m_button->setStyleSheet(QStringLiteral("border:none;"));
    // Enabled by setChoices or addTypeChoices once there is something to pick.
    m_button->setEnabled(false);
    ZDIconHelper::setIcon(m_button, kEllipsisGlyph, 12);
    connect(m_button, &VxKitInputButton::menuTriggered, this, &VxKitInputEdit::onMenuTriggered);
    layout->addWidget(m_button);
}

void VxKitInputEdit::onMenuTriggered(const QString &id, const QString &text, const QString &type)
{
    m_line->setProperty(kEditId, id);
    m_line->setProperty(kEditType, type);
    if (type == QLatin1String("FIXED")) {
        m_line->clear();
        m_line->setToolTip(QString());
        m_line->setEnabled(true);
        m_line->setFocus(Qt::OtherFocusReason);
    } else {
        m_line->setText(text);
        m_line->setToolTip(text);
        m_line->setEnabled(false);
    }
    // editingFinished follows, so listeners treat a menu pick like finished typing. For FIXED the
    // line has been emptied to take the user's constant.
    emit selectChanged(id, text, type);
    emit editingFinished();
}

bool VxKitInputEdit::setTypeEnum(const QString &typeEnum)
{
    // Hides the button only for exactly "NULL" or "FIXED". Combined kinds such as "DEPENDENCY
    // FIXED" keep it visible.
    m_button->setVisible(typeEnum != QLatin1String("NULL") && typeEnum != QLatin1String("FIXED"));
    return true;
}

bool VxKitInputEdit::setChoices(const QList<VxKitInputChoice *> &choices)
{
    VxKitInputMenu *menu = m_button->inputMenu();
    for (const VxKitInputChoice *choice : choices)
        menu->addChoice(menu, choice);
    if (!m_button->isEnabled())
        m_button->setEnabled(true);
    return true;
}

void VxKitInputEdit::addTypeChoices(const QString &typeEnum)
{
    VxKitInputMenu *menu = m_button->inputMenu();
    bool added = false;
    // Matching uses contains(), so "DEPENDENCY FIXED" adds the custom entry. That entry's empty id
    // is what marks a value as a typed constant.
    if (typeEnum.contains(QLatin1String("NULL"))) {
        const VxKitInputChoice none(QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"));
        added |= menu->addChoice(menu, &none);
    }
    if (typeEnum.contains(QLatin1String("FIXED"))) {
        const VxKitInputChoice custom(QString(), translateText(QStringLiteral("#IDS_Custom")), QStringLiteral("FIXED"));
        added |= menu->addChoice(menu, &custom);
    }
    if (added)
        m_button->setEnabled(true);
}

bool VxKitInputEdit::value(QString &id, QString &text) const
{
    const QVariant editId = m_line->property(kEditId);
    // id is left untouched when the property was never set, so callers must clear it first.
    if (editId.isValid())
        id = editId.toString();
    text = m_line->text();
    return true;
}

bool VxKitInputEdit::setValue(const QString &id, const QString &text)
{
    m_line->setProperty(kEditId, id);
    m_line->setText(text);
    // An empty id keeps the given text as a constant.
    if (id.isEmpty())
        return true;
    // Searches every action in the menu tree for the id. On a match, the entry's text replaces the
    // given text and the entry is checked; an unknown id empties both and returns false.
    for (QAction *action : m_button->inputMenu()->findChildren<QAction *>()) {
        if (action->objectName() == id) {
            m_line->setText(action->text());
            action->setChecked(true);
            return true;
        }
    }
    m_line->setProperty(kEditId, QString());
    m_line->setText(QString());
    return false;
}

void VxKitInputEdit::clear()
{
    m_line->clear();
    m_line->setToolTip(QString());
    m_line->setProperty(kEditType, QString());
    m_line->setProperty(kEditId, QString());
    m_line->setEnabled(false);
    m_button->setEnabled(false);
    // Drops every menu entry, the constructor's empty widget entry included.
    m_button->inputMenu()->clear();
}
