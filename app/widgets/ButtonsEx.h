#pragma once
// Buttons that swap among four icon images (normal, hover, checked, disabled) by themselves
// and never react to the Space key, and a tool button with a separately clickable arrow.

#include <QImage>
#include <QPushButton>
#include <QToolButton>

class PushButtonEx : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButtonEx(QWidget *parent = nullptr);
    ~PushButtonEx() override;

    // Sets the disabled or checked icon when one applies; false when neither does.
    bool applyStateIcon();
    // Shows the icon for the current state; callers use it after changing enabled or checked.
    void refreshIcon();

    QString normalIcon;
    QString hoverIcon;
    QString checkedIcon;
    QString disabledIcon;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

class ToolButtonEx : public QToolButton
{
    Q_OBJECT
public:
    explicit ToolButtonEx(QWidget *parent = nullptr);
    ~ToolButtonEx() override;

    bool applyStateIcon();
    void refreshIcon();

    QString normalIcon;
    QString hoverIcon;
    QString checkedIcon;
    QString disabledIcon;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

class ToolButtonIconAndArrow : public QToolButton
{
    Q_OBJECT
public:
    explicit ToolButtonIconAndArrow(QWidget *parent = nullptr);
    ~ToolButtonIconAndArrow() override;

    void setIconImages(const QString &normal, const QString &hover, const QString &checked,
                       const QString &disabled);
    void setArrowImages(const QString &normal, const QString &active);
    void setArrowVisible(bool visible);

    // The strip under the arrow in which clicks count as arrow clicks; empty before the first
    // paint with a visible arrow.
    QRect arrowHitRect() const { return m_arrowHitRect; }
    int iconHeight() const { return m_iconHeight; }

signals:
    void triggeredArrow();
    void clickedButton(bool checked = false);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onClicked();

    QImage m_normalIcon, m_hoverIcon, m_checkedIcon, m_disabledIcon;
    QImage *m_currentIcon = nullptr;
    QImage m_arrowNormal, m_arrowActive;
    QImage *m_currentArrow = nullptr;
    QRect m_arrowRect;
    QRect m_arrowHitRect;
    bool m_hovered = false;
    int m_iconHeight = 32;
    int m_iconWidth = 32;
    bool m_arrowVisible = true;
};
