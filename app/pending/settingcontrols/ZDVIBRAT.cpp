#include "settingcontrols/ZDVIBRAT.h"

#include "controls/ZDControlsMnt.h"

#include <QWidget>

bool ZDVIBRAT::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    return ZDControlBase::createWidget(parent);
}

ZDControlBase *createVibrateControl(QObject *parent)
{
    return new ZDVIBRAT(parent);
}
