#pragma once
// Stand-in for the template fetch task until the template manager is built: fetches one template
// image (full size or thumbnail) into the resource object's cache on the resource task thread and
// reports the result, queued, in the GUI thread.

#include "vision/ResTaskThread.h"
#include "vision/ZDVisionResource.h"

#include <QPointer>
#include <QString>

class GetTemplateTask : public ResTaskBase
{
    Q_OBJECT
public:
    GetTemplateTask(QPointer<ZDVisionResource> resource, const QString &groupId, const QString &templateId,
                    bool thumbnail)
        : ResTaskBase(resource, templateId)
        , m_groupId(groupId)
        , m_templateId(templateId)
        , m_thumbnail(thumbnail)
    {
    }
    ~GetTemplateTask() override = default;

    bool run() override
    {
        QPointer<ZDVisionResource> resource = m_resource;
        const bool ok = resource && resource->getTemplate(m_groupId, m_templateId, m_thumbnail, QStringLiteral("bmp"));
        emit onResult(ok, m_groupId, m_templateId);
        return ok;
    }

signals:
    void onResult(bool success, QString group_id, QString template_id);

private:
    QString m_groupId;
    QString m_templateId;
    bool m_thumbnail = true;
};
