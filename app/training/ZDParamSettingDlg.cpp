/*
 * Builds the training parameter form and moves its values to and from the task's parameter file.
 * The editors come from the controls factory, one for each item id of the page, and are laid out
 * in a grid. Loading reads the file named by the training context and hands the parsed object to
 * each editor. Save builds a fresh object from the radios, the editors and the two text fields and
 * writes it back. The chosen save folder also goes to the "training" settings, so the next dialog
 * starts from it.
 */
#include "training/ZDParamSettingDlg.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "training/ControlBaseWidget.h"
#include "training/ControlsConfig.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingProjectFile.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
// Page id whose configured item ids decide which parameter editors appear and in which order.
const char *const kParamPage = "ParamSettingDialog";

QString savedResultFolder()
{
    // The folder last chosen for results, falling back to the user's documents folder; it is only
    // the initial text of the save path field, which a loaded file replaces.
    return ZDSettings::instance()
        ->value(QStringLiteral("trainResult"), QStringLiteral("training"),
                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toString();
}
} // namespace

ZDParamSettingDlg::ZDParamSettingDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    initUi();
    loadParam();
}

void ZDParamSettingDlg::initUi()
{
    setFixedSize(800, 500);
    setTitle(translateText(QStringLiteral("#ID_PARAM_SETTING")));

    auto *main = new QVBoxLayout(contentWidget);
    main->setContentsMargins(3, 3, 3, 3);
    main->setSpacing(15);
    main->addSpacerItem(new QSpacerItem(10, 30));

    auto *typeRow = new QHBoxLayout;
    typeRow->addSpacing(10);
    typeRow->addWidget(new QLabel(translateText(QStringLiteral("#IDS_Training_Param_TraiingType")), contentWidget));
    typeRow->addStretch();
    m_cloudRadio = new QRadioButton(translateText(QStringLiteral("#IDS_Training_Param_Cloud_Training")), contentWidget);
    m_cloudRadio->setObjectName(QStringLiteral("cloudRadio"));
    // Cloud is preselected and both radios are disabled, so the train type can only change through
    // the loaded file.
    m_cloudRadio->setChecked(true);
    m_cloudRadio->setEnabled(false);
    typeRow->addWidget(m_cloudRadio);
    typeRow->addStretch();
    m_localRadio = new QRadioButton(translateText(QStringLiteral("#IDS_Training_Param_Local_Training")), contentWidget);
    m_localRadio->setObjectName(QStringLiteral("localRadio"));
    m_localRadio->setEnabled(false);
    typeRow->addWidget(m_localRadio);
    typeRow->addStretch();
    main->addLayout(typeRow);

    m_paramLayout = new QGridLayout;
    createParamWidgets();
    main->addLayout(m_paramLayout);

    auto *descRow = new QHBoxLayout;
    descRow->addSpacing(10);
    descRow->addWidget(new QLabel(translateText(QStringLiteral("#IDS_Training_Param_Model_Desc")), contentWidget));
    m_modelDescEdit = new QLineEdit(contentWidget);
    m_modelDescEdit->setObjectName(QStringLiteral("modelDescEdit"));
    descRow->addWidget(m_modelDescEdit);
    descRow->addSpacing(40);
    main->addLayout(descRow);

    auto *pathRow = new QHBoxLayout;
    pathRow->addSpacing(10);
    pathRow->addWidget(new QLabel(translateText(QStringLiteral("#IDS_Training_Param_Save_Path")), contentWidget));
    // Read-only: the folder changes only through the button, which also records it in the
    // settings.
    m_savePathEdit = new QLineEdit(savedResultFolder(), contentWidget);
    m_savePathEdit->setObjectName(QStringLiteral("savePathEdit"));
    m_savePathEdit->setReadOnly(true);
    pathRow->addWidget(m_savePathEdit);
    auto *pathButton = new QPushButton(contentWidget);
    pathButton->setObjectName(QStringLiteral("selectPathBtn"));
    pathButton->setStyleSheet(GrayButtonStyle);
    pathButton->setFixedSize(30, 30);
    pathButton->setIcon(QIcon(QStringLiteral(":/res/training/icon_project_path.png")));
    pathButton->setIconSize(QSize(24, 24));
    pathRow->addWidget(pathButton);
    pathRow->addSpacing(40);
    main->addLayout(pathRow);
    main->addSpacerItem(new QSpacerItem(10, 30));

    connect(pathButton, &QPushButton::clicked, this, &ZDParamSettingDlg::onSelectPathBtnClicked);
    setButtonBox(true, true, translateText(QStringLiteral("#IDS_Save")), translateText(QStringLiteral("#IDS_Cancel")));
    loadParam();
}

