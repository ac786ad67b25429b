#pragma once
// Shared set-up of the widget tests: data root from the test wrapper, resources, and a way to
// act on the modal dialog a call under test is about to run.

#include "base/ZDConfig.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

namespace widgettest {

inline void initEnvironment()
{
    ZDConfig::instance()->setDataRootForTest(QString::fromLocal8Bit(qgetenv("ZD_DATA_PATH")));
    initWidgetResources();
}

// Calls `action` with the next modal widget of type T that appears (polling for at most
// ten seconds, so a dialog that never opens cannot hang the test). Delete the returned poll
// timer to call the action off.
template <typename T>
QTimer *whenModal(std::function<void(T *)> action, QWidget *notThis = nullptr)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout, poll, [=]() {
        auto *modal = dynamic_cast<T *>(QApplication::activeModalWidget());
        const bool found = modal && modal != notThis;
        if (!found && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (found)
            action(modal);
    });
    poll->start();
    return poll;
}

} // namespace widgettest
