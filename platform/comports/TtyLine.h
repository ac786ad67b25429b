#pragma once
// Line settings of a tty through termios2 (BOTHER, so any rate such as 14400 works). This header
// brings the kernel's termios2 and must not meet <termios.h> in one translation unit.

#include <asm/termbits.h>
#include <cstdint>

namespace zdcom {

using TtyImage = struct termios2;

bool readImage(int fd, TtyImage &image);          // TCGETS2
bool writeImage(int fd, const TtyImage &image);   // TCSETS2
bool sameImage(const TtyImage &a, const TtyImage &b);

// Raw mode as cfmakeraw, with CLOCAL|CREAD, keeping rate and framing (data bits, parity);
// reads return at once (VMIN 0, VTIME 0).
void makeRaw(TtyImage &image);

// The five settings of a serial record; -1 keeps the current value.
struct LineSettings
{
    int64_t baud = -1;      // > 0
    int dataBits = -1;      // 5..8
    int stopBits = -1;      // 0 = 1, 1 = 1.5 (5 data bits only), 2 = 2
    int parity = -1;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int flow = -1;          // 0 none, 1 RTS/CTS, 2 XON/XOFF
};

// Writes `settings` into `image` (raw mode kept). False, image untouched, for a value this
// layer cannot set: data bits outside 5..8, 1.5 stop bits with more than 5 data bits, and
// anything out of range.
bool applyLine(TtyImage &image, const LineSettings &settings);

uint32_t outputBaud(const TtyImage &image);

// DTR and RTS asserted (ignored where the tty has no modem lines, as a pty).
void assertModemLines(int fd);
void flushOutput(int fd);                 // TCOFLUSH
void flushBoth(int fd);                   // TCIOFLUSH
int queuedInput(int fd);                  // FIONREAD, 0 on failure

// Line error counters (TIOCGICOUNT); false where the tty keeps none (a pty).
struct LineCounters
{
    uint32_t parity = 0;
    uint32_t frame = 0;
};
bool readCounters(int fd, LineCounters &counters);

} // namespace zdcom
