/*
 * Draws a horizontal step indicator and an icon button that lets mouse presses pass through.
 * StateSlider keeps a list of state names, optional per-state descriptions and the current index.
 * computeRows derives the text-row height, the line height and the dot gap from the widget size,
 * and the paint and mouse handlers call it before they read those fields. A click or setIndex
 * moves the current index and emits selectchanged with the state's name and its description, or
 * the default description when there is none. setStates must come before setDescriptions, because
 * it clears the descriptions and setDescriptions checks their count.
 */
#include "widgets/StateSlider.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

StateButton::StateButton(QWidget *parent)
    : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setStyleSheet(QStringLiteral("QToolButton{border:none; background-color:transparent; font-size:12px;}"));
}

void StateButton::setStateIcons(const QString &icon0, const QString &icon1, const QString &icon2,
                                const QString &icon3)
{
    // Clearing first means that a state left empty in a later call falls back to state 0 instead
    // of keeping an older icon.
    m_icons.clear();
    // State 0 is inserted even when its path is empty, so it always exists as the fallback that
    // setState reads.
    m_icons.insert(0, icon0);
    const QString others[] = {icon1, icon2, icon3};
    for (int i = 0; i < 3; ++i) {
        if (!others[i].isEmpty())
            m_icons.insert(i + 1, others[i]);
    }
    setState(0);
}

void StateButton::setState(int state)
{
    // An unknown state, such as 5 or -1, shows state 0's icon, and an empty path clears the icon.
    const QString path = m_icons.value(m_icons.contains(state) ? state : 0);
    setIcon(path.isEmpty() ? QIcon() : QIcon(path));
}

bool StateButton::event(QEvent *event)
{
    // The button only shows a state: presses belong to the widget under it.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // Returning true keeps QToolButton from seeing the press, so it never looks pushed; the
        // ignored flag lets Qt pass the press on to the parent.
        event->ignore();
        return true;
    }
    return QToolButton::event(event);
}

StateSlider::StateSlider(QWidget *parent)
    : QWidget(parent)
{
    // Tracking delivers move events without a pressed button, which mouseMoveEvent needs to switch
    // the cursor over a dot.
    setAttribute(Qt::WA_MouseTracking);
}

QSize StateSlider::sizeHint() const
{
    // Keeps the current width and asks only for 60 px of height.
    return QSize(width(), 60);
}

QSize StateSlider::minimumSizeHint() const
{
    return QSize(60, 40);
}

void StateSlider::setStates(const QStringList &states)
{
    if (states == m_states)
        return;
    m_states = states;
    m_descriptions.clear();
    m_defaultDescription.clear();
    // Index 0 is selected without a signal, even when the new list is empty; currentState then
    // returns an empty string.
    m_current = 0;
    update();
}

void StateSlider::setDescriptions(const QStringList &descriptions)
{
    // A list whose length differs from the states is dropped, which keeps at(i) in paintEvent
    // within range.
    if (descriptions == m_descriptions || descriptions.size() != m_states.size())
        return;
    m_descriptions = descriptions;
    update();
}

void StateSlider::setDefaultDescription(const QString &description)
{
    if (description == m_defaultDescription)
        return;
    m_defaultDescription = description;
    update();
}

QString StateSlider::currentState() const
{
    // value() yields an empty string for an index outside the list, such as -1 before any states
    // are set.
    return m_states.value(m_current);
}

void StateSlider::setIndex(int index, bool withoutSignal)
{
    // Setting the current index again emits nothing.
    if (index < 0 || index >= m_states.size() || index == m_current)
        return;
    m_current = index;
    update();
    if (!withoutSignal)
        emit selectchanged(index, m_states.at(index),
                           index < m_descriptions.size() ? m_descriptions.at(index) : m_defaultDescription);
}

void StateSlider::setState(QString state, bool withoutSignal)
{
    const int index = m_states.indexOf(state);
    if (index >= 0)
        setIndex(index, withoutSignal);
}

void StateSlider::computeRows()
{
    const int h = height();
    // The dots fill the width exactly: a width of 300, 4 states and radius 16 give a gap of (300 -
    // 128) / 3 = 57, a step of 89 and centres at 16, 105, 194 and 283.
    const int n = m_states.size();
    // Descriptions take a third row. At height 60 the names use y 0 to 20, the line sits at 30 and
    // the descriptions use 40 to 60. Without descriptions the names use 0 to 30 and the line sits
    // at 45.
    if (!m_descriptions.isEmpty()) {
        m_textHeight = h / 3;
        m_lineY = h / 2;
    } else {
        m_textHeight = h / 2;
        m_lineY = 3 * h / 4;
    }
    // A single state has no gap to divide: its dot stands at x = r like the first of a row.
    m_gap = n > 1 ? (width() - 2 * m_radius * n) / (n - 1) : 0;
}

int StateSlider::stateAt(const QPoint &pos) const
{
    for (int i = 0; i < m_states.size(); ++i) {
        // Each hit box is the dot's bounding square, 2r wide from x = i * step; points between
        // dots return -1.
        const QRect hit(i == 0 ? 0 : i * step(), m_lineY - m_radius, 2 * m_radius, 2 * m_radius);
        if (hit.contains(pos))
            return i;
    }
    return -1;
}

