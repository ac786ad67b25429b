#include "settingcontrols/ZDVIBRAT.h"

#include <QWidget>

bool ZDVIBRAT::createWidget(QWidget *parent)
{
    // Creates an empty placeholder widget under parent, then lets the base class finish.
    m_widget = new QWidget(parent);
    return ZDControlBase::createWidget(parent);
}
