#pragma once
// ZDVxKitEdit: the typed input editor (VxKitInputWidget.h) as a property control storing
// "id:text". GUI thread only.

#include "controls/ZDControlBase.h"
#include "visioneditor/nodes/VxKitInputWidget.h"

#include <QPointer>
#include <QWidget>

class ZDVxKitEdit : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_container; }
    QVariant value() override;
    void setWidgetValue(const QVariant &v) override;
    bool createWidget(QWidget *parent) override;
    VxKitInputEdit *editor() const { return m_editor; }

private:
    QPointer<VxKitInputEdit> m_editor;
    QPointer<QWidget> m_container;
};
