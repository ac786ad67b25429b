/*
 * Implements a combo box whose popup is a QListWidget: row 0 holds a search line edit and every
 * later row holds a QCheckBox. The combo box shares the list's model, so an activated combo index
 * is the same as a list row. Each check box keeps its id as its object name and its full text as
 * its tooltip. A check-state change runs stateChange, which rebuilds the read-only display line
 * from all checked rows and emits selectionChanged. Clicking the display opens and closes the
 * popup through the event filter.
 */
#include "widgets/MultiSelectComboBox.h"

#include <QCheckBox>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

namespace {
// Returns null for a row whose widget is not a check box, such as row 0 with the search edit, so
// callers that start at row 1 still test the result.
QCheckBox *checkBoxAt(QListWidget *list, int row)
{
    return qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
}
} // namespace

MultiSelectComboBox::MultiSelectComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setStyleSheet(QStringLiteral("QComboBox {padding: 1px 1px 1px 1px;}"));

    m_displayEdit = new QLineEdit(this);
    m_displayEdit->setReadOnly(true);
    m_displayEdit->installEventFilter(this);
    m_displayEdit->setStyleSheet(QStringLiteral("QLineEdit {border:0px solid #000000;}"));

    m_list = new QListWidget(this);
    m_list->setMinimumHeight(100);
    m_list->setMaximumHeight(250);
    m_list->setStyleSheet(QStringLiteral(
        "QListWidget::item:selected{background:none;}QListWidget::item:hover{background:#f0f0f0;color:#0c3484;}"
        "QListView::item {white-space: normal;}"));

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setPlaceholderText(QStringLiteral("Search......"));
    m_searchEdit->setClearButtonEnabled(true);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &MultiSelectComboBox::onSearch);
    auto *searchItem = new QListWidgetItem(m_list);
    m_list->setItemWidget(searchItem, m_searchEdit);

    // The combo shares the list's model, so activated(index) and list rows use the same numbering
    // and itemClicked can index the list directly.
    setModel(m_list->model());
    setView(m_list);
    setLineEdit(m_displayEdit);
    // A click on a row arrives as activated and toggles that row's box instead of making it the
    // current item.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &MultiSelectComboBox::itemClicked);

    // The popup window is made frameless and translucent; showPopup later shifts its frame 5
    // pixels down.
    QWidget *popupWindow = view()->window();
    popupWindow->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    popupWindow->setAttribute(Qt::WA_TranslucentBackground);
}

MultiSelectComboBox::~MultiSelectComboBox() = default;

void MultiSelectComboBox::addItem(const QString &name, const QString &text, const QVariant &data)
{
    // The box's object name is the id that selectedNames and selectionChanged report; the tooltip
    // keeps the full text for search, display and itemTexts.
    auto *item = new QListWidgetItem(m_list);
    auto *box = new QCheckBox(this);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("padding:3px;"));
    QString shown = text;
    // Example: with itemWidth 200 the label is elided to 170 pixels, while the tooltip keeps the
    // whole text.
    if (itemWidth > 0)
        shown = QFontMetrics(box->font()).elidedText(text, Qt::ElideRight, itemWidth - 30);
    box->setText(shown);
    box->setToolTip(text);
    if (data.isValid())
        box->setProperty("DATA", data);
    m_list->setItemWidget(item, box);
    connect(box, &QCheckBox::stateChanged, this, &MultiSelectComboBox::stateChange);
}

void MultiSelectComboBox::clearSelection()
{
    // Each uncheck below emits stateChanged, so stateChange runs once per box that was checked and
    // emits selectionChanged each time.
    m_displayEdit->clear();
    for (int row = 1; row < m_list->count(); ++row) {
        if (QCheckBox *box = checkBoxAt(m_list, row))
            box->setChecked(false);
    }
}

QStringList MultiSelectComboBox::selectedNames() const
{
    QStringList names;
    for (int row = 1; row < m_list->count(); ++row) {
        QCheckBox *box = checkBoxAt(m_list, row);
        if (box && box->isChecked())
            names << box->objectName();
    }
    return names;
}

QStringList MultiSelectComboBox::selectedTexts() const
{
    // Reads the display's tooltip, which stateChange sets to the full joined texts, not to the
    // elided display text.
    const QString joined = m_displayEdit->toolTip();
    if (joined.isEmpty())
        return QStringList();
    return joined.split(QLatin1Char(';'));
}

