#pragma once
// Shared set-up of the widget tests: data root from the test wrapper, resources, and a way to
// act on the modal dialog a call under test is about to run.

#include "WidgetResources.h"
#include "ZDConfig.h"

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
// five seconds, so a dialog that never opens cannot hang the test).
template <typename T>
void whenModal(std::function<void(T *)> action, QWidget *notThis = nullptr)
{
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=]() {
        auto *modal = dynamic_cast<T *>(QApplication::activeModalWidget());
        if (modal && modal != notThis) {
            action(modal);
            return;
        }
        if (!deadline->hasExpired())
            QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace widgettest
