/*
 * Implements the template import dialog and the two template tasks. The dialog always asks for a
 * name, and setTemplateInfo can add a read-only path row once, raising the height. onSelectFile
 * fills that row only with a BMP whose pixel size equals the stored width and height, and
 * onConfirm checks the fields before the dialog may close. AddTemplateTask::run hands its name,
 * operator and bytes to ZDVisionResource::loadTemplate, and GetTemplateTask::run asks getTemplate
 * for one image. Each task emits onResult exactly once, after its run or from reportDropped, and
 * it does so even when the resource object is already gone.
 */
#include "vision/ImportTemplateDlg.h"

#include "base/ZDI18nUtil.h"
#include "vision/ZDVisionResource.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------
// ImportTemplateDlg

ImportTemplateDlg::ImportTemplateDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    // Dropping Qt::Popup keeps the window from closing on a click outside it. Adding Qt::Dialog
    // makes it behave as an ordinary dialog window.
    setWindowFlags((windowFlags() & ~Qt::Popup) | Qt::Dialog);
    // This height fits only the name row. setTemplateInfo raises it to 210 when it adds the file
    // row.
    setFixedSize(500, 160);
    setTitle(translateText(QStringLiteral("#IDS_ImportTemplate")));

    auto *content = new QVBoxLayout(contentWidget);
    content->setContentsMargins(15, 20, 15, 10);
    content->setSpacing(20);
    content->setAlignment(Qt::AlignTop);
    // The sheet is set on contentWidget, so it also styles the path edit that setTemplateInfo adds
    // later.
    contentWidget->setStyleSheet(QStringLiteral("QLineEdit,QComboBox,QCheckBox,QLabel{height:30px; font-size:14px;}"));

    m_nameEdit = new QLineEdit(contentWidget);
    m_nameEdit->setObjectName(QStringLiteral("editName"));
    m_nameEdit->setMaxLength(20);
    m_nameEdit->setPlaceholderText(translateText(QStringLiteral("#IDS_InputTemplateName_Tips")));
    // The file row passes the same 140, so the two rows line up.
    content->addWidget(createFormRow(translateText(QStringLiteral("#IDS_TemplateName")), m_nameEdit, 140));

    setButtonBox(true, true, translateText(QStringLiteral("#IDS_OK")), translateText(QStringLiteral("#IDS_Cancel")));
}

ImportTemplateDlg::~ImportTemplateDlg()
{
    qDebug() << "ImportTemplateDlg::~ImportTemplateDlg()...";
}

void ImportTemplateDlg::setTemplateInfo(const QStringList &names, bool withPath, int width, int height)
{
    // The taken names are replaced on every call, even when the file row already exists.
    m_names = names;
    m_nameEdit->setFocus();
    // This return comes before the size is stored, so only the first call with withPath fixes
    // width and height. A later call with another size keeps the first size and the existing row.
    if (!withPath || m_fileRow)
        return;
    m_width = width;
    m_height = height;

    m_fileRow = new QWidget;
    auto *row = new QHBoxLayout(m_fileRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_pathEdit = new QLineEdit(m_fileRow);
    m_pathEdit->setObjectName(QStringLiteral("editPath"));
    // The edit is disabled, so a path can come only from onSelectFile, which sets it only for a
    // BMP of the right size.
    m_pathEdit->setEnabled(false);
    m_pathEdit->setPlaceholderText(translateText(QStringLiteral("#IDS_SelectTemplate_Tips")));
    row->addWidget(m_pathEdit);
    auto *select = new QPushButton(translateText(QStringLiteral("#IDS_SelectTemplate_Title")), m_fileRow);
    select->setObjectName(QStringLiteral("btnSelectTemplate"));
    select->setStyleSheet(GrayButtonStyle);
    row->addWidget(select);
    connect(select, &QPushButton::clicked, this, &ImportTemplateDlg::onSelectFile);
    contentWidget->layout()->addWidget(
        createFormRow(translateText(QStringLiteral("#IDS_TemplateImage")), m_fileRow, 140));
    setFixedHeight(210);
}

void ImportTemplateDlg::onSelectFile()
{
    const QStringList paths = showFileDialog(QStringLiteral("openfile"),
                                             translateText(QStringLiteral("#IDS_SelectTemplate_Tips")),
                                             QStringLiteral("Morvane Files (*.bmp)"), QStringLiteral("bmp"));
    // An empty list, as on cancel, or more than one path is ignored. Without the file row there is
    // nowhere to put the path.
    if (paths.size() != 1 || !m_pathEdit)
        return;
    const QString path = paths.first();
    // Loading is the check of a picked file: what does not load is ignored.
    const QPixmap pixmap(path);
    if (pixmap.isNull())
        return;
    // The match must be exact in both directions. With 640 x 480 stored, a 640 x 480 BMP is taken,
    // but a 480 x 640 one gets the message filled with 640 and 480.
    if (pixmap.width() == m_width && pixmap.height() == m_height) {
        m_pathEdit->setText(path);
        m_pathEdit->setToolTip(path);
        return;
    }
    NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                             translateText(QStringLiteral("#IDS_ImportTemplate_SizeMatch_Fail"))
                                 .arg(m_width)
                                 .arg(m_height),
                             translateText(QStringLiteral("#IDS_OK|")), 350, nullptr);
}

