#pragma once
// A checkable push button painted as one entry of a navigation list: background, text with
// paddings, an optional icon at the left and a marker line on the left edge of the checked
// entry, each following the state (checked before hovered before normal). GUI thread only.

#include <QColor>
#include <QPixmap>
#include <QPushButton>

class NavButton : public QPushButton
{
    Q_OBJECT
public:
    explicit NavButton(QWidget *parent = nullptr);
    ~NavButton() override;

    void setBgRadius(int radius);
    void setPaddingLeft(int padding);
    void setShowIcon(bool show);
    void setIconSpace(int x);
    void setIconSize(const QSize &size);
    void setIconNormal(const QPixmap &pixmap);
    void setIconHover(const QPixmap &pixmap);
    void setIconCheck(const QPixmap &pixmap);
    void setShowLine(bool show);
    void setNormalBgColor(const QColor &color);
    void setHoverBgColor(const QColor &color);
    void setCheckBgColor(const QColor &color);
    void setNormalTextColor(const QColor &color);
    void setHoverTextColor(const QColor &color);
    void setCheckTextColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    template <typename T>
    void change(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        update();
    }

    int m_bgRadius = 0;
    int m_paddingLeft = 20;
    int m_paddingRight = 5, m_paddingTop = 5, m_paddingBottom = 5;
    Qt::Alignment m_textAlign = Qt::AlignLeft;
    bool m_showIcon = false;
    int m_iconSpace = 10;
    QSize m_iconSize{16, 16};
    QPixmap m_iconNormal, m_iconHover, m_iconCheck;
    bool m_showLine = true;
    int m_lineWidth = 5;
    QColor m_lineColor{0, 187, 158};
    QColor m_normalBgColor{230, 230, 230}, m_hoverBgColor{130, 130, 130}, m_checkBgColor{80, 80, 80};
    QColor m_normalTextColor{100, 100, 100}, m_hoverTextColor{255, 255, 255}, m_checkTextColor{255, 255, 255};
    bool m_hovered = false;
};
