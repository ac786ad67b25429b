#pragma once
// Small network-group fixtures shared by the editor tests: records built from the maps the kit
// reports for group members, and a main window that counts its waiting widget and holds toasts.

#include "devicelist/NetGroupDeviceInfo.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QStringList>
#include <QWidget>

namespace netgrouptest {

inline QString macOf(int n) { return QStringLiteral("02:00:00:00:%1:%2").arg(n / 256, 2, 16, QLatin1Char('0')).arg(n % 256, 2, 16, QLatin1Char('0')); }
inline QString snOf(int n) { return QStringLiteral("SN%1").arg(n, 6, 10, QLatin1Char('0')); }
inline QString ipOf(int n) { return QStringLiteral("198.51.100.%1").arg(100 + n % 100); }

// The information map of device n as the kit reports it.
inline QMap<QString, QString> deviceMap(int n)
{
    return {{"Serial Number", snOf(n)}, {"MAC Address", macOf(n)},  {"Ip Address", ipOf(n)},
            {"Product Name", "SimScan 500"}, {"Supp Gr", "1"},       {"Gr sync mode", "0<0-1>"},
            {"Gr sync min", "1<1-48>"},      {"Gr sync max", "1<1-48>"}, {"Gr mode", "0<0-2>"}};
}

inline NetGroupDeviceInfo ungroupedRecord(int n)
{
    auto m = deviceMap(n);
    m.insert("Gr En", "0");
    m.insert("Gr Role", "2");
    m.insert("Gr ID", "0");
    return NetGroupDeviceInfo(m);
}

// Master n of group `name` with the given slaves (device numbers).
inline NetGroupDeviceInfo masterRecord(int n, const QString &name, const QList<int> &slaves)
{
    auto m = deviceMap(n);
    m.insert("Gr En", "1");
    m.insert("Gr Role", "1");
    m.insert("Gr ID", "1");
    m.insert("Gr Name", name);
    QStringList list;
    for (int s : slaves)
        list.append(QStringLiteral("<%1,%2,%3>").arg(ipOf(s), macOf(s), snOf(s)));
    m.insert("Gr slave", list.join(','));
    return NetGroupDeviceInfo(m);
}

inline NetGroupDeviceInfo slaveRecord(int n, int master, const QString &name, const QString &id, bool online = true)
{
    auto m = deviceMap(n);
    m.insert("Gr En", "1");
    m.insert("Gr Role", "2");
    m.insert("Gr ID", id);
    m.insert("Gr Name", name);
    m.insert("Gr Mst MAC", macOf(master));
    m.insert("Gr Mst SN", snOf(master));
    m.insert("Gr Mst IP", ipOf(master));
    if (!online)
        m.insert("Online", "0");
    return NetGroupDeviceInfo(m);
}

// A main window that counts the waiting widget's showing and closing.
class OverlayFrame : public QWidget, public IMainFrameOverlay
{
public:
    OverlayFrame()
    {
        resize(800, 600);
        ::mainFrame = this;
    }
    ~OverlayFrame() override { ::mainFrame = nullptr; }
    void showWaittingDlg(QString, QString, FunCancelClicked, QObject *) override
    {
        ++shown;
        waiting = true;
    }
    void closeWaittingDlg() override
    {
        ++closed;
        waiting = false;
    }
    QStringList toasts() const
    {
        QStringList out;
        for (ToastLabel *t : findChildren<ToastLabel *>())
            out.append(t->text());
        return out;
    }
    int shown = 0;
    int closed = 0;
    bool waiting = false;
};

} // namespace netgrouptest
