#pragma once
// COM port numbers on Linux: COM n is the symbolic link "COM<n>" in the COM folder, pointing at a
// tty device. This layer finds and opens such ports; it creates no links. Any thread.

#include <string>

namespace zdcom {

// The COM folder: $ZD_COM_DIR, else "<data root>/com". The data root is $ZD_DATA_PATH followed by
// "/Morvane" (unless its last folder is already named so, ignoring case), else
// ${XDG_DATA_HOME:-~/.local/share}/Morvane. Read at every call.
std::string comFolder();
std::string comLinkPath(unsigned comNumber);

// The port library's error codes of an open: 2 missing, 5 denied or in use, 1 anything else.
int openErrorCode(int errnoValue);

struct TtyOpen
{
    int fd = -1;        // open, locked and in raw mode on success
    int error = 0;      // port library error code on failure
    int sysError = 0;   // errno of the failing call
};

// Opens the tty behind COM n: a missing link or a target that is no character device gives 2.
TtyOpen openComPort(unsigned comNumber);
// Opens a tty device path: O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC, then flock(LOCK_EX|LOCK_NB)
// (held elsewhere: 5) and TIOCEXCL, then raw mode with CLOCAL|CREAD keeping rate and framing.
TtyOpen openTtyDevice(const std::string &path);

// Discards pending output (a line held by flow control never delays the close), then closes.
void closeTty(int fd);

} // namespace zdcom
