// Saving the network groups to the devices: send each changed, online record's group text,
// repeat every text on each tick until every record is answered or the 100th tick, then one
// toast. A record counts as answered once its save state is not 0 (1 accepted, 2 failed); a
// refusal keeps it changed, so the user is asked again on leaving and the next save resends it.

#include "groupEditWidget.h"

#include "GroupDeviceBtnsWidget.h"
#include "GroupNameBtnsWidget.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "widgets/MainFrameHandle.h"

#include <QDebug>
#include <QTimer>

namespace {

constexpr int kMaxSaveTicks = 100;

void toast(const char *key)
{
    showToast(translateText(QLatin1String(key)), 3000, 12);
}

} // namespace

groupEditWidget::~groupEditWidget()
{
    // A save still waiting must not leave the main window's waiting widget up.
    if (saveTimer) {
        saveTimer->stop();
        closeWaitingDlg();
    }
}

bool groupEditWidget::hasUnsavedChanges() const
{
    for (const NetGroupDeviceInfo &d : devices) {
        if (d.isChanged() && d.isOnline())
            return true;
    }
    return false;
}

void groupEditWidget::saveNewGroup()
{
    if (saveTimer) {
        qWarning() << "groupEditWidget::saveNewGroup...ignored: a save is still running";
        return;
    }
    pending.clear();
    QList<QString> texts;
    auto take = [&](NetGroupDeviceInfo &r) {
        const QString problem = netGroupTextProblem(r);
        if (!problem.isEmpty()) {
            // Never sent: it fails at once and stays changed.
            qWarning().noquote() << "groupEditWidget::saveNewGroup...not sent to" << r.getSN() << r.getMAC() << ":"
                                 << problem;
            r.setSaveState(2);
        } else {
            texts.append(r.groupString());
            r.setSaveState(0);
        }
        pending.append(r);
    };
    for (NetGroupDeviceInfo &r : devices) {
        if (r.isChanged() && r.isOnline())
            take(r);
    }
    if (pending.isEmpty()) {
        if (!selectedRowWidget) {
            toast("#IDS_SaveConfig_Nothing");
            return;
        }
        // Nothing changed but a row is selected: write that whole group again.
        QString key;
        if (auto *g = qobject_cast<GroupNameBtnsWidget *>(selectedRowWidget.data()))
            key = g->getGroupKey();
        else if (auto *m = qobject_cast<GroupDeviceBtnsWidget *>(selectedRowWidget.data()))
            key = m->device().getGroupKey();
        for (NetGroupDeviceInfo &r : devices) {
            if (r.getGrEn() == QLatin1String("1") && r.getGroupKey() == key) {
                r.setChanged(true);
                take(r);
            }
        }
    }
    saveTexts = texts;
    qDebug().noquote() << "groupEditWidget::saveNewGroup...groupInfoList=" << saveTexts;
    sendTexts();
    showWaitingDlg(translateText(QStringLiteral("#IDS_Config_Saving")), QString(), nullptr, nullptr);
    saveTicks = 0;
    saveTimer = new QTimer(this);
    connect(saveTimer, &QTimer::timeout, this, &groupEditWidget::onTimeout);
    saveTimer->start(saveIntervalMs);
}

void groupEditWidget::sendTexts()
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    for (const QString &text : qAsConst(saveTexts))
        kit->setDeviceNetworkGroup(text);
}

void groupEditWidget::deviceNetworkGroup(QString device_sn, QString device_mac, int result)
{
    // Answers are matched against the last save, whenever they come.
    for (NetGroupDeviceInfo &p : pending) {
        if (p.getSN() != device_sn || p.getMAC() != device_mac)
            continue;
        const bool accepted = result == 1;
        p.setSaveState(accepted ? 1 : 2);
        if (accepted)
            p.setChanged(false);
        for (NetGroupDeviceInfo &r : devices) {
            if (r.getSN() == p.getSN() && r.getMAC() == p.getMAC() && r.getGrMstIP() == p.getGrMstIP()
                && r.getGrMstMAC() == p.getGrMstMAC() && r.getGrMstSN() == p.getGrMstSN()) {
                r.setSaveState(p.getSaveState());
                r.setChanged(p.isChanged());
                break;
            }
        }
        return;
    }
}

void groupEditWidget::onTimeout()
{
    ++saveTicks;
    int answered = 0;
    int failed = 0;
    for (const NetGroupDeviceInfo &p : qAsConst(pending)) {
        if (p.getSaveState() == 0)
            continue;
        qDebug().noquote() << "groupEditWidget::onTimeout...sn=" << p.getSN() << "state=" << p.getSaveState();
        ++answered;
        failed += p.getSaveState() == 2 ? 1 : 0;
    }
    if (answered == pending.size()) {
        finishSave(failed > 0);
        return;
    }
    sendTexts();
    if (saveTicks >= kMaxSaveTicks)
        finishSave(true);
}

void groupEditWidget::finishSave(bool failed)
{
    closeWaitingDlg();
    toast(failed ? "#IDS_SaveGroup_Fail" : "#IDS_SaveGroup_Success");
    saveTimer->stop();
    saveTimer->deleteLater();
    saveTimer = nullptr;
}
