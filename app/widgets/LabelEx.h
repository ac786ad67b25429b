#pragma once
// A one-line label that elides its text at the right end when it does not fit, and then shows
// the full text as tool tip. GUI thread only.

#include <QLabel>

class LabelEx : public QLabel
{
    Q_OBJECT
public:
    explicit LabelEx(QWidget *parent = nullptr);
    ~LabelEx() override;

    // Hides QLabel::setText; the same text again does nothing.
    void setText(const QString &text);
    bool isElided() const { return m_elided; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_fullText;
    QString m_elidedText;
    bool m_elided = false;
    bool m_measured = false;
    QRect m_measuredRect{0, 0, 0, 0};
    QString m_toolTipSet; // the tool tip this label set while eliding, null when none
};