void StateSlider::mousePressEvent(QMouseEvent *event)
{
    // In mode 2 the mouse is ignored.
    if (m_markMode == 2)
        return;
    // The size may have changed since the last paint, so the rows are recomputed before the hit
    // test.
    computeRows();
    const int index = stateAt(event->pos());
    // setIndex emits selectchanged, but a click on the current dot emits nothing.
    if (index >= 0)
        setIndex(index, false);
}

void StateSlider::mouseReleaseEvent(QMouseEvent *)
{
}

void StateSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_markMode == 2)
        return;
    computeRows();
    setCursor(stateAt(event->pos()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Box of a name or description of text width w: centred on its dot when it fits the dot, else
// flush with the widget's edge for the first and last state.
QRect StateSlider::labelBox(int index, int textWidth, int boxWidth, int y, int *align) const
{
    const int x = centreX(index);
    // Only text wider than the dot at either end is pinned to the edge; a middle label stays
    // centred on its dot. With a single state, the first branch wins.
    if (textWidth > 2 * m_radius) {
        if (index == 0) {
            *align = Qt::AlignLeft | Qt::AlignVCenter;
            return QRect(0, y, boxWidth, m_textHeight);
        }
        if (index == m_states.size() - 1) {
            *align = Qt::AlignRight | Qt::AlignVCenter;
            return QRect(width() - boxWidth, y, boxWidth, m_textHeight);
        }
    }
    *align = Qt::AlignCenter;
    return QRect(x - boxWidth / 2, y, boxWidth, m_textHeight);
}

void StateSlider::paintEvent(QPaintEvent *)
{
    const int n = m_states.size();
    if (n == 0)
        return;
    computeRows();
    const int r = m_radius;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(r - 2);
    painter.setFont(font);

    painter.setPen(Qt::NoPen);
    // Filling the whole rect with the window colour covers what was painted before.
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRect(rect());

    painter.setBrush(m_trackColor);
    // Track layer: each dot at full radius, joined to the previous dot by a 4 px bar that spans
    // the gap, from that dot's right edge at i * step - gap to this dot's left edge.
    for (int i = 0; i < n; ++i) {
        painter.drawEllipse(QPoint(centreX(i), m_lineY), r, r);
        if (i > 0)
            painter.drawRect(i * step() - m_gap, m_lineY - 2, m_gap, 4);
    }
    painter.setBrush(m_progressColor);
    // Every dot gets the inner disc of radius r - 4, reached or not; only the bar and the ticks
    // show progress.
    for (int i = 0; i < n; ++i)
        painter.drawEllipse(QPoint(centreX(i), m_lineY), r - 4, r - 4);
    if (m_current >= 0) {
        // The bar runs from the first centre to the current one. With step 89 and index 2 it is
        // 178 px long; mode 2 adds half a step, 44 px, unless the last state is current.
        int length = m_current * step();
        if (m_markMode == 2 && m_current != n - 1)
            length += step() / 2;
        painter.drawRect(r, m_lineY - 2, length, 4);
    }
    if (m_markMode != 0) {
        painter.setPen(QPen(Qt::white, 2));
        // In modes 1 and 2, tick marks go on every state up to and including the current one.
        for (int i = 0; i <= m_current && i < n; ++i) {
            const int x = centreX(i);
            painter.drawLine(x - r / 3, m_lineY, x, m_lineY + r / 3);
            painter.drawLine(x, m_lineY + r / 3, x + r / 2, m_lineY - r / 3);
        }
    }

    const QFont plain = painter.font();
    QFont bold = plain;
    bold.setWeight(75);
    for (int i = 0; i < n; ++i) {
        const bool current = i == m_current;
        painter.setFont(current ? bold : plain);
        painter.setPen(current ? m_currentNameColor : m_nameColor);
        const int w = painter.fontMetrics().horizontalAdvance(m_states.at(i));
        int boxWidth = int(1.5 * w);
        // The current name gets a wider box. With r 16, a 20 px name gets 48 px instead of 30, and
        // a name wider than the dot keeps 1.5 times its width.
        if (current)
            boxWidth = w <= 2 * r ? 3 * r : int(1.5 * qMax(2 * r, w));
        int align = 0;
        // Names start one and a half text rows above the line, so their row ends half a row short
        // of it.
        const QRect box = labelBox(i, w, boxWidth, m_lineY - 3 * m_textHeight / 2, &align);
        painter.drawText(box, align, m_states.at(i));
    }
    if (!m_descriptions.isEmpty()) {
        painter.setFont(plain);
        painter.setPen(m_descriptionColor);
        for (int i = 0; i < n; ++i) {
            const int w = painter.fontMetrics().horizontalAdvance(m_descriptions.at(i));
            int align = 0;
            // Descriptions start half a row below the line and use the plain font.
            const QRect box = labelBox(i, w, int(1.5 * w), m_lineY + m_textHeight / 2, &align);
            painter.drawText(box, align, m_descriptions.at(i));
        }
    }
}
