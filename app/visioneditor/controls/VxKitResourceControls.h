#pragma once
// Property controls naming a resource stored on the camera: ZDVxKitModel picks an AI model (or an
// OCR template set) from the camera's model list, ZDVxKitTmpl a template image. The choice is
// stored as the resource-info JSON. For the OCR user-template set the model control can fetch
// the set's samples and templates, open the annotation dialog and upload the edited templates.
// GUI thread only.

#include "controls/ZDControlBase.h"
#include "device/ZDDeviceConnector.h"
#include "vision/VisionResInfo.h"
#include "widgets/ButtonsEx.h"
#include "widgets/LineEditEx.h"

#include <QPointer>


class ZDVxKitResource : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_container; }
    QVariant value() override;
    void setWidgetValue(const QVariant &v) override;
    bool createWidget(QWidget *parent) override;

    QString modelType() const { return m_modelType; }
    QString groupUuid() const { return m_groupUuid; }
    VisionResInfo resInfo() const { return m_info; }
    LineEditEx *nameLine() const { return m_nameLine; }
    PushButtonEx *pickButton() const { return m_pickButton; }
    PushButtonEx *deleteButton() const { return m_deleteButton; }

public slots:
    void OnPickBtnClicked();
    void OnDeleteBtnClicked();

protected:
    virtual bool isModel() const = 0;
    // Called between the pick and the delete button while a device is connected.
    virtual void addExtraButtons(QWidget *) {}
    void showName();

    QString m_modelType;
    QString m_groupUuid;
    VisionResInfo m_info;
    QPointer<LineEditEx> m_nameLine;
    QPointer<QWidget> m_container;
    QPointer<ZDDeviceConnector> m_connector;
    QPointer<PushButtonEx> m_pickButton;
    QPointer<PushButtonEx> m_deleteButton;
};

class ZDVxKitModel : public ZDVxKitResource
{
    Q_OBJECT
public:
    using ZDVxKitResource::ZDVxKitResource;
    PushButtonEx *modifyButton() const { return m_modifyButton; }

    // The largest "temp.json" taken from a fetched template set.
    static constexpr qint64 kMaxTemplateJsonBytes = 64LL * 1024 * 1024;

public slots:
    void OnModifyBtnClicked();

protected:
    bool isModel() const override { return true; }
    void addExtraButtons(QWidget *container) override;

private:
    QPointer<PushButtonEx> m_modifyButton;
};

class ZDVxKitTmpl : public ZDVxKitResource
{
    Q_OBJECT
public:
    using ZDVxKitResource::ZDVxKitResource;

protected:
    bool isModel() const override { return false; }
};
