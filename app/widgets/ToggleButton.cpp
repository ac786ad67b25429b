/*
 * Draws an on/off switch and a tab bar sized for bold text. ToggleButton keeps a checked flag and
 * a knob offset in pixels, and endOffset gives the offset for the current state and geometry.
 * setChecked and resizeEvent jump straight to that offset. A click flips the flag, emits both
 * signals and lets a 2 ms timer move the offset toward it through updateValue. paintEvent draws
 * the track, knob and text from the style, offset and state, and the disabled colours take
 * precedence. TabWidgetEx installs TabBarEx so that every tab measures its text in bold.
 */
#include "widgets/ToggleButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

ToggleButton::ToggleButton(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    // The step is the whole width, so a click's animation covers the full distance on its first
    // tick and is clamped there.
    m_step = width();
    m_timer->setInterval(2);
    connect(m_timer, &QTimer::timeout, this, &ToggleButton::updateValue);
    // The program's CJK UI font, named directly.
    setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    setCursor(Qt::PointingHandCursor);
}

ToggleButton::~ToggleButton() = default;

QSize ToggleButton::sizeHint() const
{
    return QSize(80, 28);
}

QSize ToggleButton::minimumSizeHint() const
{
    return QSize(30, 10);
}

void ToggleButton::applyDefaultStyle(ToggleButton *button)
{
    // A null button is ignored.
    if (!button)
        return;
    button->setRectRadius(16);
    button->setSpace(4);
    button->setButtonStyle(PillKnob);
    button->setBgColor(QColor(204, 204, 204), QColor(12, 52, 132));
    button->setSliderColor(Qt::white, Qt::white);
    button->setTextColor(QColor(31, 31, 31), QColor(255, 255, 255));
}

int ToggleButton::endOffset() const
{
    const int w = width(), h = height();
    // Unchecked is offset 0, the left end.
    if (!m_checked)
        return 0;
    switch (m_buttonStyle) {
    // The knob is half the width, so at width 80 it starts at 40.
    case RectKnob: return w - w / 2;
    // The knob is h - 2 * space wide. At 80 x 28 with space 4 the offset is 52, which puts the
    // knob from 56 to 76, one space short of the right edge.
    case PillKnob: return w - h;
    case InsetPillKnob: return m_space + w - h;
    // Images have no knob, so the offset is left unchanged.
    case ImageOnly: break;
    }
    return m_offset;
}

void ToggleButton::setClickable(bool enable)
{
    if (enable == m_clickable)
        return;
    m_clickable = enable;
    update();
}

void ToggleButton::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    m_timer->stop();
    // Jumps straight to the end position; a running click animation is stopped first so it cannot
    // move the knob further.
    m_offset = endOffset();
    update();
}

void ToggleButton::setChecked(QString userData)
{
    // Any text other than the on value, including the off value or an unknown one, unchecks the
    // button.
    setChecked(userData == m_userDataOn);
}

void ToggleButton::setButtonStyle(ButtonStyle buttonStyle)
{
    m_buttonStyle = buttonStyle;
    update();
}

void ToggleButton::setSpace(int space)
{
    m_space = space;
    update();
}

void ToggleButton::setRectRadius(int rectRadius)
{
    m_rectRadius = rectRadius;
    update();
}

void ToggleButton::setBgColor(QColor bgColorOff, QColor bgColorOn)
{
    storePair(m_bgColorOff, m_bgColorOn, bgColorOff, bgColorOn);
}

void ToggleButton::setSliderColor(QColor sliderColorOff, QColor sliderColorOn)
{
    storePair(m_sliderColorOff, m_sliderColorOn, sliderColorOff, sliderColorOn);
}

void ToggleButton::setTextColor(QColor textColorOff, QColor textColorOn)
{
    storePair(m_textColorOff, m_textColorOn, textColorOff, textColorOn);
}

void ToggleButton::setDisabledColor(QColor bgColorDisabled, QColor sliderColorDisabled, QColor textColorDisabled)
{
    m_bgColorDisabled = bgColorDisabled;
    m_sliderColorDisabled = sliderColorDisabled;
    m_textColorDisabled = textColorDisabled;
    update();
}

void ToggleButton::setText(QString textOff, QString textOn)
{
    storePair(m_textOff, m_textOn, textOff, textOn);
}

void ToggleButton::setUserData(QString userDataOff, QString userDataOn)
{
    storePair(m_userDataOff, m_userDataOn, userDataOff, userDataOn);
}

void ToggleButton::setImage(QString imageOff, QString imageOn)
{
    storePair(m_imageOff, m_imageOn, imageOff, imageOn);
}

