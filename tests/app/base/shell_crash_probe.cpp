// Starts the shell's data root and crash handler, then dies of the fatal signal named by the
// first argument (segv, abort, fpe, bus, ill). Used by the crash report test.
#include "base/ZDConfig.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

[[gnu::noinline]] void crashHere(const char *kind)
{
    if (std::strcmp(kind, "segv") == 0) {
        // A real access fault on a page that forbids access. A store through a null pointer
        // would be undefined behaviour, which the sanitizer build stops before any signal.
        void *page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED)
            *static_cast<volatile int *>(page) = 1;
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
