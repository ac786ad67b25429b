/*
 * Finds the line settings of serial ports by trying them. detectSerialSettings resets every
 * record, reads the tuning settings into a shared Context and starts up to 16 workers, each with
 * its own line. A worker takes the next record under the Context's lock, opens that port and runs
 * the default or the extended search, writing its findings into the record. Both searches first
 * look for a baud rate (and parity) at which '?' is answered with '!'. They then try data bits,
 * stop bits and parity with a query frame until a reply echoes it. enumSerialPorts fills the
 * records from the COM folder listing.
 */
#include "SerialDetect.h"

#include "ComFolder.h"
#include "ComPorts.h"
#include "ModuleSettings.h"
#include "Serial.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zds {
namespace {

using Clock = std::chrono::steady_clock;

// This caps the number of threads, and so the number of ports searched at once.
constexpr unsigned kMaxWorkers = 16;
// Index order is the search order: 115200 first, then 9600, then 57600 downward.
const uint32_t kBauds[9] = {115200, 9600, 57600, 38400, 19200, 14400, 4800, 2400, 1200};
const int kDataBits[4] = {8, 7, 6, 5};
// Bytes 1 to 10 of this query must come back at the same offsets for echoFrame to accept a reply.
const uint8_t kQuery7E01[13] = {0x7E, 0x01, 0x30, 0x30, 0x30, 0x30, 0x40, 0x5F, 0x5F, 0x5F, 0x3F, 0x3B, 0x03};
const uint8_t kQuery7E00[10] = {0x7E, 0x00, 0x00, 0x05, 0x33, 0x48, 0x30, 0x34, 0x30, 0xB5};
// This is the size of the reply buffers and of the largest 7E00 body that is read rather than
// drained.
constexpr uint32_t kReplyMax = 4096;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Drives a real Serial port through the DetectLine interface; other lines can be supplied through
// the factory given to detectSerialSettings.
class SerialLine : public DetectLine
{
public:
    bool open(unsigned comNumber, bool polling, int *err) override
    {
        return m_serial.openConfigured(comNumber, true, polling, err);
    }
    bool isOpen() const override { return m_serial.isOpen(); }
    void close() override { m_serial.close(); }
    bool setup(uint32_t baud, int dataBits, int stopBits, int parity) override
    {
        return m_serial.setup(baud, dataBits, stopBits, parity);
    }
    uint32_t readPolling(uint8_t *buffer, uint32_t length, uint32_t ms) override
    {
        return m_serial.readPolling(buffer, length, ms);
    }
    uint32_t readQueued(uint8_t *buffer, uint32_t length) override { return m_serial.readQueued(buffer, length); }
    bool write(const uint8_t *data, uint32_t length) override { return m_serial.write(data, length); }
    uint32_t commErrors() override { return m_serial.commErrors(); }

private:
    Serial m_serial;
};

struct Context
{
    std::mutex lock;                // the cursor
    // These are the cursor and end over the caller's array; take hands each record to exactly one
    // worker.
    strucSerialSetting *next = nullptr;
    strucSerialSetting *end = nullptr;
    uint32_t responseMs = 0;        // R
    int detectOld = 0;
    int seqDetect = 0;
    bool polling = true;

    // Returns the next record, or null once all are taken, which ends a worker's loop.
    strucSerialSetting *take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return next < end ? next++ : nullptr;
    }
};

// These are the short answers treated as the old-way reply: a lone '!', or 0x15 followed by '!'.
bool oldWayAnswer(const uint8_t *b, uint32_t n)
{
    return (n == 1 && b[0] == '!') || (n == 2 && b[0] == 0x15 && b[1] == '!');
}

bool echoFrame(const uint8_t *b, uint32_t n)
{
    // Only a 14-byte reply is accepted: 0x02, the query's bytes 1 to 10, then 0x05, ';' and 0x03.
    return n == 14 && b[0] == 0x02 && b[11] == 0x05 && b[12] == ';' && b[13] == 0x03
           && std::memcmp(b + 1, kQuery7E01 + 1, 10) == 0;
}

uint32_t charTimes(uint32_t chars, uint32_t responseMs, int parityBit, int twoStops, uint32_t baud)
{
    // R plus, for each character, its whole milliseconds at this framing plus 1. For example, 32
    // characters at 9600 with no parity and one stop give 32 × (10000 / 9600 + 1) = 64, so R + 64.
    // At 115200 the integer division is 0, which gives R + 32.
    return responseMs + chars * (1000u * uint32_t(10 + parityBit + twoStops) / baud + 1);
}