void ToggleButton::mousePressEvent(QMouseEvent *)
{
    if (!m_clickable)
        return;
    setFocus(Qt::OtherFocusReason);
    // The state flips and both signals go out before the animation starts.
    m_checked = !m_checked;
    emit checkedChanged(m_checked);
    emit checkedClick(m_checked);
    m_step = width();
    // For ImageOnly the target stays where it was, since there is no knob to move.
    if (m_buttonStyle != ImageOnly)
        m_targetOffset = endOffset();
    m_timer->start();
}

void ToggleButton::updateValue()
{
    // Moves one step toward the target only while the offset is short of it.
    if (m_checked ? m_offset < m_targetOffset : m_offset > m_targetOffset)
        m_offset += m_checked ? m_step : -m_step;
    // Reaching or passing the target clamps the offset and stops the timer.
    if (m_checked ? m_offset >= m_targetOffset : m_offset <= m_targetOffset) {
        m_offset = m_targetOffset;
        m_timer->stop();
    }
    update();
}

void ToggleButton::resizeEvent(QResizeEvent *)
{
    // The end offsets depend on width and height, so the knob is placed again after every resize.
    m_step = width();
    if (m_buttonStyle != ImageOnly)
        m_offset = endOffset();
    update();
}

void ToggleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width(), h = height();
    if (m_buttonStyle == ImageOnly) {
        // A missing or unreadable image draws nothing.
        QPixmap pixmap(m_checked ? m_imageOn : m_imageOff);
        if (pixmap.isNull())
            return;
        pixmap = pixmap.scaled(pixmap.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(rect().center() - QPoint(pixmap.width() / 2, pixmap.height() / 2), pixmap);
        return;
    }
    const bool enabled = isEnabled();
    auto pick = [&](const QColor &off, const QColor &on, const QColor &disabled) {
        // The disabled colour wins over both states.
        return !enabled ? disabled : m_checked ? on : off;
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(pick(m_bgColorOff, m_bgColorOn, m_bgColorDisabled));
    switch (m_buttonStyle) {
    case RectKnob:
        painter.drawRoundedRect(rect(), m_rectRadius, m_rectRadius);
        break;
    case PillKnob: {
        QPainterPath track;
        // The pill track is two half circles of diameter h joined by straight edges; the left arc
        // turns 180 degrees from the top down to the bottom.
        track.moveTo(h / 2, 0);
        track.arcTo(QRectF(0, 0, h, h), 90, 180);
        track.lineTo(w - h / 2, h);
        track.arcTo(QRectF(w - h, 0, h, h), 270, 180);
        track.closeSubpath();
        painter.drawPath(track);
        break;
    }
    // Here default means InsetPillKnob, since ImageOnly returned above; the track is inset by the
    // space on every side.
    default:
        painter.drawRoundedRect(QRect(m_space, m_space, w - 2 * m_space, h - 2 * m_space), m_rectRadius,
                                m_rectRadius);
        break;
    }
    painter.setBrush(pick(m_sliderColorOff, m_sliderColorOn, m_sliderColorDisabled));
    switch (m_buttonStyle) {
    case RectKnob:
        painter.drawRoundedRect(QRect(m_space + m_offset, m_space, w / 2 - 2 * m_space, h - 2 * m_space),
                                m_rectRadius, m_rectRadius);
        break;
    case PillKnob:
        painter.drawEllipse(QRect(m_space + m_offset, m_space, h - 2 * m_space, h - 2 * m_space));
        break;
    default:
        // This knob is h - space across and starts at y = space / 2, so it stands half a space
        // beyond the inset track at top and bottom.
        painter.drawEllipse(QRect(m_offset, m_space / 2, h - m_space, h - m_space));
        break;
    }
    painter.setPen(pick(m_textColorOff, m_textColorOn, m_textColorDisabled));
    // The on text fills the left area up to w - h and the off text the right area from h, so each
    // stays clear of the knob at the opposite end; both leave out the bottom space / 2.
    if (m_checked)
        painter.drawText(QRect(0, 0, w - h, h - m_space / 2), Qt::AlignCenter, m_textOn);
    else
        painter.drawText(QRect(h, 0, w - h, h - m_space / 2), Qt::AlignCenter, m_textOff);
}

TabBarEx::TabBarEx(QWidget *parent)
    : QTabBar(parent)
{
}

QSize TabBarEx::tabSizeHint(int index) const
{
    // Qt's own hint is widened when needed so that the bold text plus 10 px fits, and it is never
    // narrowed.
    QSize hint = QTabBar::tabSizeHint(index);
    QFont bold = font();
    bold.setWeight(75);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(tabText(index));
    if (hint.width() < textWidth + 10)
        hint.setWidth(textWidth + 10);
    return hint;
}

TabWidgetEx::TabWidgetEx(QWidget *parent)
    : QTabWidget(parent)
{
    // The custom bar is installed in the constructor, before any tab is added.
    setTabBar(new TabBarEx(this));
}
