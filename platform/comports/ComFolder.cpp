/*
 * Maps COM<n> links in a folder to the serial ttys behind them, and creates links for serial
 * devices that have none. A link chain is followed one readlink at a time until a target's
 * canonical folder equals the canonical dev root, so by-id and other intermediate links resolve to
 * a tty name. listComPorts only reads the folder. addMissingLinks first gathers every COM number
 * and link target already present, then the by-id names and the sysfs tty candidates, and hands
 * out numbers in sorted candidate order. The dev and sysfs roots are asked of the device path core
 * at each call.
 */
#include "ComFolder.h"

#include "ComPorts.h"
#include "DevicePathCore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zdcom {
namespace {

// More hops than any sane chain; a loop ends here.
constexpr int kMaxHops = 40;

// Empty when realpath fails, as for a missing path; ttyOfLink stops early on an empty dev root, so
// an empty result never matches it.
std::string canonical(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// "/dev/ttyS0" gives "/dev", "/ttyS0" gives "/", and a bare name gives ".".
std::string dirName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target of a symbolic link as an absolute (not normalised) path; empty for no link.
std::string linkTarget(const std::string &path)
{
    char buffer[PATH_MAX];
    // One byte of the buffer is held back, and a result of 0 or less means no link. A relative
    // target is joined to the link's own folder: "/a/COM1" reading "ttyS0" gives "/a/ttyS0".
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    std::string target(buffer, size_t(n));
    return target[0] == '/' ? target : dirName(path) + '/' + target;
}

// "<prefix><digits>" with nothing after the digits: the number, else -1.
long numberAfter(const std::string &name, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    // At most nine digits keep the value below 1,000,000,000, inside a long; a bare prefix,
    // another prefix or a longer number gives -1.
    if (name.size() <= n || name.compare(0, n, prefix) != 0 || name.size() - n > 9)
        return -1;
    long value = 0;
    for (size_t i = n; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

// COM<n> in canonical spelling only ("COM01" is not COM 1).
unsigned comNumberOfName(const std::string &name)
{
    const long n = numberAfter(name, "COM");
    // "COM01" parses to 1 but differs from "COM1", so it gives 0; to every caller, 0 means the
    // name is no COM name.
    return n >= 1 && n <= 65535 && name == "COM" + std::to_string(n) ? unsigned(n) : 0;
}

bool isCharDevice(const std::string &path)
{
    struct stat st{};
    // stat follows the whole chain, so a dangling link gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool isLink(const std::string &path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool mkpath(const std::string &dir)
{
    if (dir.empty())
        return false;
    for (size_t pos = 1; pos != std::string::npos;) {
        // Creates each prefix that ends before a slash, then the whole path, with mode 0700, and
        // takes EEXIST as success: "/h/d/com" makes "/h", "/h/d" and "/h/d/com" in that order.
        pos = dir.find('/', pos + 1);
        const std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

struct Candidate
{
    int group;          // 0 ttyS, 1 ttyACM, 2 ttyUSB: the order in which numbers are handed out
    long index;
    std::string name;
};

} // namespace

std::string ttyOfLink(const std::string &path)
{
    const std::string devDir = canonical(devpath::core::devRoot());
    if (devDir.empty())
        return std::string();
    std::string current = path;
    // The walk stops at the first target whose canonical folder is the canonical dev root, even if
    // that target is itself a link. Example: "/dev/serial/by-id/x" reading "../../ttyUSB0" gives
    // the folder "/dev/serial/by-id/../..", which is /dev, so the result is "ttyUSB0".
    for (int hop = 0; hop < kMaxHops; ++hop) {
        const std::string target = linkTarget(current);
        if (target.empty())
            return std::string();
        if (canonical(dirName(target)) == devDir)
            return baseName(target);
        current = target;
    }
    return std::string();
}

unsigned char portTypeOfTty(const std::string &ttyName)
{
    if (ttyName.empty())
        return PortTypeOther;
    // The driver is checked first, so a cdc_acm tty is UsbCdc whatever its name; ttyUSB names fall
    // through to Other.
    if (devpath::core::ttyDriver(ttyName) == "cdc_acm")
        return PortTypeUsbCdc;
    if (numberAfter(ttyName, "ttyS") >= 0)
        return PortTypeUart;
    return PortTypeOther;
}

std::vector<ComPortEntry> listComPorts(const std::string &folder)
{
    std::vector<ComPortEntry> ports;
    for (const std::string &name : devpath::core::directoryEntries(folder)) {
        const unsigned number = comNumberOfName(name);
        const std::string link = folder + '/' + name;
        // ttyName can still be empty when the chain ends outside the dev root, as at a pty.
        if (!number || !isLink(link) || !isCharDevice(link))
            continue;
        ComPortEntry entry;
        entry.number = number;
        entry.ttyName = ttyOfLink(link);
        entry.type = portTypeOfTty(entry.ttyName);
        ports.push_back(entry);
    }
    std::sort(ports.begin(), ports.end(),
              [](const ComPortEntry &a, const ComPortEntry &b) { return a.number < b.number; });
    return ports;
}

int addMissingLinks(const std::string &folder)
{
    const std::string devDir = devpath::core::devRoot();
    const std::string sysfs = devpath::core::sysfsRoot();

    // What the folder already holds: every number in use (a dangling link too: its device may
    // come back), and what each link leads to.
    std::set<unsigned> used;
    // firstTargets keeps each link's raw first target. It still matches a candidate's node or
    // by-id path while the device is unplugged and ttyOfLink finds nothing.
    std::set<std::string> linkedTtys, firstTargets;
    for (const std::string &name : devpath::core::directoryEntries(folder)) {
        const unsigned number = comNumberOfName(name);
        if (!number)
            continue;
        used.insert(number);
        const std::string link = folder + '/' + name;
        firstTargets.insert(linkTarget(link));
        const std::string tty = ttyOfLink(link);
        if (!tty.empty())
            linkedTtys.insert(tty);
    }

    // The by-id names udev made, by the tty they lead to.
    std::map<std::string, std::string> byId;
    const std::string byIdDir = devDir + "/serial/by-id";
    for (const std::string &name : devpath::core::directoryEntries(byIdDir)) {
        const std::string tty = ttyOfLink(byIdDir + '/' + name);
        // When several by-id names lead to one tty, the first one listed wins.
        if (!tty.empty() && !byId.count(tty))
            byId[tty] = byIdDir + '/' + name;
    }

    std::vector<Candidate> candidates;
    for (const std::string &name : devpath::core::directoryEntries(sysfs + "/class/tty")) {
        long index = numberAfter(name, "ttyS");
        int group = 0;
        if (index >= 0) {
            // A ttyS without a UART behind it reports type 0 (PORT_UNKNOWN).
            char *end = nullptr;
            // Mode "e" opens the file close-on-exec. A missing file, text without a leading
            // number, or a value of 0 or below skips this ttyS.
            FILE *file = std::fopen((sysfs + "/class/tty/" + name + "/type").c_str(), "re");
            char text[32] = {};
            const size_t n = file ? std::fread(text, 1, sizeof text - 1, file) : 0;
            if (file)
                std::fclose(file);
            text[n] = '\0';
            const long type = std::strtol(text, &end, 10);
            if (n == 0 || end == text || type <= 0)
                continue;
        } else if ((index = numberAfter(name, "ttyACM")) >= 0) {
            group = 1;
        } else if ((index = numberAfter(name, "ttyUSB")) >= 0) {
            group = 2;
        } else {
            continue;
        }
        if (isCharDevice(devDir + '/' + name))
            candidates.push_back({group, index, name});
    }
    // Sorting by group, then index, lets ttyS ports claim their fixed numbers before ACM and USB
    // ports take the lowest free ones. With COM1 present: ttyS0 wants COM1 and is skipped, ttyS1
    // gets COM2, and ttyACM0 gets COM3.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.group != b.group ? a.group < b.group : a.index < b.index;
    });

    int made = 0;
    for (const Candidate &c : candidates) {
        const std::string node = devDir + '/' + c.name;
        const auto id = byId.find(c.name);
        const std::string target = id != byId.end() ? id->second : node;
        // A tty that some link already reaches, or whose node or by-id path some link names
        // directly, gets no second link.
        if (linkedTtys.count(c.name) || firstTargets.count(node) || firstTargets.count(target))
            continue;
        unsigned number = 0;
        if (c.group == 0) {
            if (c.index + 1 > 65535 || used.count(unsigned(c.index + 1)))
                continue;
            number = unsigned(c.index + 1);
        } else {
            for (unsigned n = 1; n <= 65535 && !number; ++n)
                if (!used.count(n))
                    number = n;
            if (!number)
                continue;
        }
        if (::symlink(target.c_str(), (folder + "/COM" + std::to_string(number)).c_str()) != 0)
            continue;
        // Recording the number and the tty keeps later candidates in this pass from reusing
        // either.
        used.insert(number);
        linkedTtys.insert(c.name);
        ++made;
    }
    return made;
}

int addMissingDefaultLinks()
{
    const char *set = std::getenv("ZD_COM_DIR");
    if (set && *set)
        return 0;
    const std::string folder = comFolder();
    if (!mkpath(folder))
        return 0;
    return addMissingLinks(folder);
}

} // namespace zdcom
