#pragma once
// Crash reports for fatal signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL).
//
// On such a signal the handler writes "crash dump:<path>" to stderr, writes a text report
// (signal, fault address, version, backtrace) to
//   <dataRoot>/dump/crash_<yyyyMMdd_HH.mm.ss>_<version>.dmp
// (or <dataRoot>/<name> when the dump folder cannot be created), starts the reporter program
// with the report path and "en" when that program exists, then lets the signal end the
// process as it would have without the handler. With an empty data root no file is written.
// The handler itself only makes async-signal-safe calls; everything else is prepared here.
// In the address-sanitizer build the sanitizer has put its own handlers in place before main();
// install() replaces them (the sanitizer allows it by default: allow_user_segv_handler=1), so
// that build writes the same report and ends by the same signal.

namespace zdcrash {

// Installs the handler for the five signals. Strings are copied; later calls replace them.
// Returns false when a string is too long or a handler could not be installed.
bool install(const char *dataRoot, const char *versionLower, const char *reporterPath);

} // namespace zdcrash