class Worker
{
public:
    Worker(Context &context, DetectLine &line) : m_ctx(context), m_line(line) {}

    void run()
    {
        // Value 1 of SerialDetectExtend picks the extended search. Value 2 skips every port whose
        // type is not 7. Value 4 gives type 7 fixed settings without opening the port.
        const int flags = readSetting("SerialDetectExtend", 0);
        const int skip = readSetting("SkipCOM", 0);
        while (strucSerialSetting *record = m_ctx.take()) {
            const unsigned com = record->comNumber;
            // Skipped records keep the defaults detectSerialSettings wrote, baud 0 included.
            if (skip != 0 && unsigned(skip) == com)
                continue;
            ZDS_LOG(5, "Detect COM%u ---{{{", com);
            if ((flags & 2) && record->portType != 7)
                continue;
            if ((flags & 4) && record->portType == 7) {
                record->baudRate = 115200;
                record->dataBits = 8;
                record->stopBits = 0;
                record->parity = 0;
                continue;
            }
            const bool ok = (flags & 1) ? extendedSearch(*record) : defaultSearch(*record);
            if (ok)
                ZDS_LOG(5, "Detect COM%u baudrate=%d databits=%d stopbits=%d parity=%d ---}}}", com,
                        int(record->baudRate), int(record->dataBits), int(record->stopBits), int(record->parity));
            else
                ZDS_LOG(5, "Detect COM%u Fail. ---}}}", com);
        }
        // Each earlier port was closed by the next commonStart; the last one is closed here.
        m_line.close();
    }

private:
    // Read and discard until a window passes without data, 3000 ms at most.
    void quiet()
    {
        uint8_t buffer[512];
        const auto start = Clock::now();
        // The first window is 50 ms and later ones 20 ms, so a port that keeps sending is still
        // given up after 3 s.
        uint32_t window = 50;
        while (msSince(start) < 3000 && m_line.isOpen()) {
            if (m_line.readPolling(buffer, sizeof buffer, window) == 0)
                break;
            window = 20;
        }
    }

    void drain(uint32_t ms)
    {
        uint8_t buffer[512];
        const auto start = Clock::now();
        uint32_t n = m_line.readPolling(buffer, sizeof buffer, ms);
        // Only a full buffer suggests more is waiting; each later read gets whatever remains of
        // ms.
        while (n == sizeof buffer && msSince(start) < (long long)ms)
            n = m_line.readPolling(buffer, sizeof buffer, uint32_t(ms - msSince(start)));
    }

    bool probe(uint32_t ms)
    {
        uint8_t buffer[512];
        // Up to 64 reads empty what is already queued, so a stale '!' cannot pass as the answer.
        for (int i = 0; i < 64 && m_line.readQueued(buffer, sizeof buffer) != 0; ++i) {
        }
        m_line.commErrors();    // count only what this probe meets
        const uint8_t query = '?';
        if (!m_line.write(&query, 1))
            return false;
        uint8_t answer = 0;
        // Success needs exactly the single byte '!' within ms.
        return m_line.readPolling(&answer, 1, ms) == 1 && answer == '!';
    }

    // True when the error word from commErrors has either bit of 0xC set.
    bool lineError() { return (m_line.commErrors() & 0xC) != 0; }

    // The 7E00 exchange: a reply head "02 00 LL LL" and its body; an announced body above
    // 4096 bytes is drained, not read.
    bool query7E00(uint32_t t3)
    {
        if (!m_line.write(kQuery7E00, sizeof kQuery7E00))
            return false;
        uint8_t head[4] = {};
        // The head must arrive whole within t3 and start with 0x02 0x00; its last two bytes
        // announce the body length.
        if (m_line.readPolling(head, 4, t3) != 4 || head[0] != 0x02 || head[1] != 0x00)
            return false;
        // The body is consumed only to clear the line: its content is not checked, and a short
        // body still counts as success.
        readBody(head, t3);
        return true;
    }

    static void store(strucSerialSetting &r, uint32_t baud, int dataBits, int stopBits, int parity)
    {
        r.baudRate = baud;
        r.dataBits = uint8_t(dataBits);
        r.stopBits = uint8_t(stopBits);
        r.parity = uint8_t(parity);
    }

