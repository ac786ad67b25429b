#pragma once
// Stand-in for the image pre-processing editor until the setting controls build it: a line edit
// whose every edit is reported (the method table is the real one). GUI thread.

#include "device/ZDDeviceCommand.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;

class PreImageMethodTable;

class ZDPreImageDlg : public QWidget
{
    Q_OBJECT
public:
    ZDPreImageDlg(QPointer<ZDDeviceCommand> command, PreImageMethodTable *table, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QLineEdit *lineEdit() const { return m_edit; }

signals:
    void signal_change(QString value);

private:
    QLineEdit *m_edit = nullptr;
};
