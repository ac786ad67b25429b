#pragma once
// Stand-in for the command search popup until it is built: a small popup for a command model that
// says the search is not built yet. GUI thread.
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

class ZDSearchCmd : public QWidget
{
    Q_OBJECT
public:
    ZDSearchCmd(QPointer<ZDDeviceCommand> command, QWidget *parent)
        : QWidget(parent, Qt::Popup)
        , command(command)
    {
        setObjectName(QStringLiteral("ZDSearchCmd"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(translateText(QStringLiteral("#IDS_ToolNotBuilt")), this));
    }
    QPointer<ZDDeviceCommand> command;
};
