/*
 * Draws the text itself instead of through QLabel: setText only stores the text and drops the
 * cached measurement, and each paint measures again when the text or the widget's rectangle
 * changed since the last measurement, caching the elided form and setting or clearing its own tool
 * tip.
 */
#include "widgets/LabelEx.h"

#include <QPainter>

LabelEx::LabelEx(QWidget *parent)
    : QLabel(parent)
{
}

LabelEx::~LabelEx() = default;

void LabelEx::setText(const QString &text)
{
    if (text == m_fullText)
        return;
    QLabel::setText(text); // size hints follow the text
    m_fullText = text;
    m_elided = false;
    m_measured = false;
    update();
}

void LabelEx::paintEvent(QPaintEvent *)
{
    // A resize changes the room for the text, so the cached measurement is stale.
    if (rect() != m_measuredRect) {
        m_measured = false;
        m_measuredRect = rect();
    }
    if (!m_measured) {
        m_measured = true;
        const QFontMetrics metrics(font());
        // Four pixels stay free: a 100-pixel label elides any text wider than 96.
        const int available = width() - 4;
        if (metrics.horizontalAdvance(m_fullText) > available) {
            m_elidedText = metrics.elidedText(m_fullText, Qt::ElideRight, available);
            m_elided = true;
            setToolTip(m_fullText);
            m_toolTipSet = m_fullText;
        } else {
            m_elided = false;
            // A tool tip left from an earlier, longer text would show a stale text; one the
            // owner set stays.
            if (!m_toolTipSet.isNull() && toolTip() == m_toolTipSet)
                setToolTip(QString());
            m_toolTipSet = QString();
        }
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_elided ? m_elidedText : m_fullText);
}
