/*
 * Finds the COM folder from environment variables at each call, and opens ttys for exclusive raw
 * use. openComPort checks that the link resolves to a character device. openTtyDevice then opens,
 * locks, sets TIOCEXCL and writes raw mode, and it closes the descriptor on any failed step, so
 * only a fully prepared fd is returned. Each failure carries both errno and the port library code
 * from openErrorCode.
 */
#include "ComPorts.h"

#include "TtyLine.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zdcom {
namespace {

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string dataRoot()
{
    std::string root = env("ZD_DATA_PATH");
    if (!root.empty()) {
        // Trailing slashes are removed first so the last folder name can be found: "/data//"
        // becomes "/data", whose last part differs from the fixed folder name, so that name is
        // appended.
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        const size_t slash = root.rfind('/');
        const std::string last = slash == std::string::npos ? root : root.substr(slash + 1);
        if (strcasecmp(last.c_str(), "Morvane") == 0)
            return root;
        return root + "/Morvane";
    }
    std::string base = env("XDG_DATA_HOME");
    if (base.empty())
        base = env("HOME") + "/.local/share";
    return base + "/Morvane";
}

} // namespace

std::string comFolder()
{
    const std::string dir = env("ZD_COM_DIR");
    if (!dir.empty())
        return dir;
    return dataRoot() + "/com";
}

std::string comLinkPath(unsigned comNumber)
{
    return comFolder() + "/COM" + std::to_string(comNumber);
}

int openErrorCode(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return 0;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return 2;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return 5;
    default:
        return 1;
    }
}

TtyOpen openTtyDevice(const std::string &path)
{
    TtyOpen result;
    // O_NONBLOCK keeps open from waiting on the modem lines.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.sysError = errno;
        result.error = openErrorCode(errno);
        return result;
    }
    // The advisory lock tells other programs (and other handles) that the port is taken.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result.sysError = errno;
        result.error = errno == EWOULDBLOCK ? 5 : openErrorCode(errno);
        ::close(fd);
        return result;
    }
    ioctl(fd, TIOCEXCL);
    TtyImage image{};
    if (!readImage(fd, image)) {
        result.sysError = errno;
        // A path that opens but is no tty fails TCGETS2 with ENOTTY and is reported as missing
        // (2).
        result.error = errno == ENOTTY ? 2 : openErrorCode(errno);
        ::close(fd);
        return result;
    }
    makeRaw(image);
    if (!writeImage(fd, image)) {
        result.sysError = errno;
        result.error = openErrorCode(errno);
        ::close(fd);
        return result;
    }
    result.fd = fd;
    return result;
}

TtyOpen openComPort(unsigned comNumber)
{
    TtyOpen result;
    const std::string link = comLinkPath(comNumber);
    struct stat st{};
    // stat follows the link, so a dangling COM link, or one ending at something other than a
    // character device, is reported missing (2) without trying open.
    if (::stat(link.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        result.sysError = ENOENT;
        result.error = 2;
        return result;
    }
    return openTtyDevice(link);
}

void closeTty(int fd)
{
    if (fd < 0)
        return;
    flushOutput(fd);
    ::close(fd);
}

} // namespace zdcom