bool ImportTemplateDlg::onConfirm()
{
    // Only the first failing check is shown: an empty name, then an empty path (only when the file
    // row exists), then a name found in m_names. That last test is case-sensitive, so "Tpl" and
    // "tpl" both pass each other.
    const QString name = m_nameEdit->text();
    QString refusal;
    if (name.isEmpty())
        refusal = QStringLiteral("#IDS_TemplateName_Empty_Tips");
    else if (m_pathEdit && m_pathEdit->text().isEmpty())
        refusal = QStringLiteral("#IDS_TemplatePath_Empty_Tips");
    else if (m_names.contains(name))
        refusal = QStringLiteral("#IDS_TemplageName_Exist_Tips");
    if (refusal.isEmpty())
        return true;
    ToastLabel::showToast(this, translateText(refusal), 3000, 12);
    return false;
}

// Without the file row, path is left exactly as the caller passed it in.
void ImportTemplateDlg::values(QString &name, QString &path) const
{
    name = m_nameEdit->text();
    if (m_pathEdit)
        path = m_pathEdit->text();
}

// ---------------------------------------------------------------------------------------------
// AddTemplateTask

AddTemplateTask::AddTemplateTask(QPointer<ZDVisionResource> resource, const QString &operatorName,
                                 const QString &groupId, const QString &name, const QByteArray &data)
    : ResTaskBase(std::move(resource), QString()), m_operator(operatorName), m_groupId(groupId), m_name(name),
      m_data(data)
{
    // The base was given an empty id, so m_id holds the construction time in milliseconds.
    qDebug() << "AddTemplateTask::AddTemplateTask()..." << m_id;
}

AddTemplateTask::~AddTemplateTask()
{
    qDebug() << "AddTemplateTask::~AddTemplateTask()..." << m_id;
}

bool AddTemplateTask::run()
{
    qDebug() << "AddTemplateTask::run..." << QThread::currentThreadId() << m_id << m_operator << m_groupId
             << m_data.size();
    bool ok = false;
    VisionResInfo info;
    // If the resource object has been deleted, loadTemplate is skipped and ok stays false with an
    // empty info.
    if (ZDVisionResource *resource = m_resource.data())
        info = resource->loadTemplate(m_operator, m_groupId, m_name, m_data, &ok);
    // The result is emitted on failure too, so a receiver waiting on it is always answered.
    emit onResult(ok, m_groupId, info);
    return ok;
}

void AddTemplateTask::reportDropped()
{
    qDebug() << "AddTemplateTask::reportDropped..." << m_id << m_groupId << m_name;
    // An empty info marks a dropped task, the same as a failed load.
    emit onResult(false, m_groupId, VisionResInfo());
}

// ---------------------------------------------------------------------------------------------
// GetTemplateTask

GetTemplateTask::GetTemplateTask(QPointer<ZDVisionResource> resource, const QString &groupId,
                                 const QString &templateId, bool thumbnail)
    : ResTaskBase(std::move(resource), templateId), m_groupId(groupId), m_templateId(templateId),
      m_thumbnail(thumbnail)
{
    // The template uuid was passed to the base as the task id, so m_id equals m_templateId.
    qDebug() << "GetTemplateTask::GetTemplateTask()..." << m_id;
}

GetTemplateTask::~GetTemplateTask()
{
    qDebug() << "GetTemplateTask::~GetTemplateTask()..." << m_id;
}

bool GetTemplateTask::run()
{
    qDebug() << "GetTemplateTask::run..." << QThread::currentThreadId() << m_id << m_groupId << m_templateId
             << m_thumbnail;
    bool ok = false;
    if (ZDVisionResource *resource = m_resource.data())
        ok = resource->getTemplate(m_groupId, m_templateId, m_thumbnail, QString());
    // The signal carries the two ids rather than the image. A receiver finds the fetched image by
    // them.
    emit onResult(ok, m_groupId, m_templateId);
    return ok;
}

void GetTemplateTask::reportDropped()
{
    qDebug() << "GetTemplateTask::reportDropped..." << m_id << m_groupId << m_templateId;
    // The same ids are reported with false, so the receiver can tell which fetch failed.
    emit onResult(false, m_groupId, m_templateId);
}
