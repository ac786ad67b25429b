#include "base/UsableCores.h"

#include <QThread>

#include <cerrno>
#include <sched.h>

#include <algorithm>

int usableCoreCount()
{
    // A mask of more processors than cpu_set_t holds needs a larger set: grow until it fits.
    for (int processors = CPU_SETSIZE; processors <= 65536; processors *= 2) {
        cpu_set_t *set = CPU_ALLOC(processors);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(bytes, set);
        const int read = sched_getaffinity(0, bytes, set);
        const int count = read == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read == 0)
            return std::max(1, count);
        if (errno != EINVAL)
            break;
    }
    return std::max(1, QThread::idealThreadCount());
}
