// Taking device replies apart: any bytes, as a reply or as a command, parse without a fault, and
// every question the program asks of the result answers.

#include "CodecFuzzHarness.h"
#include "ZDDataStreamCodec.h"
#include "codec/ZDDataStreamInternal.h"

#include <QByteArray>

#include <cstdlib>

namespace {

void exercise(const ZDDataStreamParser &parser)
{
    const QStringList codes = parser.getAllCmds();
    for (const QString &code : codes) {
        _tagDataStreamSubTag sub;
        parser.getSubTagData(code, sub);
        parser.exists(code);
    }
    QList<QString> failed;
    // A successful acknowledgement check on a valid parse must leave the failed list empty, so a
    // success that still names failed codes aborts.
    if (parser.checkAllCmdAck(failed) && parser.isValid() && !failed.isEmpty())
        std::abort();
    parser.getTagMap(true);
    parser.getTagMap(false);
    parser.toRawData();
    // The result is written back out and parsed again as a command, so the parser also meets
    // whatever the writer produces.
    const QByteArray again = parser.toByteArray(true);
    ZDDataStreamParser reparsed(again, DataType_Command);
    reparsed.getAllCmds();

    QByteArray data;
    // mid(0, 4) keeps at most four codes, so an input that names many codes still costs only four
    // lookups and expansions.
    for (const QString &code : codes.mid(0, 4)) {
        ZDGetDataStreamResult(parser.getTagList(), code, data);
        _tagDataStreamSubTagValue value;
        ZDGetDataStreamValue(parser.getTagList(), code, QString(), value);
        QList<qint64> numbers;
        ZDParseRangesToInt(value.ranges, numbers);
        // However wide the ranges in a value are, expansion must stop at ZDMaxExpandedRangeValues
        // numbers.
        if (numbers.size() > ZDMaxExpandedRangeValues)
            std::abort();
    }
    DataStreamTagList current, changed, missing;
    ZDCompareTags(parser.getTagList(), current, changed, missing, true);
    ZDCompareTags(parser.getTagList(), current, changed, missing, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(bytes), int(size));

    exercise(ZDDataStreamParser(input, DataType_Reply));
    // The same bytes as the payload of each frame kind, so the fuzzer need not find a header.
    exercise(ZDDataStreamParser(ZDMakeDataStreamCmd(input, Protocol_7E01, true), DataType_Reply));
    exercise(ZDDataStreamParser(ZDMakeDataStreamCmd(input, Protocol_7E07, true), DataType_Reply));

    // Here the input is taken as a bare 7E01 body with no header in front of it.
    ZDDataStreamParser headerless;
    headerless.setDataWithoutHeader(input, Protocol_7E01);
    exercise(headerless);

    QString code;
    QByteArray data;
    QStringList codes;
    // The free functions also get the raw bytes, each with fixed codes and a protocol.
    ZDCheckDataStreamCmd(input, code, data, &codes);
    ZDGetDataStreamResult(input, QStringLiteral("QRYSYS"), data, QString(), Protocol_7E01);
    ZDGetDataStreamResult(input, QStringLiteral("USR"), data, QStringLiteral("LGI"), Protocol_7E07);

    _tagDataStreamSubTagValue value;
    ZDParseDataStreamValue(QString::fromUtf8(input), value);
    QList<qint64> numbers;
    const bool expanded = ZDParseRangesToInt(value.ranges, numbers);
    if (numbers.size() > ZDMaxExpandedRangeValues)
        std::abort();
    // The bounds alone give the same answer and, on success, exactly the expanded values.
    QList<QPair<qint64, qint64>> bounds;
    if (ZDParseRangeBounds(value.ranges, bounds) != expanded)
        std::abort();
    QList<QPair<qint64, qint64>> handed;
    if (ZDForEachRangeBound(value.ranges, [&handed](qint64 low, qint64 high) { handed.append({low, high}); })
            != expanded
        || handed != bounds)
        std::abort();
    if (expanded) {
        // at walks the expanded numbers in order, and each bound must match consecutive values
        // from low to high: bounds (3,5) and (9,9) need exactly 3, 4, 5, 9.
        int at = 0;
        for (const auto &b : bounds)
            for (qint64 v = b.first;; ++v) {
                if (at >= numbers.size() || numbers.at(at++) != v)
                    std::abort();
                // The test comes before ++v, so a bound whose high end is the largest qint64 stops
                // without overflowing.
                if (v == b.second)
                    break;
            }
        // Any number left unmatched means the expansion produced more than its bounds describe.
        if (at != numbers.size())
            std::abort();
    }
    QList<QPair<QString, QString>> parts;
    // The same text is also split on the W and H markers.
    ZDSplitValues(QString::fromUtf8(input), {QStringLiteral("W"), QStringLiteral("H")}, parts);
    return 0;
}
