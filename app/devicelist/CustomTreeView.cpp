/*
 * Turns left-button gestures into selectItem signals. A press reports the row under the mouse. A
 * drag reports a row only when it differs from the last one reported. A release reports the final
 * row only when it is valid. Each handler then passes the event on to QTreeView.
 */
#include "CustomTreeView.h"

#include <QMouseEvent>

CustomTreeView::CustomTreeView(QWidget *parent) : QTreeView(parent) {}

void CustomTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressed = true;
        pressPos = event->pos();
        current = indexAt(event->pos());
        // Emitted even when the press lands below the last row, so the index may be invalid.
        emit selectItem(current);
    }
    QTreeView::mousePressEvent(event);
}

void CustomTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (pressed) {
        const QModelIndex index = indexAt(event->pos());
        if (index != current) {
            current = index;
            emit selectItem(current);
        }
    }
    QTreeView::mouseMoveEvent(event);
}

void CustomTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && pressed) {
        pressed = false;
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid())
            emit selectItem(index);
    }
    QTreeView::mouseReleaseEvent(event);
}
