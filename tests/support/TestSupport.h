#pragma once
// Helpers shared by every test program.

#include <QString>
#include <QtTest/QTest>

#include <functional>

namespace zdtest {

// True when every non-loopback IPv4 address of this machine is one of the two test hosts
// (198.51.100.1, 198.51.100.2) and at least one of them exists: we run inside the private
// network namespace of scripts/netns-run.sh, where nothing can leave the machine.
// `why` receives the reason when false.
bool insideTestNetwork(QString *why = nullptr);

// True when ZD_COM_DIR is set and names an existing folder below the temporary location,
// so serial-port tests can only ever meet the pseudo-terminals they linked there.
bool comDirIsTemporary(QString *why = nullptr);

// Points ZD_COM_DIR, ZD_SYSFS_ROOT and ZD_DEV_ROOT at empty folders of this process's own
// (made once, removed at exit), so a device scan lists and probes none of the machine's serial
// ports or USB devices. Call it before the first scan; false when no folder could be made.
bool usePrivatePortFolders();

// Puts the guard in front of Qt Test's message handler now, which otherwise happens on the
// first pass of the event loop: messages of worker threads then bypass Qt Test's logger, which
// is not safe for them (tests/support/ThreadSafeTestLog.cpp). Call it in initTestCase() before
// installing a message handler of the test's own that passes messages on to the one before.
// False before the test run has started or when another handler than Qt Test's is in place.
bool guardTestLog();

// Takes the lock `name` of this network namespace for the rest of the process; false (with the
// reason) when another process of the namespace holds it. A test whose simulated devices answer
// broadcasts on a fixed port needs the namespace to itself, since every copy's devices answer
// every copy's broadcasts. CTest keeps such tests apart with RESOURCE_LOCK `name`; with this
// lock taken first, a copy started by hand beside another stops at once and says why.
bool holdNamespaceLock(const QString &name, QString *why = nullptr);

// A loopback TCP port that refuses connections while this object lives: bound, never listening,
// so no other program can take it meanwhile. A port merely found free (listen, read the number,
// close) can be taken a moment later by any program of the test network, which then answers.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    // 0 when no port could be bound.
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// Runs `call` from an event loop, as the program runs everything from its main loop; true when
// the call ended that loop, as the program's quit ends its main loop (QCoreApplication::quit
// ends every loop of the thread). The application's own loop runs around it, so that the mark a
// quit leaves on the thread is cleared once it has ended and later loops of the test run again.
// Not from inside an event loop.
bool endsEventLoop(const std::function<void()> &call);

// The two test host addresses.
inline const char *testHostA() { return "198.51.100.1"; }
inline const char *testHostB() { return "198.51.100.2"; }

// The upper bound for a check that only guards against a hang or against work that grows with
// a value (a range of billions expanded instead of read as a range, a wait left to run out): a
// loaded machine can hold a test back for tens of seconds, so a tighter figure belongs in a
// benchmark. Half of the two minutes the program's longest waits take.
constexpr int kHangBoundMs = 60000;

// Sets an environment variable (or, with a null value, unsets it) for the scope, and puts back
// what was there before: the library waits that tests lengthen are read from the environment.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_kept(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name, m_kept);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_kept;
};

} // namespace zdtest

// Skip the current test function unless it runs inside the test network namespace.
#define ZD_REQUIRE_TEST_NETWORK()                                                    \
    do {                                                                             \
        QString zdWhy_;                                                              \
        if (!zdtest::insideTestNetwork(&zdWhy_))                                     \
            QSKIP(qPrintable(QStringLiteral("not inside the test network: ") + zdWhy_)); \
    } while (0)

// Skip the current test function unless ZD_COM_DIR is a private temporary folder.
#define ZD_REQUIRE_TEMP_COM_DIR()                                                    \
    do {                                                                             \
        QString zdWhy_;                                                              \
        if (!zdtest::comDirIsTemporary(&zdWhy_))                                     \
            QSKIP(qPrintable(QStringLiteral("unsafe COM folder: ") + zdWhy_));      \
    } while (0)
