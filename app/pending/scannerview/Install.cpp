/*
 * Registers a factory that gives each console owner its own BarcodeParse, owned by that owner, and
 * forwards each result's data bytes to the owner's callback.
 */
#include "scannerview/Install.h"

#include "devicelist/DeviceListHooks.h"
#include "scannerview/BarcodeParse.h"

#include <QPointer>

namespace {

ConsoleMessageParser makeParser(QObject *owner, std::function<void(const QByteArray &data)> onResult)
{
    auto *parser = new BarcodeParse(owner);
    QObject::connect(parser, &BarcodeParse::onSignalShowBarcodeInfo, owner,
                     [onResult](const STRUCT_BARCODE_INFO &info) { onResult(info.data); });
    // The returned function holds only a QPointer, so frames arriving after the owner has deleted
    // the parser are dropped.
    const QPointer<BarcodeParse> guard(parser);
    return [guard](const QByteArray &frame) {
        if (guard)
            guard->parse(frame);
    };
}

} // namespace

void installScannerView()
{
    setConsoleParserFactory(&makeParser);
}
