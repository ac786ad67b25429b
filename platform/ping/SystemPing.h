#pragma once
// Asks the system ping program whether an IPv4 address answers. The address text must be four
// decimal numbers 0-255; the program gets an address rebuilt from those numbers as one argument
// (no shell, no name look-up), so no input can change what runs. Blocks the calling thread for
// at most the given wait plus a short bounded clean-up; no ping process outlives the call.
// Any thread.

#include <QString>

namespace zdping {

struct PingReply
{
    bool replied = false; // the output held a reply line ("ttl"/"TTL")
    QString output;       // the program's stdout and stderr, UTF-8; empty when nothing ran
};

// "a.b.c.d" rebuilt from the four numbers of `text` ("010.0.0.1" gives "10.0.0.1"), or an empty
// text when `text` is not four dot-separated decimal numbers 0-255 of one to three digits.
QString canonicalIpv4(const QString &text);

// Runs `ping -n -c 1 -W 1 <address>` with LC_ALL=C and waits at most `waitMs` for it; a ping
// still running then is killed. An address that is not dotted decimal, or a missing program,
// starts nothing and answers "no" with one log line.
PingReply pingAddress(const QString &address, int waitMs);

} // namespace zdping
