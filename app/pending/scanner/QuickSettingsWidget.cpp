/*
 * Builds the quick settings page as a vertical stack: an 80-pixel device card above a stretching
 * note saying the page is not built. Each page call from the frame appends its name to calls, so
 * tests can check the order of calls. setConnector also passes the connector to the card and
 * reports whether it is non-null; the other page calls answer true.
 */
#include "scanner/QuickSettingsWidget.h"

#include "base/ZDI18nUtil.h"
#include "devicelist/DeviceCardWidget.h"

#include <QLabel>
#include <QVBoxLayout>

QuickSettingsWidget::QuickSettingsWidget(QWidget *parent)
    : IPluginWidget(parent)
{
    setObjectName(QStringLiteral("QuickSettingsWidget"));
    auto *layout = new QVBoxLayout(this);
    m_card = new DeviceCardWidget(this);
    m_card->setObjectName(QStringLiteral("widgetDeviceCard"));
    m_card->setFixedHeight(80);
    layout->addWidget(m_card);
    auto *note = new QLabel(translateText(QStringLiteral("#IDS_ToolNotBuilt")), this);
    note->setObjectName(QStringLiteral("labelNotBuilt"));
    // Stretch factor 1 gives the note all the spare height, keeping the card at the top.
    layout->addWidget(note, 1);
}

bool QuickSettingsWidget::setConnector(QPointer<ZDDeviceConnector> c, QVariant)
{
    calls << QStringLiteral("setConnector");
    connector = c;
    m_card->setDevice(c);
    // False when the frame hands over a null connector; the card still receives it.
    return bool(c);
}

bool QuickSettingsWidget::stopWork()
{
    calls << QStringLiteral("stopWork");
    return true;
}

bool QuickSettingsWidget::enter(QVariant)
{
    calls << QStringLiteral("enter");
    return true;
}

bool QuickSettingsWidget::leave(QVariant)
{
    calls << QStringLiteral("leave");
    return true;
}

bool QuickSettingsWidget::aboutToClose(QVariant)
{
    calls << QStringLiteral("aboutToClose");
    return true;
}

void QuickSettingsWidget::locate(QVariant)
{
    calls << QStringLiteral("locate");
}

void QuickSettingsWidget::renameConfigLib(int id, const QString &name)
{
    // Records both arguments, e.g. id 3 and name "Lib A" give "renameConfigLib:3:Lib A".
    calls << QStringLiteral("renameConfigLib:%1:%2").arg(id).arg(name);
}