    // 1: the search ends true; -1: it ends false; 0: go on with the search proper.
    int commonStart(strucSerialSetting &r, bool extended)
    {
        // The tag tells concurrent workers apart in the log by the low 16 bits of the thread id.
        std::snprintf(m_tag, sizeof m_tag, "[%04X COM%u]", unsigned(gettid()) & 0xFFFFu, unsigned(r.comNumber));
        // The record is reset before anything can fail, so a failed search leaves baud 0 and 8
        // data bits.
        store(r, 0, 8, 0, 0);
        r.flowControl = 0;
        r.detectError = 0;
        m_line.close();
        ZDS_LOG(5, "%s Try to open", m_tag);
        int err = 0;
        if (!m_line.open(r.comNumber, m_ctx.polling, &err)) {
            ZDS_LOG(2, "%s Failed to open, Error:%u", m_tag, unsigned(err));
            // Open errors 2 and 5 are kept as they are; any other error becomes 1.
            r.detectError = uint8_t(err == 2 || err == 5 ? err : 1);
            return -1;
        }
        if (extended)
            ZDS_LOG(5, "%s clean data beg, com_type=%i", m_tag, int(r.portType));
        else
            ZDS_LOG(5, "%s clean data beg", m_tag);
        quiet();
        // Port types 6 and 7 get only a 115200 check. The search ends true either way, with
        // baudRate 115200 if '?' was answered and 0 if not.
        if (r.portType != 6 && r.portType != 7)
            return 0;
        ZDS_LOG(5, "%s Virtual Serial Port", m_tag);
        if (!m_line.setup(115200, 8, 0, 0)) {
            r.detectError = 1;
            return -1;
        }
        // The probe waits at least 300 ms here, even when R is smaller.
        if (probe(std::max<uint32_t>(m_ctx.responseMs, 300))) {
            ZDS_LOG(5, "%s baudrate = 115200", m_tag);
            r.baudRate = 115200;
        }
        ZDS_LOG(5, "%s Virtual Serial Port End", m_tag);
        return 1;
    }

    bool defaultSearch(strucSerialSetting &r)
    {
        if (const int start = commonStart(r, false))
            return start > 0;
        const uint32_t R = m_ctx.responseMs;
        uint32_t B = 0;
        int P = 0;
        // At most 18 baud/parity pairs are tried, stopping at the first that answers '?'. With
        // SeqDetect 1, each baud in table order gets parity 0 and then 2. Otherwise 115200 and
        // 9600 come first with both parities, then the other seven bauds with parity 0 (i 4 to
        // 10), then with parity 2 (i 11 to 17).
        for (int i = 0; i < 18 && !B; ++i) {
            int index, parity;
            if (m_ctx.seqDetect == 1 || i < 4) {
                index = i / 2;
                parity = (i % 2) ? 2 : 0;
            } else if (i <= 10) {
                index = i - 2;
                parity = 0;
            } else {
                index = i - 9;
                parity = 2;
            }
            const uint32_t baud = kBauds[index];
            if (!m_line.setup(baud, 8, 0, parity)) {
                ZDS_LOG(2, "%s Error: failed to change BaudRate:%u parity:%u", m_tag, baud, unsigned(parity));
                r.detectError = 1;
                return false;
            }
            // The wait grows at slower rates: R + 4 at 115200, R + 8 at 9600 and R + 36 at 1200.
            if (probe(R + 4 + 4 * (10000 / baud))) {
                B = baud;
                P = parity;
            }
        }
        if (!B)
            return false;
        // An answer at parity 0 that comes with a line error moves the next phase's starting
        // parity to 2.
        if (P == 0 && lineError())
            P = 2;
        ZDS_LOG(5, "%s Extra detect", m_tag);
        drain(20);
        // The baud stays in the record even if the later phases fail.
        r.baudRate = B;
        ZDS_LOG(5, "detect stopbits and paritys. Current BaudRate:%u parity:%u\n", B, unsigned(P));
        // p is the parity bit count, used only for timing.
        const int p = P != 0 ? 1 : 0;
        bool answeredOld = false;
        uint8_t reply[kReplyMax];
        // Phase two tries data bits 8 down to 5, stop codes 0 then 2, and parity from P up to 2;
        // an echo of 7E01 ends the search. Silence moves on to the next parity, while any other
        // reply ends the parity loop for that stop code.
        for (int dataBits : kDataBits) {
            for (int stop : {0, 2}) {
                for (int par = P; par <= 2; ++par) {
                    ZDS_LOG(5, "Change to parity:%u  stopbits:%u\n", unsigned(par), unsigned(stop));
                    if (!m_line.setup(B, dataBits, stop, par))
                        return false;
                    drain(2);
                    if (!m_line.write(kQuery7E01, sizeof kQuery7E01))
                        return false;
                    const uint32_t n = m_line.readPolling(reply, sizeof reply, charTimes(32, R, p, stop == 2, B));
                    if (n == 0)
                        continue;
                    if (echoFrame(reply, n)) {
                        store(r, B, dataBits, stop, par);
                        return true;
                    }
                    // An old-way answer is followed up only when DetectOld is 1 or 3; otherwise
                    // the search ends false at once.
                    if (oldWayAnswer(reply, n)) {
                        answeredOld = true;
                        if (m_ctx.detectOld != 1 && m_ctx.detectOld != 3)
                            return false;
                    }
                    break;  // the next stop-bit code
                }
            }
        }
        // Phase three runs only after some combination gave the old-way answer; it tries the same
        // grid with the 7E00 exchange.
        if (!answeredOld)
            return false;
        for (int dataBits : kDataBits) {
            for (int stop : {0, 2}) {
                for (int par = P; par <= 2; ++par) {
                    ZDS_LOG(5, "--- Change to parity:%u  stopbits:%u\n", unsigned(par), unsigned(stop));
                    if (!m_line.isOpen() || !m_line.setup(B, dataBits, stop, par))
                        return false;
                    // The 7E00 exchange is timed for 24 characters rather than 32.
                    if (query7E00(charTimes(24, R, p, stop == 2, B))) {
                        store(r, B, dataBits, stop, par);
                        return true;
                    }
                    if (!m_line.isOpen())
                        return false;   // the write failed and closed the port
                }
            }
        }
        return false;
    }

