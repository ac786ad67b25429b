#pragma once
// Stand-in for the symbology list until it is built: `init` answers false, so the property panels
// hide the symbology panels and their groups. It records the calls it gets. GUI thread.
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ConfigLib;
class ZDDeviceCommand;

class CodeSettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CodeSettingWidget(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("CodeSettingWidget"));
    }
    bool init(QPointer<ZDDeviceCommand> command, const QString &page, bool editable, ConfigLib *lib)
    {
        Q_UNUSED(command)
        Q_UNUSED(lib)
        calls << QStringLiteral("init:%1:%2").arg(page).arg(editable);
        return false;
    }
    void refreshFromConfigLib() { calls << QStringLiteral("refreshFromConfigLib"); }
    void setConfigLib(ConfigLib *lib)
    {
        Q_UNUSED(lib)
        calls << QStringLiteral("setConfigLib");
    }
    QStringList calls;
};
