#pragma once
// Gives a frameless top-level widget the behaviour of a native frame: presses near an edge
// start a system resize, presses on the title bar (outside its clickable children) start a
// system move, and a double click on the title bar maximises or restores the window.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QAbstractButton>
#include <QWidget>
#include <QWindow>


class FramelessWindowAgent : public QObject
{
    Q_OBJECT
public:
    enum SystemButtonType { Minimize = 3, Maximize = 4, Close = 5 };

    // Width in pixels of the band along each edge in which a press resizes the window.
    static constexpr int ResizeBorder = 6;

    // What a press at one point of the window does.
    struct Hit
    {
        Qt::Edges edges;      // non-empty: a resize from these edges
        bool caption = false; // true: a move of the window
    };

    explicit FramelessWindowAgent(QObject *parent = nullptr);
    ~FramelessWindowAgent() override;

    // Makes `window` frameless and starts handling its presses. Returns false for a null
    // widget or one that is not a top-level window.
    bool setup(QWidget *window);
    QWidget *window() const { return m_window; }

    void setTitleBar(QWidget *titleBar);
    QWidget *titleBar() const { return m_titleBar; }

    // System buttons are clickable inside the title bar; their clicks are the window's business.
    void setSystemButton(SystemButtonType type, QAbstractButton *button);
    QAbstractButton *systemButton(SystemButtonType type) const;

    // A hit-test visible widget of the title bar (and everything inside it) receives its own
    // presses: it never moves the window.
    void setHitTestVisible(QWidget *widget, bool visible = true);
    bool isHitTestVisible(const QWidget *widget) const;

    // The action for a press at `pos`, in the window's coordinates.
    Hit hitTest(const QPoint &pos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachWindowHandle();
    bool isResizable() const;
    bool isInsideClickableChild(const QPoint &pos) const;
    void updateCursor(const QPoint &pos);
    void toggleMaximized();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    QPointer<QWidget> m_titleBar;
    QHash<int, QPointer<QAbstractButton>> m_systemButtons;
    QSet<const QWidget *> m_hitTestVisible;
    bool m_cursorOverridden = false;
};
