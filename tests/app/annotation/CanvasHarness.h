#pragma once
// A real annotation canvas in a shown offscreen window, driven as a user drives it: mouse events
// on the view's viewport at the positions of image pixels, key events on the widget, the region
// menu answered by a timer on the open popup. A signal log records the region kit's signals by
// name in the order they come.

#include "annotation/ZDGraphicsImageItem.h"
#include "annotation/ZDGraphicsROIKit.h"
#include "annotation/ZDImageViewWidget.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <QtTest>

namespace canvastest {

const QString kDetection = QStringLiteral("OBJECT_DETECTION");
const QString kOcr = QStringLiteral("OCR_ANNOTATION");

inline QVariantMap params(const QString &shape, int maxCount = 0)
{
    return QVariantMap{{"changedId", "vxROI"}, {"roiType", "ROI"},  {"roiShape", shape},
                       {"roiText", ""},        {"maxCount", maxCount}, {"roiMutex", true},
                       {"inheritVisible", false}};
}

// The kit's signals by name, in order.
struct SignalLog
{
    explicit SignalLog(ZDGraphicsROIKit *kit)
    {
        auto note = [this](const char *name) { return [this, name]() { names << QString::fromLatin1(name); }; };
        QObject::connect(kit, &ZDGraphicsROIKit::roiChanged, kit, note("roiChanged"));
        QObject::connect(kit, &ZDGraphicsROIKit::showMarkIcon, kit, note("showMarkIcon"));
        QObject::connect(kit, &ZDGraphicsROIKit::addImageROILabel, kit, note("addImageROILabel"));
        QObject::connect(kit, &ZDGraphicsROIKit::addImageROILabels, kit, note("addImageROILabels"));
        QObject::connect(kit, &ZDGraphicsROIKit::removeImageROILabel, kit, note("removeImageROILabel"));
        QObject::connect(kit, &ZDGraphicsROIKit::removeImageROILabels, kit, note("removeImageROILabels"));
        QObject::connect(kit, &ZDGraphicsROIKit::forwardROILabel, kit, note("forwardROILabel"));
        QObject::connect(kit, &ZDGraphicsROIKit::backwardROILabel, kit, note("backwardROILabel"));
        QObject::connect(kit, &ZDGraphicsROIKit::cleanAllROILabel, kit, note("cleanAllROILabel"));
        QObject::connect(kit, &ZDGraphicsROIKit::scrollToROILabel, kit, note("scrollToROILabel"));
        QObject::connect(kit, &ZDGraphicsROIKit::scrollToROILabels, kit, note("scrollToROILabels"));
        QObject::connect(kit, &ZDGraphicsROIKit::showOCRTemplet, kit, note("showOCRTemplet"));
    }
    QStringList names;
};

inline QImage patternImage(int w = 400, int h = 300)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 3) & 0xff, (y * 5) & 0xff, 90));
    return image;
}

// The canvas as a child of a shown window (as the pages embed it): 800 x 600 with a 400 x 300
// image, so the fit scale is 2 and every image pixel has a whole viewport position.
struct Canvas
{
    explicit Canvas(const QString &taskType = kDetection, const QString &name = QStringLiteral("A"),
                    const QImage &image = patternImage())
        : widget(&host)
    {
        host.resize(800, 600);
        widget.setGeometry(0, 0, 800, 600);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        widget.setTaskType(taskType);
        widget.setFileName(name);
        widget.loadROIs();
        widget.setImage(image);
        widget.setROIParams(params(QStringLiteral("rect")));
        widget.imageView()->setFocus();
    }

    ZDGraphicsROIKit *kit() const { return widget.imageItem()->roiKit(); }
    ZDGraphicsImageItem *item() const { return widget.imageItem(); }
    QWidget *viewport() const { return widget.imageView()->viewport(); }
    QPoint at(const QPointF &imagePoint) const
    {
        return widget.imageView()->mapFromScene(item()->mapToScene(imagePoint));
    }

    void send(QEvent::Type type, const QPointF &p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint vp = at(p);
        QMouseEvent event(type, vp, viewport()->mapToGlobal(vp), button, buttons, mods);
        QApplication::sendEvent(viewport(), &event);
    }
    // At a viewport position, whatever image pixel lies there now.
    void sendAt(QEvent::Type type, const QPoint &vp, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, vp, viewport()->mapToGlobal(vp), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }
    // The image pixel under a viewport position.
    QPointF imageAt(const QPoint &vp) const
    {
        return item()->mapFromScene(widget.imageView()->mapToScene(vp));
    }
    void press(const QPointF &p, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, p, b, b);
    }
    void move(const QPointF &p, Qt::MouseButtons held = Qt::LeftButton)
    {
        send(QEvent::MouseMove, p, Qt::NoButton, held);
    }
    void hover(const QPointF &p) { move(p, Qt::NoButton); }
    void release(const QPointF &p, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    void click(const QPointF &p)
    {
        press(p);
        release(p);
    }
    void doubleClick(const QPointF &p)
    {
        press(p);
        release(p);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }
    // Press at from, move in steps of at most one image pixel to to, release there.
    void drag(const QPointF &from, const QPointF &to)
    {
        press(from);
        const int n = qMax(1, int(qMax(qAbs(to.x() - from.x()), qAbs(to.y() - from.y()))));
        for (int i = 1; i <= n; ++i)
            move(from + (to - from) * (double(i) / n));
        release(to);
    }
    ZDGraphicsROIBase *drawRect(const QPointF &a, const QPointF &b)
    {
        drag(a, b);
        const QList<ZDGraphicsROIBase *> list = kit()->currentList();
        return list.isEmpty() ? nullptr : list.last();
    }

    // Key events as an X server reports them: modifiers() of a modifier key's own event
    // already includes (press) or excludes (release) that key, which Qt's constructor adds.
    void key(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent event(type, key, mods);
        QApplication::sendEvent(&widget, &event);
    }
    void ctrlDown() { key(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier); }
    void ctrlUp() { key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier); }

    // Opens the region menu at p; actionText names the action a timer triggers on the open popup
    // (empty: the popup is closed). The texts the menu offered come back; empty when none opened.
    // The kit runs its menu modally inside the event's delivery, and only this timer ends it: once
    // sendEvent has returned, a menu that opened has been answered, its action (and any dialog
    // the action opened) has run, and one that did not open never will.
    QStringList contextMenu(const QPointF &p, const QString &actionText)
    {
        QStringList offered;
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&]() {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                offered << action->text();
            // As a click does: the menu closes, then its action runs.
            menu->close();
            for (QAction *action : menu->actions()) {
                if (action->text() == actionText) {
                    action->trigger();
                    break;
                }
            }
        });
        answer.start(50);
        const QPoint vp = at(p);
        QContextMenuEvent event(QContextMenuEvent::Mouse, vp, viewport()->mapToGlobal(vp));
        QApplication::sendEvent(viewport(), &event);
        return offered;
    }

    QWidget host;
    ZDImageViewWidget widget;
};

} // namespace canvastest
