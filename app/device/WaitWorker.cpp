#include "device/WaitWorker.h"

#include <QEventLoop>
#include <QThread>

namespace {

std::function<void(const QString &)> &showIndication()
{
    static std::function<void(const QString &)> f;
    return f;
}

std::function<void()> &closeIndication()
{
    static std::function<void()> f;
    return f;
}

} // namespace

void setWaitIndication(std::function<void(const QString &text)> show, std::function<void()> close)
{
    showIndication() = std::move(show);
    closeIndication() = std::move(close);
}

WaitWorker::WaitWorker(WaitFunction function, QPointer<ZDDeviceCommand> command, QVariant userData)
    : m_function(function), m_command(std::move(command)), m_userData(std::move(userData))
{
}

void WaitWorker::doWait()
{
    if (m_function)
        m_function(m_command, &m_userData);
    emit waitFinished();
}

int waitWithWorker(const QString &text, WaitFunction function, QPointer<ZDDeviceCommand> command,
                   QVariant userData)
{
    if (command.isNull() || !function)
        return -1;
    if (showIndication())
        showIndication()(text);

    auto *thread = new QThread;
    auto *worker = new WaitWorker(function, command, std::move(userData));
    worker->moveToThread(thread);

    QEventLoop loop;
    QObject::connect(worker, &WaitWorker::waitFinished, &loop, &QEventLoop::quit);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(thread, &QThread::started, worker, &WaitWorker::doWait);

    // No time limit here: the function bounds or reports its own wait.
    thread->start(QThread::InheritPriority);
    loop.exec();

    // The function has returned, so the thread's loop ends at once: wait for it before the worker
    // and the thread go, so no event reaches a released worker and no running thread is deleted.
    thread->quit();
    thread->wait();
    delete worker;
    delete thread;

    if (closeIndication())
        closeIndication()();
    return 0;
}
