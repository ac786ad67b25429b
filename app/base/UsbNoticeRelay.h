#pragma once
// The program's USB change notices, handed down from the shell (which owns the watcher) to the
// pages below it that follow a device's removal. The shell connects its watcher's arrival signal
// to deviceArrival at the start; a page connects to the relay and never sees the shell.
// GUI thread.

#include <QObject>
#include <QString>

class UsbNoticeRelay : public QObject
{
    Q_OBJECT
public:
    static UsbNoticeRelay *instance();

signals:
    void deviceArrival(bool bAdd, bool bRemove, QString strUsbPath);

private:
    UsbNoticeRelay() = default;
};
