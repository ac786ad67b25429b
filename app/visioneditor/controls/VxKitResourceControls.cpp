/*
 * Implements the controls that choose a vision resource, a model or a template, on the device
 * being edited. The choice is kept as resource info plus a group id and stored as the JSON that
 * ZDVisionResource writes. The shared base builds a disabled name field and, when a device is
 * being edited, pick and delete buttons with any extra buttons placed between them; the model
 * control adds a modify button for user templates. Modify fetches the template archive from the
 * device, loads its lists into the process-wide OCR managers, opens the annotation dialog and
 * uploads a saved result as a background task. Dialogs and device commands wait in event loops, so
 * each step after one checks that the control still exists.
 */
#include "visioneditor/controls/VxKitResourceControls.h"

#include "annotation/ROIGraphicsStore.h"
#include "base/JsonHelpers.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "controls/ZDControlHelpers.h"
#include "controls/ZDControlsMnt.h"
#include "devicelist/CurrentEditDevice.h"
#include "training/ZDOCRAnnotationDlg.h"
#include "training/ZDTrainingMainDlg.h"
#include "training/project/OCRPicData.h"
#include "training/project/TrainingContext.h"
#include "vision/ImportResDlg.h"
#include "vision/ResourceManageDlg.h"
#include "vision/TemplateManageDlg.h"
#include "vision/ZDVisionResource.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LineEditEx.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"
#include "ZDFile.h"
#include "ZDZip.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

ZD_REGISTER_CONTROL("VxKitModel", ZDVxKitModel, "");
ZD_REGISTER_CONTROL("VxKitTmpl", ZDVxKitTmpl, "");

namespace {

// Model type of user templates; only this type gets the modify button.
const char kUserTemplates[] = "vxNSConfig-user_templates";
// The template fetch may take up to 300000 ms, five minutes, before sendCmd gives up.
constexpr int kFetchTimeoutMs = 300000;

QString resText(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

void tips(const char *key)
{
    NMessageBox::showMessage(resText("#IDS_Tips"), resText(key), resText("#IDS_OK|"), 350);
}

// The OCR annotation sets the training task type and fills the process-wide region store and OCR
// lists: with a training wizard open it would take them from under the wizard's project.
bool refusedForTrainingWizard()
{
    if (!ZDTrainingMainDlg::isOpen())
        return false;
    qInfo() << "ZDVxKitModel::OnModifyBtnClicked...a training wizard is open, the OCR templates are not opened";
    tips("#IDS_OCR_Training_Window_Open");
    return true;
}

// The debug copies of the fetched and the packed data, only when the setting names a file.
void writeDebugCopy(const char *setting, const QByteArray &data)
{
    // The setting holds a file path; an empty one means no copy is made.
    const QString path = ZDSettings::instance()->value(QString::fromLatin1(setting), QStringLiteral("DEBUG")).toString();
    if (path.isEmpty())
        return;
    QString reason;
    // A failed write is only logged and never interrupts the caller.
    if (!ZDFile::replaceWholeFile(path, data, &reason))
        qWarning() << "debug copy not written:" << path << reason;
}

// Adds the button to the container's existing layout, so the layout must be created before this is
// called, as createWidget does.
PushButtonEx *iconButton(QWidget *container, const char *tip, const QString &icon, const QString &hover)
{
    auto *b = new PushButtonEx(container);
    initToolButton(b, GrayOutlineButtonStyle, QString(), icon, hover);
    b->setToolTip(resText(tip));
    b->setFixedHeight(30);
    container->layout()->addWidget(b);
    return b;
}

} // namespace

// --- ZDVxKitResource -----------------------------------------------------------------------------

QVariant ZDVxKitResource::value()
{
    QString json;
    // Without a chosen resource, or when the JSON cannot be produced, the value is an empty string
    // rather than an invalid QVariant.
    if (m_info.uuid.isEmpty() || !ZDVisionResource::resInfoToJson(m_info, m_groupUuid, json))
        return QString();
    return json;
}

void ZDVxKitResource::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_nameLine || !v.isValid())
        return;
    // Read into copies: a text that is no object, or names nothing, leaves the choice alone.
    VisionResInfo info = m_info;
    QString group = m_groupUuid;
    // A failed parse leaves both m_info and m_groupUuid as they were, since only the copies were
    // written.
    if (!ZDVisionResource::resInfoFromJson(v.toString(), info, group))
        return;
    m_info = info;
    m_groupUuid = group;
    showName();
}

void ZDVxKitResource::showName()
{
    if (!m_nameLine)
        return;
    m_nameLine->setText(m_info.name);
    m_nameLine->setToolTip(m_info.name);
}

