/*
 * Wraps the termios2 ioctls. readImage and writeImage move a whole image, makeRaw and applyLine
 * edit an image in memory, and nothing reaches the port until writeImage. applyLine validates
 * every field before editing anything, then works on a copy and commits it only when all requested
 * settings fit. The remaining helpers each issue a single ioctl and report failure only where they
 * return a result.
 */
#include "TtyLine.h"

#include <cstring>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace zdcom {

bool readImage(int fd, TtyImage &image) { return ioctl(fd, TCGETS2, &image) == 0; }
bool writeImage(int fd, const TtyImage &image) { return ioctl(fd, TCSETS2, &image) == 0; }
bool sameImage(const TtyImage &a, const TtyImage &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void makeRaw(TtyImage &image)
{
    image.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    image.c_oflag &= ~tcflag_t(OPOST);
    image.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    image.c_cflag |= CLOCAL | CREAD;
    image.c_cc[VMIN] = 0;
    image.c_cc[VTIME] = 0;
}

bool applyLine(TtyImage &image, const LineSettings &s)
{
    // -1 keeps the rate; any other value must lie between 1 and 0xFFFFFFFE, which fits the speed_t
    // the image stores.
    if (s.baud == 0 || s.baud < -1 || s.baud > 0xFFFFFFFE)
        return false;
    if (s.dataBits != -1 && (s.dataBits < 5 || s.dataBits > 8))
        return false;
    if (s.parity != -1 && (s.parity < 0 || s.parity > 4))
        return false;
    if (s.flow != -1 && (s.flow < 0 || s.flow > 2))
        return false;
    if (s.stopBits != -1 && s.stopBits != 0 && s.stopBits != 1 && s.stopBits != 2)
        return false;

    TtyImage t = image;
    makeRaw(t);
    if (s.baud != -1) {
        // Both rate fields are cleared (the input one shifted by IBSHIFT) and each gets BOTHER.
        // The kernel then takes c_ospeed and c_ispeed as plain numbers, such as 14400.
        t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
        t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        t.c_ospeed = t.c_ispeed = speed_t(s.baud);
    }
    if (s.dataBits != -1) {
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE)) | sizes[s.dataBits - 5];
    }
    if (s.stopBits != -1) {
        // dataBits was applied above, so this checks the size being set, or the current size when
        // dataBits is -1. Returning here leaves `image` untouched.
        if (s.stopBits == 1 && (t.c_cflag & CSIZE) != CS5)
            return false;   // 1.5 stop bits exist only with 5 data bits (as a UART's two)
        if (s.stopBits == 0)
            t.c_cflag &= ~tcflag_t(CSTOPB);
        else
            t.c_cflag |= CSTOPB;
    }
    if (s.parity != -1) {
        // The parity bits and INPCK are cleared first so each case starts from none. Mark is odd
        // plus CMSPAR, and space is even plus CMSPAR.
        t.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR);
        t.c_iflag &= ~tcflag_t(INPCK);
        switch (s.parity) {
        case 1: t.c_cflag |= PARENB | PARODD; break;
        case 2: t.c_cflag |= PARENB; break;
        case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 4: t.c_cflag |= PARENB | CMSPAR; break;
        default: break;
        }
    }
    if (s.flow != -1) {
        t.c_cflag &= ~tcflag_t(CRTSCTS);
        t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        if (s.flow == 1)
            t.c_cflag |= CRTSCTS;
        else if (s.flow == 2)
            t.c_iflag |= IXON | IXOFF;
    }
    image = t;
    return true;
}

uint32_t outputBaud(const TtyImage &image)
{
    // A BOTHER rate is the number itself. A fixed Bxxx code is looked up in the table, and an
    // unlisted code falls back to c_ospeed.
    if ((image.c_cflag & CBAUD) == BOTHER)
        return image.c_ospeed;
    static const struct { tcflag_t code; uint32_t rate; } rates[] = {
        {B50, 50}, {B75, 75}, {B110, 110}, {B134, 134}, {B150, 150}, {B200, 200}, {B300, 300},
        {B600, 600}, {B1200, 1200}, {B1800, 1800}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
        {B460800, 460800}, {B921600, 921600}};
    for (const auto &r : rates)
        if ((image.c_cflag & CBAUD) == r.code)
            return r.rate;
    return image.c_ospeed;
}

void assertModemLines(int fd)
{
    int bits = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &bits);
}

void flushOutput(int fd) { ioctl(fd, TCFLSH, TCOFLUSH); }
void flushBoth(int fd) { ioctl(fd, TCFLSH, TCIOFLUSH); }

int queuedInput(int fd)
{
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

bool readCounters(int fd, LineCounters &counters)
{
    struct serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0)
        return false;
    counters.parity = uint32_t(icount.parity);
    counters.frame = uint32_t(icount.frame);
    return true;
}

} // namespace zdcom
