/*
 * Paints a checkable push button as one entry of a navigation list. Each setter stores one look
 * value and schedules a repaint, and the enter and leave events keep the hover flag. paintEvent
 * then draws the background, the text, an optional icon and the left marker line. For every colour
 * and icon it chooses, the checked state wins over hover, and hover wins over normal.
 */
#include "widgets/NavButton.h"

#include <QPainter>

NavButton::NavButton(QWidget *parent)
    : QPushButton(parent)
{
    // Clicking toggles isChecked, which paintEvent reads both to pick the checked look and to
    // decide whether to draw the marker line.
    setCheckable(true);
}

NavButton::~NavButton() = default;

QSize NavButton::sizeHint() const
{
    // Preferred size is fixed whatever the text or icon; layouts may still stretch or shrink the
    // button.
    return QSize(100, 30);
}

// Every value setter goes through change, which returns early on an equal value, so assigning the
// current value causes no repaint.
void NavButton::setBgRadius(int radius) { change(m_bgRadius, radius); }
void NavButton::setPaddingLeft(int padding) { change(m_paddingLeft, padding); }
void NavButton::setShowIcon(bool show) { change(m_showIcon, show); }
void NavButton::setIconSpace(int x) { change(m_iconSpace, x); }
void NavButton::setIconSize(const QSize &size) { change(m_iconSize, size); }
void NavButton::setShowLine(bool show) { change(m_showLine, show); }
void NavButton::setNormalBgColor(const QColor &color) { change(m_normalBgColor, color); }
void NavButton::setHoverBgColor(const QColor &color) { change(m_hoverBgColor, color); }
void NavButton::setCheckBgColor(const QColor &color) { change(m_checkBgColor, color); }
void NavButton::setNormalTextColor(const QColor &color) { change(m_normalTextColor, color); }
void NavButton::setHoverTextColor(const QColor &color) { change(m_hoverTextColor, color); }
void NavButton::setCheckTextColor(const QColor &color) { change(m_checkTextColor, color); }

// Pixmaps are not compared: always stored and repainted.
void NavButton::setIconNormal(const QPixmap &pixmap)
{
    m_iconNormal = pixmap;
    update();
}

void NavButton::setIconHover(const QPixmap &pixmap)
{
    m_iconHover = pixmap;
    update();
}

void NavButton::setIconCheck(const QPixmap &pixmap)
{
    m_iconCheck = pixmap;
    update();
}

void NavButton::enterEvent(QEvent *)
{
    // Hover is kept in a member because paintEvent reads it, and update() is needed since the look
    // depends on it.
    m_hovered = true;
    update();
}

void NavButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void NavButton::paintEvent(QPaintEvent *)
{
    const bool checked = isChecked();
    // Picks one of three values of the same kind: checked first, then hovered, else normal, so a
    // hovered checked button keeps its checked look.
    auto pick = [&](const auto &checkedValue, const auto &hoverValue, const auto &normalValue) {
        return checked ? checkedValue : m_hovered ? hoverValue : normalValue;
    };
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(pick(m_checkBgColor, m_hoverBgColor, m_normalBgColor));
    // Both corner radii use m_bgRadius; with the default 0 this is a plain rectangle.
    painter.drawRoundedRect(rect(), m_bgRadius, m_bgRadius);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(pick(m_checkTextColor, m_hoverTextColor, m_normalTextColor));
    // The text area is the widget minus the four paddings, e.g. a 100x30 button with the defaults
    // 20, 5, 5, 5 gives a 75x20 rect at (20, 5).
    const QRect textRect(m_paddingLeft, m_paddingTop, width() - m_paddingLeft - m_paddingRight,
                         height() - m_paddingTop - m_paddingBottom);
    painter.drawText(textRect, m_textAlign | Qt::AlignVCenter, text());

    if (m_showIcon) {
        const QPixmap &icon = pick(m_iconCheck, m_iconHover, m_iconNormal);
        if (!icon.isNull()) {
            // Scaled on every paint to fit m_iconSize with its aspect ratio kept; the y offset
            // centres a box of m_iconSize height, e.g. (30 - 16) / 2 = 7.
            const QPixmap scaled = icon.scaled(m_iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawPixmap(m_iconSpace, (height() - m_iconSize.height()) / 2, scaled);
        }
    }

    // Only the checked entry gets the line, along x = 0 with width m_lineWidth; the pen is centred
    // on that line, so part of its width falls outside the widget.
    if (m_showLine && checked) {
        painter.setPen(QPen(m_lineColor, m_lineWidth));
        painter.drawLine(0, 0, 0, height());
    }
}
