#pragma once
// Stand-ins for the image pre-processing editor until the setting controls build it: the method
// table gives a value's readable text as the value itself, and the pipeline editor is a line
// edit whose every edit is reported. GUI thread.

#include "device/ZDDeviceCommand.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;

class PreImageMethodTable
{
public:
    void load(const QString &limit)
    {
        if (!m_loaded)
            m_limit = limit;
        m_loaded = true;
    }
    QString describeValue(const QString &value) const { return value; }

private:
    QString m_limit;
    bool m_loaded = false;
};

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
