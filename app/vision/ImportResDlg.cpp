/*
 * The model import dialog collects a display name and a .zip path, shows a version taken from the
 * file name or its timestamps, and refuses confirmation with a toast on an empty field, a taken
 * name or an oversized file. The constructor builds only the name row; init must follow, as it
 * stores the taken names and adds the path and version rows. AddResTask holds one load request.
 * Its run passes the request to the vision resource if that object still exists and emits onResult
 * with the outcome; reportDropped emits a failure with an empty info.
 */
#include "vision/ImportResDlg.h"

#include "base/ZDI18nUtil.h"
#include "vision/ZDVisionResource.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

// The version is the text after the last "-V" of the complete base name, with the V kept, so
// "model-V1.2.zip" gives "V1.2". When there is no "-V", the last "-v" is used instead. Otherwise
// the file's modification time is used, then its birth time, formatted as a literal V followed by
// the date and time. The result is empty when neither time is valid.
QString parseModelVersion(const QString &path)
{
    const QFileInfo file(path);
    const QString base = file.completeBaseName();
    // "-V" wins over "-v" whatever their positions: for "a-V1-v2" the result is "V1-v2", not "v2".
    int at = base.lastIndexOf(QLatin1String("-V"));
    if (at < 0)
        at = base.lastIndexOf(QLatin1String("-v"));
    if (at >= 0)
        return base.mid(at + 1);
    QDateTime time = file.lastModified();
    if (!time.isValid())
        time = file.birthTime();
    return time.isValid() ? time.toString(QStringLiteral("'V'yyyyMMdd_hhmmss")) : QString();
}

// ---------------------------------------------------------------------------------------------
// ImportResDlg

ImportResDlg::ImportResDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    // Clears Qt::Popup so the window behaves as an ordinary dialog.
    setWindowFlags((windowFlags() & ~Qt::Popup) | Qt::Dialog);
    setFixedSize(520, 270);
    setTitle(translateText(QStringLiteral("#IDS_ImportModel")));

    m_content = new QVBoxLayout(contentWidget);
    m_content->setContentsMargins(15, 20, 15, 10);
    m_content->setSpacing(20);
    m_content->setAlignment(Qt::AlignTop);
    contentWidget->setStyleSheet(QStringLiteral("QLineEdit,QComboBox,QCheckBox,QLabel{height:30px; font-size:14px;}"));

    m_nameEdit = new QLineEdit(contentWidget);
    m_nameEdit->setObjectName(QStringLiteral("editName"));
    m_nameEdit->setMaxLength(20);
    m_nameEdit->setPlaceholderText(translateText(QStringLiteral("#IDS_InputModelName_Tips")));
    setNoLeadingSpaceValidator(m_nameEdit);
    m_content->addWidget(createFormRow(translateText(QStringLiteral("#IDS_ModelName")), m_nameEdit, 140));

    // The path edit and version label have no parent here; only init puts them into the layout.
    // The edit is disabled, so a path can come only from the file dialog.
    m_pathEdit = new QLineEdit;
    m_pathEdit->setObjectName(QStringLiteral("editPath"));
    m_pathEdit->setEnabled(false);
    m_pathEdit->setPlaceholderText(translateText(QStringLiteral("#IDS_SelectModel_Tips")));
    // "-" stays when no version is parsed and then becomes part of modelName, for example "cat_-".
    m_versionLabel = new QLabel(QStringLiteral("-"));
    m_versionLabel->setObjectName(QStringLiteral("labVersion"));
    m_versionLabel->setFixedHeight(35);
    m_versionLabel->setStyleSheet(QStringLiteral("border:none; font-size:14px;"));

    setButtonBox(true, true, translateText(QStringLiteral("#IDS_OK")), translateText(QStringLiteral("#IDS_Cancel")));
}

ImportResDlg::~ImportResDlg()
{
    qDebug() << "ImportResDlg::~ImportResDlg()...";
}

