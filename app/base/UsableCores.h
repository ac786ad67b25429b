#pragma once
// How many processors this process may run on: its affinity mask (a `taskset` pinning, a
// container's cpuset), which QThread::idealThreadCount does not read. Whoever sizes a set of
// worker threads for CPU work asks here.

// The processors in the calling thread's affinity mask; the online count when the mask cannot
// be read. At least 1.
int usableCoreCount();
