#pragma once
// Buttons that swap among four icon images (normal, hover, checked, disabled) by themselves
// and never react to the Space key, and a tool button with a separately clickable arrow.

#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QToolButton>

// True while the mouse pointer is over `widget`.
bool isCursorOver(const QWidget *widget);

// The four icon images and the state logic both icon buttons share; `Base` is the Qt button.
template <typename Base>
class StateIconButton : public Base
{
public:
    explicit StateIconButton(QWidget *parent)
        : Base(parent)
    {
        QObject::connect(this, &QAbstractButton::toggled, this, [this](bool) {
            showStateIconOr(isCursorOver(this) ? hoverIcon : normalIcon);
        });
    }

    // Sets the disabled or checked icon when one applies; false when neither does.
    bool applyStateIcon()
    {
        if (!this->isEnabled()) {
            this->setIcon(QIcon(disabledIcon));
            return true;
        }
        if (this->isChecked()) {
            this->setIcon(QIcon(checkedIcon));
            return true;
        }
        return false;
    }
    // Shows the icon for the current state; callers use it after changing enabled or checked.
    void refreshIcon() { showStateIconOr(normalIcon); }

    QString normalIcon;
    QString hoverIcon;
    QString checkedIcon;
    QString disabledIcon;

protected:
    void enterEvent(QEvent *event) override
    {
        Base::enterEvent(event);
        showStateIconOr(hoverIcon);
    }
    void leaveEvent(QEvent *event) override
    {
        Base::leaveEvent(event);
        showStateIconOr(normalIcon);
    }
    void showEvent(QShowEvent *event) override
    {
        Base::showEvent(event);
        showStateIconOr(normalIcon);
    }

private:
    // The disabled or checked icon when one applies, `icon` otherwise.
    void showStateIconOr(const QString &icon)
    {
        if (!applyStateIcon())
            this->setIcon(QIcon(icon));
    }
};

class PushButtonEx : public StateIconButton<QPushButton>
{
    Q_OBJECT
public:
    explicit PushButtonEx(QWidget *parent = nullptr);
    ~PushButtonEx() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class ToolButtonEx : public StateIconButton<QToolButton>
{
    Q_OBJECT
public:
    explicit ToolButtonEx(QWidget *parent = nullptr);
    ~ToolButtonEx() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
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
