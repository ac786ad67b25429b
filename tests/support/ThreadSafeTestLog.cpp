// Linked into every test program: keeps messages of worker threads away from Qt Test's logger.
//
// Qt Test's message handler names the running test function and data row in every line it
// prints. When a worker thread (a device scan, a socket worker) logs at the moment the main
// thread moves on to the next row, the handler reads a row name the main thread has just freed,
// and the test program dies with signal 11. So, once the test run has started, a handler of
// our own goes in front of Qt Test's: messages of the main thread still pass through Qt Test
// (QTest::ignoreMessage, the test's name on every line), those of other threads are printed
// directly, with the thread's name in place of the test's. A handler a test (or the code
// under test) has put in place itself is left alone: it gets every message, as before.

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include "TestSupport.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

QtMessageHandler g_testLogHandler = nullptr;
std::mutex g_printLock;

const char *typeLabel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "QDEBUG";
    case QtInfoMsg: return "QINFO";
    case QtWarningMsg: return "QWARN";
    case QtCriticalMsg: return "QCRITICAL";
    case QtFatalMsg: return "QFATAL";
    }
    return "QMSG";
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        g_testLogHandler(type, context, message);
        return;
    }
    QString thread = QThread::currentThread()->objectName();
    if (thread.isEmpty())
        thread = QString::number(quintptr(QThread::currentThreadId()), 16);
    const bool namedCategory = context.category && qstrcmp(context.category, "default") != 0;
    const QByteArray line = QStringLiteral("%1 : [thread %2] %3%4\n")
                                .arg(QLatin1String(typeLabel(type)), thread,
                                     namedCategory ? QLatin1String(context.category) + QLatin1String(": ") : QString(),
                                     message)
                                .toLocal8Bit();
    std::lock_guard<std::mutex> lock(g_printLock);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

bool isQtTestFunction(QtMessageHandler handler)
{
    Dl_info where;
    return handler && dladdr(reinterpret_cast<void *>(handler), &where) && where.dli_fname
        && std::strstr(where.dli_fname, "libQt5Test");
}

// Called as the application object is made; Qt Test installs its handler later, when the run
// starts inside QTest::qExec. The event loop's first pass comes after that, within a test function.
void installWhenTestsRun()
{
    if (QTest::currentTestFunction())
        zdtest::guardTestLog();
    else
        QTimer::singleShot(0, installWhenTestsRun);
}

} // namespace

bool zdtest::guardTestLog()
{
    if (g_testLogHandler)
        return true;
    if (!QTest::currentTestFunction())
        return false; // Qt Test's handler is not in place yet
    // Peek at the handler in place (for that instant Qt's default one prints).
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    if (!isQtTestFunction(current)) {
        qInstallMessageHandler(current);
        return false;
    }
    g_testLogHandler = current;
    qInstallMessageHandler(handleMessage);
    return true;
}

Q_COREAPP_STARTUP_FUNCTION(installWhenTestsRun)
