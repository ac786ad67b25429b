#pragma once
// DeviceAliasEditDlg: edits the alias of one device. A device whose information carries the key
// "P Alias" keeps its alias itself: OK sends the new alias by broadcast through the device kit
// and waits (bounded) for the device's answer. Any other device has a local alias only, which
// must not be another device's. The caller stores aliasText() as the local alias after
// acceptance in both cases. GUI thread only.

#include "ZDDeviceKitTypes.h"
#include "widgets/NDialogEx.h"

#include <QTimer>

class QLineEdit;

class DeviceAliasEditDlg : public NDialogEx
{
    Q_OBJECT
public:
    // The parent is always the main window.
    DeviceAliasEditDlg();
    ~DeviceAliasEditDlg() override;

    // Keeps the map and shows the current alias: "P Alias" when present, else "L Alias".
    void setDeviceInfo(const ZDDeviceInfoMap &info);
    QString aliasText() const;
    // True when the device holds its alias (the key decides, not its value).
    bool isDeviceHeld() const;

    QLineEdit *aliasEditor() const { return m_aliasEditor; }
    // Tests only: the wait for the device's answer (20 000 ms otherwise).
    void setReplyTimeoutForTest(int ms) { m_replyTimer.setInterval(ms); }

    bool onConfirm() override;

public slots:
    void OnDeviceAliasChanged(QString device_sn, QString device_mac, int result);

private:
    void onReplyTimeout();
    void setWaiting(bool waiting);

    ZDDeviceInfoMap m_info;
    QLineEdit *m_aliasEditor = nullptr;
    QTimer m_replyTimer;
};
