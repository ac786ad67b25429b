#pragma once
// The COM folder as a list of ports: which links name a present tty, which tty stands behind a
// link, what kind of port it is, and the links the default folder gets for the machine's serial
// devices. Plain C++ (the port library and the device kit both use it). Any thread; two
// processes adding links at once may both try a number, and the second link() simply fails.

#include <string>
#include <vector>

namespace zdcom {

// Port types as the serial port listing reports them.
enum PortType : unsigned char {
    PortTypeOther = 0,      // also USB serial converters: a real UART behind them needs the rate search
    PortTypeUsbCdc = 7,     // a tty of the cdc_acm driver
    PortTypeUart = 8,       // a platform UART (ttyS*)
};

struct ComPortEntry
{
    unsigned number = 0;
    std::string ttyName;    // the tty in the dev root behind the link ("ttyACM0"), or empty
    unsigned char type = PortTypeOther;
};

// The first target in the link chain of `path` that lies directly in the dev root ($ZD_DEV_ROOT,
// else /dev), by name; empty when none does (a link to a pty) or the chain is broken or loops.
std::string ttyOfLink(const std::string &path);

// The type of a tty by name: cdc_acm -> 7, ttyS* -> 8, anything else 0.
unsigned char portTypeOfTty(const std::string &ttyName);

// Links COM<n> of `folder` that lead to a character device, numbers 1 to 65535, sorted.
// A link whose target is absent keeps its number but is not listed.
std::vector<ComPortEntry> listComPorts(const std::string &folder);

// Adds a link for every serial device of the machine that has none yet: ttyS<k> whose sysfs
// "type" shows a UART gets COM<k+1> when that name is free; ttyACM* and ttyUSB* get the lowest
// free number, linked to their /dev/serial/by-id name when udev made one (so a device keeps its
// number over re-plugging), else to the node. Returns the number of links made.
int addMissingLinks(const std::string &folder);

// addMissingLinks on the default folder, only when ZD_COM_DIR is unset (a set folder is taken
// as it is). The folder is created when missing.
int addMissingDefaultLinks();

} // namespace zdcom