void ImportResDlg::init(const QStringList &names)
{
    // onConfirm compares these names against modelName(), which is the typed name with the version
    // appended, not against the bare name.
    m_takenNames = names;
    m_nameEdit->setFocus();

    auto *pathRow = new QWidget;
    auto *row = new QHBoxLayout(pathRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_pathEdit);
    auto *select = new QPushButton(translateText(QStringLiteral("#IDS_SelectModel_Title")), pathRow);
    select->setObjectName(QStringLiteral("btnSelectModel"));
    select->setStyleSheet(GrayButtonStyle);
    select->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    row->addWidget(select);
    connect(select, &QPushButton::clicked, this, &ImportResDlg::selectModelFile);
    m_content->addWidget(createFormRow(translateText(QStringLiteral("#IDS_ModelPath")), pathRow, 140));
    m_content->addWidget(createFormRow(translateText(QStringLiteral("#IDS_ModelVersion")), m_versionLabel, 140));
}

void ImportResDlg::selectModelFile()
{
    const QStringList paths = showFileDialog(QStringLiteral("openfile"), translateText(QStringLiteral("#IDS_SelectModel_Tips")),
                                             QStringLiteral("Model File (*.zip)"));
    // A cancelled dialog, or anything other than exactly one file, leaves the fields as they were.
    if (paths.size() != 1)
        return;
    const QString path = paths.first();
    m_pathEdit->setText(path);
    m_pathEdit->setToolTip(path);
    const QString version = parseModelVersion(path);
    // When no version is parsed, the label keeps its earlier text, which may be the version of a
    // previously chosen file.
    if (!version.isEmpty())
        m_versionLabel->setText(version);
}

bool ImportResDlg::onConfirm()
{
    // The checks run in this order, and only the first failure is shown.
    QString refusal;
    if (m_nameEdit->text().isEmpty())
        refusal = QStringLiteral("#IDS_ModelName_Empty_Tips");
    else if (m_pathEdit->text().isEmpty())
        refusal = QStringLiteral("#IDS_ModelPath_Empty_Tips");
    else if (m_takenNames.contains(modelName()))
        refusal = QStringLiteral("#IDS_ModelName_Exist_Tips");
    // The size limit is checked only after the other checks pass. QFileInfo reports size 0 for a
    // missing file, so such a path gets through this check.
    if (refusal.isEmpty() && QFileInfo(m_pathEdit->text()).size() > ZDVisionResource::kMaxModelBytes) {
        // Said here, while the user can still choose another file, rather than as a failed import.
        ToastLabel::showToast(this, ZDVisionResource::modelTooLargeText(), 3000, 12);
        return false;
    }
    if (refusal.isEmpty())
        return true;
    ToastLabel::showToast(this, translateText(refusal), 3000, 12);
    return false;
}

QString ImportResDlg::modelName() const
{
    // For example, name "cat" with version "V1.2" gives "cat_V1.2".
    return QStringLiteral("%1_%2").arg(m_nameEdit->text(), m_versionLabel->text());
}

QString ImportResDlg::modelPath() const
{
    return m_pathEdit->text();
}

// ---------------------------------------------------------------------------------------------
// AddResTask

AddResTask::AddResTask(QPointer<ZDVisionResource> resource, const QString &op, const QString &groupId,
                       const QString &name, const QString &uuid, const QString &path, const QByteArray &data)
    : ResTaskBase(std::move(resource), QString()),
      m_op(op), m_groupId(groupId), m_name(name), m_uuid(uuid), m_path(path), m_data(data)
{
    qDebug() << "AddResTask::AddResTask()..." << m_id;
}

AddResTask::~AddResTask()
{
    qDebug() << "AddResTask::~AddResTask()..." << m_id;
}

bool AddResTask::run()
{
    qDebug() << "AddResTask::run..." << QThread::currentThreadId() << m_id << m_op << m_groupId << m_name << m_uuid
             << m_path << m_data.size();
    bool ok = false;
    VisionResInfo info;
    // The QPointer is null once the resource is destroyed; ok then stays false and a default info
    // is emitted.
    if (ZDVisionResource *resource = m_resource.data())
        info = resource->loadModel(QStringLiteral("AMOLOD"), m_op, m_groupId, m_name, m_uuid, m_path, m_data, &ok);
    // Emitted on success and failure alike, so the receiver always gets one result per run.
    emit onResult(ok, m_groupId, info);
    return ok;
}

void AddResTask::reportDropped()
{
    qDebug() << "AddResTask::reportDropped..." << m_id << m_groupId << m_name;
    emit onResult(false, m_groupId, VisionResInfo());
}
