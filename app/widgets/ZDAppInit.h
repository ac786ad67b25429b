#pragma once
// The application-wide input filter: drags every window whose property "canMove" is true by
// its "widgetTitle" child, and keeps Escape from closing any dialog.

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

class ZDAppInit : public QObject
{
    Q_OBJECT
public:
    static ZDAppInit *instance();

    // The global rectangle in which a press starts a drag of `window`; empty when the window
    // has no "widgetTitle" child.
    static QRect titleHotZone(const QWidget *window);

    bool isDragging() const { return m_dragging; }

public slots:
    // Installs the filter on the application object.
    void start();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZDAppInit() = default;

    // One drag state for the whole program: a release on any movable window ends it.
    bool m_dragging = false;
    QPoint m_pressOffset;
};
