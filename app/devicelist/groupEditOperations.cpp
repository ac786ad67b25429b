// The editing operations of the network-group editor, started by the new-group button, the
// selected row's buttons and the device list's add button.

#include "groupEditWidget.h"

#include <QDebug>

void groupEditWidget::showNewGroupDlg()
{
    qDebug() << "groupEditWidget::showNewGroupDlg...";
}

void groupEditWidget::onClickGroupNameDelBtn()
{
    qDebug() << "groupEditWidget::onClickGroupNameDelBtn...";
}

void groupEditWidget::onClickGroupNameRenameBtn()
{
    qDebug() << "groupEditWidget::onClickGroupNameRenameBtn...";
}

void groupEditWidget::onClickGroupAddDeviceBtn()
{
    qDebug() << "groupEditWidget::onClickGroupAddDeviceBtn...";
}

void groupEditWidget::addDevToNetGroupSlot(QMap<QString, QString> mapDevInfos)
{
    qDebug() << "groupEditWidget::addDevToNetGroupSlot..." << mapDevInfos.value(QStringLiteral("Serial Number"));
}

void groupEditWidget::onClickGroupDevMasterBtn()
{
    qDebug() << "groupEditWidget::onClickGroupDevMasterBtn...";
}

void groupEditWidget::onClickGroupDevDelBtn()
{
    qDebug() << "groupEditWidget::onClickGroupDevDelBtn...";
}

void groupEditWidget::onClickGroupDevEditAttrBtn()
{
    qDebug() << "groupEditWidget::onClickGroupDevEditAttrBtn...";
}

void groupEditWidget::onClickGroupDevUpBtn()
{
    qDebug() << "groupEditWidget::onClickGroupDevUpBtn...";
}

void groupEditWidget::onClickGroupDevDownBtn()
{
    qDebug() << "groupEditWidget::onClickGroupDevDownBtn...";
}