    void readBody(const uint8_t *head, uint32_t t3)
    {
        // The announced length is big-endian plus one. Head 02 00 01 00 gives 257 bytes; 0F FF
        // gives 4096, the largest body read, and 10 00 gives 4097, which is drained.
        const uint32_t length = uint32_t(head[2]) * 256 + head[3] + 1;
        if (length > kReplyMax) {
            ZDS_LOG(5, "%s reply of %u bytes drained", m_tag, length);
            drain(t3);
            return;
        }
        std::vector<uint8_t> body(length);
        // Whatever arrives within t3 is read and then discarded with the vector.
        m_line.readPolling(body.data(), length, t3);
    }

    bool extendedSearch(strucSerialSetting &r)
    {
        if (const int start = commonStart(r, true))
            return start > 0;
        const uint32_t R = m_ctx.responseMs;
        uint8_t reply[kReplyMax];
        for (int stop : {0, 2}) {
            for (int dataBits : kDataBits) {
                // Stop codes are outermost, then data bits, then 27 baud/parity steps, up to 216
                // combinations in all. With SeqDetect 1, each baud in table order gets parity 0, 1
                // and 2. Otherwise 115200 and 9600 come first with all three, then the other seven
                // bauds with parity 0 (i 6 to 12), 1 (13 to 19) and 2 (20 to 26).
                for (int i = 0; i < 27; ++i) {
                    int index, parity;
                    if (m_ctx.seqDetect == 1 || i < 6) {
                        index = i / 3;
                        parity = i % 3;
                    } else if (i <= 12) {
                        index = i - 4;
                        parity = 0;
                    } else if (i <= 19) {
                        index = i - 11;
                        parity = 1;
                    } else {
                        index = i - 18;
                        parity = 2;
                    }
                    const uint32_t baud = kBauds[index];
                    ZDS_LOG(5, "COM%d baudrate=%d", int(r.comNumber), int(baud));
                    if (!m_line.setup(baud, dataBits, stop, parity)) {
                        ZDS_LOG(2, "%s Error: failed to change BaudRate:%u parity:%u", m_tag, baud,
                                unsigned(parity));
                        r.detectError = 1;
                        return false;
                    }
                    // A silent probe moves on to the next combination. An answer does not end the
                    // baud scan here, unlike in the default search.
                    if (!probe(R + 4 + 4 * (10000 / baud)))
                        continue;
                    ZDS_LOG(5, "%s: COM%d baurate=%d databits=%d stopbits=%d parity=%d", "Found", int(r.comNumber),
                            int(baud), dataBits, stop, parity);
                    // A parity error under "no parity" means the device sends one: go on with even.
                    if (parity == 0 && lineError()) {
                        parity = 2;
                        if (!m_line.setup(baud, dataBits, stop, parity)) {
                            r.detectError = 1;
                            return false;
                        }
                    }
                    drain(20);
                    // The last answering baud and data bits stay in the record even when no frame
                    // is confirmed.
                    r.baudRate = baud;
                    r.dataBits = uint8_t(dataBits);
                    drain(2);
                    if (!m_line.write(kQuery7E01, sizeof kQuery7E01)) {
                        if (!m_line.isOpen())
                            return false;   // nothing more can be probed on a closed port
                        continue;
                    }
                    const int p = parity != 0 ? 1 : 0;
                    const uint32_t n = m_line.readPolling(reply, sizeof reply, charTimes(32, R, p, stop == 2, baud));
                    if (n == 0)
                        continue;
                    if (echoFrame(reply, n)) {
                        store(r, baud, dataBits, stop, parity);
                        return true;
                    }
                    // An old-way answer counts only when DetectOld is 1 or 3 and the 7E00 exchange
                    // then succeeds; any other reply keeps the scan going.
                    if (oldWayAnswer(reply, n) && (m_ctx.detectOld == 1 || m_ctx.detectOld == 3)
                        && query7E00(charTimes(24, R, p, stop == 2, baud))) {
                        store(r, baud, dataBits, stop, parity);
                        return true;
                    }
                    if (!m_line.isOpen())
                        return false;
                }
            }
        }
        return false;
    }