bool ZDVxKitResource::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setMinimumWidth(isModel() ? 180 : 200);
    m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);

    // moType sets the model type, which is passed to the pick dialogs and decides whether the
    // model control adds its modify button.
    zdcontrols::forEachAttribute(m_item, [this](const QString &name, const QString &text) {
        if (zdcontrols::named(name, "moType"))
            m_modelType = text;
    });
    m_nameLine = new LineEditEx(parent);
    m_nameLine->setEnabled(false);
    layout->addWidget(m_nameLine);

    // The buttons exist only while a device is being edited; without one the control shows the
    // name but offers no way to change it.
    m_connector = currentEditDevice();
    if (m_connector) {
        m_pickButton = iconButton(m_container, isModel() ? "#IDS_SelectModel" : "#IDS_SelectTemplate",
                                  QStringLiteral(":/res/images/add.svg"), QStringLiteral(":/res/images/add_hover.svg"));
        connect(m_pickButton, &QPushButton::clicked, this, &ZDVxKitResource::OnPickBtnClicked);
        // Hook for subclass buttons, placed between the pick and the delete button.
        addExtraButtons(m_container);
        m_deleteButton = iconButton(m_container, "#IDS_Delete", QStringLiteral(":/res/images/del.svg"),
                                    QStringLiteral(":/res/images/del_hover.svg"));
        connect(m_deleteButton, &QPushButton::clicked, this, &ZDVxKitResource::OnDeleteBtnClicked);
    }

    // showName changes this text, so picking, deleting and loading a value all pass through this
    // handler.
    connect(m_nameLine, &QLineEdit::textChanged, this, [this] {
        updateChangedMark(value());
        notifyValueChanged(false);
    });
    // Unlike the other controls, the value is loaded after textChanged is connected, so a loaded
    // name also runs the mark update and the notification.
    setWidgetValue(m_item->value);
    connect(m_nameLine, &QLineEdit::editingFinished, this, [this] { notifyValueChanged(false); });
    return ZDControlBase::createWidget(parent);
}

void ZDVxKitResource::OnPickBtnClicked()
{
    if (!m_connector)
        return;
    // exec() runs an event loop in which this control can be deleted; the guard is checked before
    // any member is written.
    const QPointer<ZDVxKitResource> self(this);
    if (isModel()) {
        auto *dialog = new ResourceManageDlg(m_modelType);
        dialog->init(m_connector, true);
        const int result = dialog->exec();
        // The choice is taken only when the control still exists and the dialog was accepted; a
        // cancel keeps the old choice.
        if (self && result == QDialog::Accepted) {
            m_groupUuid = dialog->selectedGroupId();
            m_info = dialog->selectedResInfo();
        }
        // The dialog has no parent, so deleteLater is what frees it.
        dialog->deleteLater();
        if (!self || result != QDialog::Accepted)
            return;
    } else {
        auto *dialog = new TemplateManageDlg(m_modelType);
        dialog->init(m_connector, true);
        const int result = dialog->exec();
        if (self && result == QDialog::Accepted) {
            m_groupUuid = dialog->selectedGroupId();
            m_info = dialog->selectedTemplate();
        }
        dialog->deleteLater();
        if (!self || result != QDialog::Accepted)
            return;
    }
    showName();
    notifyValueChanged(true);
}

void ZDVxKitResource::OnDeleteBtnClicked()
{
    // Clearing the info empties its uuid, so value() then returns an empty string.
    m_groupUuid.clear();
    m_info = VisionResInfo();
    showName();
    notifyValueChanged(true);
}

// --- ZDVxKitModel --------------------------------------------------------------------------------

void ZDVxKitModel::addExtraButtons(QWidget *container)
{
    // Only user templates can be modified; other model types get no extra button.
    if (m_modelType != QLatin1String(kUserTemplates))
        return;
    m_modifyButton = iconButton(container, "#IDS_Modify", QStringLiteral(":/res/images/edit.svg"),
                                QStringLiteral(":/res/images/edit_hover.svg"));
    connect(m_modifyButton, &QPushButton::clicked, this, &ZDVxKitModel::OnModifyBtnClicked);
}