void ZDParamSettingDlg::createParamWidgets()
{
    const QStringList ids = PageItemIdSet::instance()->itemIds(QLatin1String(kParamPage));
    for (const QString &id : ids) {
        // An id the factory does not know yields null and is left out, so the grid holds only real
        // editors.
        if (ControlBaseWidget *widget = ControlBaseWidgetFactory::create(id, this))
            m_paramWidgets.append(widget);
    }
    // Up to eight editors use two columns and more use three; nine editors, for example, put the
    // fifth (i = 4) at row 1, column 1, while eight fill four rows of two.
    const int columns = m_paramWidgets.size() <= 8 ? 2 : 3;
    for (int i = 0; i < m_paramWidgets.size(); ++i)
        m_paramLayout->addWidget(m_paramWidgets.at(i), i / columns, i % columns);
}

bool ZDParamSettingDlg::loadParam()
{
    const QString path = TrainingContext::instance()->paramFilePath();
    QString text;
    // With no task file path, or a file that cannot be read, every field keeps its default and the
    // method returns false.
    if (path.isEmpty() || !trainingfile::readText(path, &text))
        return false;
    // Text that is not a JSON object gives an empty object, so each editor reads from nothing.
    const QJsonObject values = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString trainType = values.value(QLatin1String("trainType")).toString();
    // A missing or unknown trainType leaves the radios as they are.
    if (trainType == QLatin1String("cloud"))
        m_cloudRadio->setChecked(true);
    else if (trainType == QLatin1String("local"))
        m_localRadio->setChecked(true);
    for (ControlBaseWidget *widget : qAsConst(m_paramWidgets))
        widget->readValue(values);
    // A file without "modelPath" or "modelDesc" empties that field, replacing the settings
    // default.
    m_savePathEdit->setText(values.value(QLatin1String("modelPath")).toString());
    m_modelDescEdit->setText(values.value(QLatin1String("modelDesc")).toString());
    return true;
}

bool ZDParamSettingDlg::checkParams()
{
    // Stops at the first invalid editor and names it by its label in the toast; later editors are
    // not checked.
    for (ControlBaseWidget *widget : qAsConst(m_paramWidgets)) {
        if (!widget->isValid()) {
            showToast(widget->labelText() + translateText(QStringLiteral("#ID_Training_Param_Setting_Error")), 3000, 12,
                      -1, -1);
            return false;
        }
    }
    return true;
}

bool ZDParamSettingDlg::onConfirm()
{
    if (!checkParams())
        return false;
    // Not written, the dialog stays open with what the user entered: the message is seen over it,
    // and the next run would otherwise start from the earlier "param" unawares.
    return saveParam();
}

bool ZDParamSettingDlg::saveParam()
{
    const QString path = TrainingContext::instance()->paramFilePath();
    // Without a task file there is nothing to write, and the dialog closes as saved.
    if (path.isEmpty())
        return true;
    // Started empty, so keys in the old file that no editor writes are not carried over.
    QJsonObject values;
    if (m_cloudRadio->isChecked())
        values.insert(QStringLiteral("trainType"), QStringLiteral("cloud"));
    else if (m_localRadio->isChecked())
        values.insert(QStringLiteral("trainType"), QStringLiteral("local"));
    for (ControlBaseWidget *widget : qAsConst(m_paramWidgets))
        widget->writeValue(values);
    values.insert(QStringLiteral("modelPath"), m_savePathEdit->text());
    values.insert(QStringLiteral("modelDesc"), m_modelDescEdit->text());
    // Replaced whole: a write that fails leaves the earlier file as it was.
    if (trainingfile::writeJson(path, QJsonDocument(values)))
        return true;
    reportFileNotWritten(this, QStringLiteral("#IDS_Save_Failed"), path, QString());
    return false;
}

void ZDParamSettingDlg::onSelectPathBtnClicked()
{
    const QString folder = fileDialogCalls().existingDirectory(
        this, translateText(QStringLiteral("#IDS_Training_Param_Save_Path")), QString());
    // A cancelled folder dialog returns an empty string and changes nothing.
    if (folder.isEmpty())
        return;
    m_savePathEdit->setText(folder);
    // Stored in the settings at once, while "param" gets the folder only on Save.
    ZDSettings::instance()->setValue(QStringLiteral("trainResult"), folder, QStringLiteral("training"));
}