    Context &m_ctx;
    DetectLine &m_line;
    char m_tag[48] = {};
};

} // namespace

// This is the default line when the caller supplies no factory.
std::unique_ptr<DetectLine> serialDetectLine() { return std::make_unique<SerialLine>(); }

int enumSerialPorts(strucSerialSetting *out, unsigned max)
{
    // A null output or zero room returns 0 before the COM folder is touched.
    if (!out || max == 0)
        return 0;
    zdcom::addMissingDefaultLinks();
    unsigned count = 0;
    for (const zdcom::ComPortEntry &port : zdcom::listComPorts(zdcom::comFolder())) {
        if (count >= max)
            break;
        // Each record is zeroed, so only the number and type are set; records past count are left
        // untouched.
        std::memset(&out[count], 0, sizeof out[count]);
        out[count].comNumber = uint16_t(port.number);
        out[count].portType = port.type;
        ++count;
    }
    return int(count);
}

int detectSerialSettings(strucSerialSetting *ports, unsigned count, int responseTimeMs, const DetectLineFactory &lines)
{
    if (!ports)
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        ports[i].baudRate = 0;
        ports[i].dataBits = 8;
        ports[i].stopBits = 0;
        ports[i].parity = 0;
        ports[i].flowControl = 0;
        ports[i].detectError = 0;
    }
    Context context;
    context.next = ports;
    context.end = ports + count;
    // R is the caller's time raised to at least 50 ms and capped by SerialReponseTime. With the
    // default setting, 20 gives 50 and 5000 gives 2000.
    const int response = std::min(std::max(responseTimeMs, 50), readSetting("SerialReponseTime", 2000));
    context.responseMs = uint32_t(std::max(response, 0));     // a negative setting means no extra wait
    context.detectOld = readSetting("DetectOld", 0);
    context.seqDetect = readSetting("SeqDetect", 0);
    context.polling = readSetting("NoPollingRead", 0) == 0;
    ZDS_LOG(5, "PollingRead:%u", unsigned(context.polling));
    // The settings are read and the records reset even when there is nothing to search.
    if (count == 0)
        return 0;
    // There is one worker per port, up to 16; fewer workers still cover every record because they
    // share the cursor.
    const unsigned workers = std::min(count, kMaxWorkers);
    std::vector<std::unique_ptr<DetectLine>> lineObjects;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) {
        // A null line or a thread that cannot be created stops adding workers; those already
        // running still take all the records.
        std::unique_ptr<DetectLine> line = lines ? lines() : serialDetectLine();
        if (!line)
            break;
        DetectLine *raw = line.get();
        try {
            threads.emplace_back([&context, raw]() { Worker(context, *raw).run(); });
        } catch (const std::system_error &) {
            break;
        }
        // Each line stays owned here until after the join, since its worker holds only a raw
        // pointer.
        lineObjects.push_back(std::move(line));
    }
    // With no worker at all, 0 is returned and every record keeps its reset values.
    if (threads.empty())
        return 0;
    // Every wait of a worker is bounded, so this join is too; the context must outlive them.
    for (std::thread &thread : threads)
        thread.join();
    ZDS_LOG(5, "detect ports:%u end", count);
    // The return is the number of records, not the number whose settings were found.
    return int(count);
}

} // namespace zds
