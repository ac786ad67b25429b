// Fuzzes the depth check of ZDXml::setContent against the streaming reader's count (checkDepth),
// with a small limit so that inputs reach it: the quick scan must never let a DOM be built from a
// text the streaming reader finds nested deeper than the limit, and must not refuse as too deep a
// text that the reader and the DOM both take. Bytes and the same text decoded are both checked; a
// seed may stand for a document nested 10^6 levels deep (DeepXmlSeed.h).
#include "DeepXmlSeed.h"
#include "ZDXml.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kFuzzDepth = 8;

template<typename Text>
void compare(const Text &xml)
{
    QDomDocument doc;
    QString error;
    const bool built = ZDXml::setContent(doc, xml, &error, kFuzzDepth);
    const ZDXml::Check full = ZDXml::checkDepth(xml, kFuzzDepth);
    if (built && full == ZDXml::Check::TooDeep)
        std::abort(); // built past the limit
    if (!built && full == ZDXml::Check::Ok && error.startsWith(QLatin1String("nested deeper"))) {
        QDomDocument bare;
        if (bare.setContent(xml, false))
            std::abort(); // a good document refused as too deep
    }
}

// Every refusal is logged; the fuzzer would spend its time printing them.
void quietXmlMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quietXmlMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml = fuzzdepth::expand(data, size);
    compare(xml);
    compare(QString::fromUtf8(xml));
    return 0;
}