void ZDVxKitModel::OnModifyBtnClicked()
{
    // Refused while a training wizard is open, before any device traffic starts.
    if (refusedForTrainingWizard())
        return;
    // Both uuid and path are needed for the fetch request, so a control with no template chosen
    // only shows a tip.
    if (m_info.uuid.isEmpty() || m_info.path.isEmpty()) {
        tips("#IDS_SELECT_OCR_TEMPLATE");
        return;
    }
    const QPointer<ZDDeviceConnector> connector = currentEditDevice();
    if (!connector)
        return;
    QPointer<ZDVisionResource> service = connector->visionResource<ZDVisionResource>();
    if (!service)
        return;
    const QPointer<ZDVxKitModel> self(this);

    showWaitingDlg(resText("#IDS_FATCH_OCR_TEMPLATE_DATA"));
    const QJsonObject request{{QStringLiteral("TopLevelNodes-UUID"), m_groupUuid},
                              {QStringLiteral("SecondLevelNodes-Name"), m_info.name},
                              {QStringLiteral("SecondLevelNodes-UUID"), m_info.uuid},
                              {QStringLiteral("Path"), m_info.path},
                              {QStringLiteral("Operator"), m_info.op}};
    QByteArray reply;
    // The connector is checked again because it is a QPointer that may have been cleared; with
    // none left the result counts as NAK.
    const EDataResult result = connector
        ? connector->sendCmd(Protocol_7E07, QStringLiteral("RUNTPL"), reply, jsonToBytes(request, QJsonDocument::Compact),
                             nullptr, kFetchTimeoutMs)
        : DataResult_NAK;
    closeWaitingDlg();
    // sendCmd waited in an event loop, so the control may be gone; nothing after this may touch
    // members without the guard.
    if (!self)
        return;
    // Asked again: the fetch waited in an event loop.
    if (refusedForTrainingWizard())
        return;
    if (result != DataResult_ACK) {
        tips("#IDS_FATCH_OCR_TEMPLATE_DATA_ERROR");
        return;
    }
    writeDebugCopy("tempsave_dir1", reply);

    // Only "temp.json" is unpacked, and only up to its limit: the archive comes from the device.
    QByteArray json;
    // Any result other than EntryRead, such as a missing entry or one over the limit, ends here
    // with a tip.
    if (ZDZip::readEntryFromMemory(reply, QStringLiteral("temp.json"), kMaxTemplateJsonBytes, json) != ZDZip::EntryRead) {
        tips("#IDS_PARSE_OCR_TEMPLATE_DATA_ERROR");
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "JSON 解析失败:" << error.errorString();
        tips("#IDS_PARSE_OCR_TEMPLATE_DATA_ERROR");
        return;
    }
    if (!document.isObject()) {
        qWarning() << "JSON 根节点不是对象";
        tips("#IDS_PARSE_OCR_TEMPLATE_DATA_ERROR");
        return;
    }
    const QJsonObject root = document.object();
    // A missing key or a non-array value gives an empty text. A present but empty array still
    // serialises to non-empty text, so it passes the check below and goes to the managers.
    auto arrayText = [&root](const char *key) {
        const auto it = root.constFind(QLatin1String(key));
        if (it == root.constEnd() || !it->isArray())
            return QByteArray();
        return QJsonDocument(it->toArray()).toJson(QJsonDocument::Indented);
    };
    const QByteArray samples = arrayText("unprocesseds");
    const QByteArray templates = arrayText("templates");
    // Both lists must be present and accepted by their managers before the training type or the
    // region store is touched.
    if (samples.isEmpty() || templates.isEmpty()
        || !OCRPicDataItemsManager::instance()->parseJson(samples)
        || !OCRTempletsItemsManager::instance()->parseJson(templates)) {
        tips("#IDS_PARSE_OCR_TEMPLATE_DATA_ERROR");
        return;
    }
    TrainingContext::instance()->setTrainType(QStringLiteral("OCR_ANNOTATION"));
    ROIGraphicsStore::instance()->loadOCRSamples();

    // A local dialog, so it stays valid after exec() returns even if this control does not.
    ZDOCRAnnotationDlg dialog;
    dialog.exec();
    // The dialog runs its own event loop; the panel may have deleted this control meanwhile,
    // and what follows reads its members.
    if (!self) {
        qInfo() << "ZDVxKitModel::OnModifyBtnClicked...the control is gone, the templates are not sent";
        return;
    }
    const QByteArray edited = dialog.templatesJson();
    // Nothing is uploaded unless the dialog reports a save with non-empty templates.
    if (!dialog.isSaved() || edited.isEmpty())
        return;

    QByteArray package;
    // The edited templates are packed under the same entry name that was read from the fetched
    // archive.
    if (!ZDZip::compressToMemory({{QStringLiteral("temp.json"), edited}}, package))
        return;
    writeDebugCopy("tempsave_dir2", package);

    // Both QPointers may have been cleared while the dialog ran; the upload needs the service.
    if (!service || !connector) {
        // The connection closed while the dialog was open: nothing can carry the upload.
        qInfo() << "ZDVxKitModel::OnModifyBtnClicked...no resource service left";
        tips("#IDS_ImportModel_failed");
        return;
    }
    showWaitingDlg(resText("#IDS_ImportModel_ing_Tips"));
    // The task takes the type, group, name, uuid and path as they are now, so it does not depend
    // on this control afterwards.
    auto *task = new AddResTask(service, m_modelType, m_groupUuid, m_info.name, m_info.uuid, m_info.path, package);
    // Reported in the GUI thread whatever became of this control.
    connect(task, &AddResTask::onResult, qApp, [](bool success, QString, VisionResInfo) {
        qInfo() << "ZDVxKitModel::OnModifyBtnClicked...upload" << success;
        closeWaitingDlg();
        tips(success ? "#IDS_ImportModel_success" : "#IDS_ImportModel_failed");
    }, Qt::QueuedConnection);
    // The task runs through the resource service; this method returns without waiting for the
    // upload.
    service->addTask(task);
}