QMap<QString, QVariant> MultiSelectComboBox::itemTexts() const
{
    QMap<QString, QVariant> texts;
    // QMap::insert replaces an existing key, so for two rows with the same name the later row's
    // text wins.
    for (int row = 1; row < m_list->count(); ++row) {
        if (QCheckBox *box = checkBoxAt(m_list, row))
            texts.insert(box->objectName(), box->toolTip());
    }
    return texts;
}

void MultiSelectComboBox::setSelectedNames(const QStringList &names)
{
    // Only checks the named boxes; boxes that are not named keep their current state.
    for (int row = 1; row < m_list->count(); ++row) {
        QCheckBox *box = checkBoxAt(m_list, row);
        if (box && names.contains(box->objectName()))
            box->setChecked(true);
    }
}

void MultiSelectComboBox::setSearchHidden(bool hidden)
{
    m_list->setRowHidden(0, hidden);
}

void MultiSelectComboBox::setSingleSelection(bool single)
{
    m_singleSelection = single;
}

void MultiSelectComboBox::itemClicked(int _index)
{
    // Row 0 is the search row and has no check box to toggle.
    if (_index == 0)
        return;
    if (QCheckBox *box = checkBoxAt(m_list, _index))
        box->setChecked(!box->isChecked());
}

void MultiSelectComboBox::onSearch(const QString &_text)
{
    for (int row = 1; row < m_list->count(); ++row) {
        QCheckBox *box = checkBoxAt(m_list, row);
        // The match uses the full text, ignoring case; an empty search text matches every row, so
        // clearing the search shows all rows again.
        const bool matches = box && box->toolTip().contains(_text, Qt::CaseInsensitive);
        m_list->setRowHidden(row, !matches);
    }
}

void MultiSelectComboBox::stateChange(int)
{
    auto *sender = qobject_cast<QCheckBox *>(this->sender());
    // In single mode the other checked boxes are unchecked with their signals blocked, so this
    // slot does not run again for each of them; the sender's own state is left alone.
    if (m_singleSelection) {
        for (int row = 1; row < m_list->count(); ++row) {
            QCheckBox *box = checkBoxAt(m_list, row);
            if (box && box != sender && box->isChecked()) {
                const QSignalBlocker blocker(box);
                box->setChecked(false);
            }
        }
    }

    QStringList names;
    QStringList texts;
    // The lists are rebuilt in row order from every box, not only from the sender, so names and
    // texts always match the current checks.
    for (int row = 1; row < m_list->count(); ++row) {
        QCheckBox *box = checkBoxAt(m_list, row);
        if (box && box->isChecked()) {
            names << box->objectName();
            texts << box->toolTip();
        }
    }

    // Example: checked texts "A" and "B" give "A;B"; with itemWidth set, only the shown text is
    // elided, and the tooltip keeps "A;B" for selectedTexts.
    const QString joined = texts.join(QLatin1Char(';'));
    if (texts.isEmpty()) {
        m_displayEdit->clear();
    } else if (itemWidth > 0) {
        m_displayEdit->setText(QFontMetrics(m_displayEdit->font()).elidedText(joined, Qt::ElideRight, itemWidth - 30));
    } else {
        m_displayEdit->setText(joined);
    }
    m_displayEdit->setToolTip(joined);
    emit selectionChanged(names, texts);
}

bool MultiSelectComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only a mouse release on the display, while the combo is enabled, toggles the popup;
    // returning true keeps the event from reaching the line edit.
    if (watched == m_displayEdit && event->type() == QEvent::MouseButtonRelease && isEnabled()) {
        if (m_popupShown)
            hidePopup();
        else
            showPopup();
        m_popupShown = !m_popupShown;
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

// Swallows the wheel, so scrolling over the closed box never changes its current index.
void MultiSelectComboBox::wheelEvent(QWheelEvent *)
{
}

void MultiSelectComboBox::keyPressEvent(QKeyEvent *event)
{
    QComboBox::keyPressEvent(event);
}

void MultiSelectComboBox::showPopup()
{
    QComboBox::showPopup();
    // The first QFrame child is moved 5 pixels lower, which leaves a gap under the box.
    if (auto *container = findChild<QFrame *>()) {
        container->move(container->x(), container->y() + 5);
    }
    // Activating the popup's window lets the search edit take keyboard input.
    m_list->window()->activateWindow();
}

void MultiSelectComboBox::hidePopup()
{
    m_popupShown = false;
    const QPoint pos = mapFromGlobal(QCursor::pos());
    // The strip just under the box is the search row: clicks there keep the popup open.
    if (pos.x() >= 0 && pos.x() <= width() && pos.y() >= height() && pos.y() <= 2 * height())
        return;
    QComboBox::hidePopup();
}
