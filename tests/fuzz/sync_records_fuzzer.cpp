// Fuzzes the stored-record splitter with device output cut at offsets the input chooses. Input:
// a terminator length (0-3) and its bytes, a step, then the output. Properties: no record is
// empty, none holds the terminator, a record cut into time stamp and data gives the record back,
// and, for ASCII output with a terminator, the records do not depend on where the messages were
// cut (a frame or record cut across messages comes out as from one message); printable output
// without a terminator and without a brand gives each message as one record, whatever bytes of
// a possible header start it ended in.
#include "tools/sync/SyncRecords.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int termLength = uchar(input[0]) % 4;
    if (input.size() < 2 + termLength)
        return 0;
    const QByteArray terminator = input.mid(1, termLength);
    const int step = 1 + uchar(input[1 + termLength]) % 64;
    const QByteArray stream = input.mid(2 + termLength);
    syncrecords::Splitter splitter(terminator);
    const QString termText = QString::fromUtf8(splitter.terminator());
    QStringList records;
    for (int at = 0; at < stream.size(); at += step)
        records += splitter.take(stream.mid(at, step));
    records += splitter.finish();
    require(splitter.droppedBytes() <= stream.size());
    bool ascii = !termText.isEmpty();
    for (const char c : terminator + stream)
        ascii = ascii && uchar(c) < 0x80;
    if (ascii) {
        syncrecords::Splitter whole(terminator);
        // In two statements: the operands of + may be evaluated in either order.
        QStringList wholeRecords = whole.take(stream);
        wholeRecords += whole.finish();
        require(wholeRecords == records);
    }
    bool printable = true;
    for (const char c : stream)
        printable = printable && uchar(c) >= 0x20 && uchar(c) < 0x7f;
    if (termText.isEmpty() && printable && !stream.contains("QOMRAX")) {
        QStringList messages;
        for (int at = 0; at < stream.size(); at += step)
            messages << QString::fromLatin1(stream.mid(at, step));
        require(records == messages);
    }
    for (const QString &r : records) {
        require(!r.isEmpty());
        require(termText.isEmpty() || !r.contains(termText));
        const syncrecords::Record cut = syncrecords::cutRecord(r);
        require(cut.time.isEmpty() ? cut.data == r : cut.time + QLatin1Char(',') + cut.data == r);
    }
    return 0;
}
