#pragma once
// The image view a property panel works with (setImageView): the signals the panel connects and
// the operations it calls. The vision image view implements it; the panel knows nothing more of
// it. GUI thread.

#include <QPointF>
#include <QVariant>
#include <QWidget>

class IImageView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows the node's image and marks; false when the view has no image item for it.
    virtual bool setNode(const QString &nodeId) = 0;
    // Starts editing the region of interest the parameters describe; false when it cannot.
    virtual bool editROI(const QVariant &params) = 0;
    virtual void setROIEnabled(bool enabled) = 0;
    virtual void cancelROIEdit() = 0;
    virtual void clearMarks() = 0;

signals:
    void roiChanged(const QString &nodeId, const QString &changedId);
    void closed();
    void mouseClickEvent(const QPointF &pt);
    void mouseDClickEvent(const QPointF &pt);
};
