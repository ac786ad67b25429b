#pragma once
// Stand-in for the vision image view until its subsystem lands: the signals a property panel
// connects and the operations it calls, each doing nothing (no image item, so false).
// GUI thread.

#include <QPointF>
#include <QVariant>
#include <QWidget>

class VisionImageWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool setNode(const QString &nodeId);
    bool editROI(const QVariant &params);
    void setROIEnabled(bool enabled);
    void cancelROIEdit();
    void clearMarks();

signals:
    void roiChanged(const QString &nodeId, const QString &changedId);
    void closed();
    void mouseClickEvent(const QPointF &pt);
    void mouseDClickEvent(const QPointF &pt);
};
