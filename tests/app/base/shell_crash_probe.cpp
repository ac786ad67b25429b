// Starts the shell's data root and crash handler, then dies of the fatal signal named by the
// first argument (segv, abort, fpe, bus, ill). Used by the crash report test.
#include "base/ZDConfig.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

[[gnu::noinline]] void crashHere(const char *kind)
{
    if (std::strcmp(kind, "segv") == 0) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(kind, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(kind, "fpe") == 0) {
        std::raise(SIGFPE);
    } else if (std::strcmp(kind, "bus") == 0) {
        std::raise(SIGBUS);
    } else if (std::strcmp(kind, "ill") == 0) {
        __builtin_trap();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ZDConfig::instance()->init();
    crashHere(argc > 1 ? argv[1] : "segv");
    return 0; // not reached for a known kind
}
