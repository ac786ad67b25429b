#pragma once
// The road of one setting change, shared by its test, the road program and its benchmark: the
// program's setting folder copied to a temporary one whose "Page Interface" also holds an
// ordinary drop-down setting (no restart flag), the simulated scanner that knows it, and an
// editor stand-in that hands every value the panel reports to the command model as an editor
// does: the panel's value, the item's restart flag, setCmdValue.

#include "DeviceTestFixture.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDCoreUiLibrary.h"
#include "device/ZDDeviceConfigs.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyWidget.h"
#include "device/ChangedCmdInfo.h"
#include "device/ZDDeviceCommand.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

namespace road {

// The ordinary setting picked on the road.
inline QString settingCode() { return QStringLiteral("INTRTS"); }
inline QString pageName() { return QStringLiteral("Page Interface"); }

// Copies the program's setting folder below `dir` (models/barcodesetting), adds the ordinary
// setting to "Page Interface" and points the program folder there. False when a copy fails.
inline bool prepareProgramFolder(const QString &dir)
{
    const QString from = ZDConfig::instance()->barcodeSettingPath();
    const QString to = dir + QStringLiteral("/models/barcodesetting");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            return false;
    }
    QFile page(to + QStringLiteral("/pages/") + pageName() + QStringLiteral(".xml"));
    if (!page.open(QIODevice::ReadOnly))
        return false;
    QByteArray xml = page.readAll();
    page.close();
    const QByteArray item = "<Item Id=\"" + settingCode().toLatin1()
        + "\" DisplayName=\"Flow control\" ControlType=\"ComboBox\" StringList=\"0:None|1:RTS/CTS|2:XON/XOFF\"/>\n";
    const int end = xml.indexOf("</Group>");
    if (end < 0)
        return false;
    xml.insert(end, item);
    if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate) || page.write(xml) != xml.size())
        return false;
    page.close();
    ZDConfig::instance()->setProgramFolderForTest(dir);
    return true;
}

// What the road needs of the program: the data root, the description tables, the setting folder
// of prepareProgramFolder below `dir`, the English texts and the controls. False when the tables
// or the folder cannot be read.
inline bool startProgram(const QString &dir)
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    if (!ZDDeviceConfigs::initInstance() || !prepareProgramFolder(dir))
        return false;
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    initCoreUiLibrary();
    return true;
}

inline void stopProgram()
{
    uninitCoreUiLibrary();
    ZDConfig::instance()->setProgramFolderForTest(QString());
}

// The device side: the scanner knows the setting with the values 0 to 2, now 0.
inline void prepareScanner(devtest::SimScanner &s)
{
    s.set(settingCode(), "0", "0-2", "0");
}

// The drop-down of a setting on the panel; null when it is not there.
inline QComboBox *comboOf(ZDPropertyWidget &panel, const QString &id)
{
    ZDControlBase *control = panel.control(id);
    return control ? qobject_cast<QComboBox *>(control->widget()) : nullptr;
}

// What an editor does with a value the panel reports.
class EditorStandIn : public QObject
{
public:
    EditorStandIn(ZDPropertyWidget *panel, QPointer<ZDDeviceCommand> model) : m_panel(panel), m_model(std::move(model))
    {
        connect(panel, &ZDPropertyWidget::valueChanged, this, &EditorStandIn::onValueChanged);
    }
    int sent = 0;

private:
    void onValueChanged(const QString &id)
    {
        const _tagZDPropertyInfo *info = m_panel ? m_panel->propertyInfo() : nullptr;
        const _tagZDPropertyItem *item = info ? info->findItem(id) : nullptr;
        if (!item || !m_model)
            return;
        ChangedCmdInfo change;
        change.cmd = id;
        change.name = item->displayName;
        change.value = m_panel->value(id);
        change.oldValue = item->value;
        change.flag = item->attribute(QStringLiteral("Reboot")).toInt();
        _struResultUserDatas ud;
        if (m_model->setCmdValue(change, ud, nullptr))
            ++sent;
    }

    QPointer<ZDPropertyWidget> m_panel;
    QPointer<ZDDeviceCommand> m_model;
};

} // namespace road
