/*
 * Turns SIGTERM and SIGINT into a call on the GUI thread through a self-pipe. The handler writes
 * the signal number as one byte, and the notifier's slot drains the pipe and ends the event loop.
 */
#include "shell/ExitSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

extern "C" void onExitSignal(int signalNumber)
{
    // errno is saved and restored because write may change it under the interrupted code.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
} // namespace

ExitSignals::ExitSignals(QObject *parent)
    : QObject(parent)
{
    // Only the first instance installs the pipe and handlers; a later one stays inactive.
    // Non-blocking ends keep the handler from blocking on a full pipe and let the read loop stop
    // once the pipe is drained.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::onReadable);

    struct sigaction action = {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

ExitSignals::~ExitSignals()
{
    if (!m_notifier)
        return;
    // Default actions return before the pipe closes, so the handler never writes to a closed
    // descriptor.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ExitSignals::onReadable()
{
    unsigned char byte = 0;
    int last = 0;
    // Several pending bytes collapse into one exit, reported with the last signal read.
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last == 0)
        return;
    qInfo() << "Exit signal" << last << "received: closing";
    emit exitRequested(last);
    QCoreApplication::exit(0);
}
