#include "tools/firmware/UpgradePool.h"

#include <QThreadPool>

QThreadPool *firmwareUpgradePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(kFirmwareUpgradeThreads);
        p->setObjectName(QStringLiteral("FirmwareUpgradePool"));
        return p;
    }();
    return pool;
}
