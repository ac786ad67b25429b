// Fuzzes the reading of discovery replies: the datagram parser on its own (a reply it accepts
// must be a faithful split of its payload), then the engine's whole reply path (header, kind,
// device id, cordless base copies, store, group gate). The engine never binds a socket here,
// so nothing is sent.

#include "discovery/ZDBroadcastDatagram.h"
#include "discovery/ZDBroadcastDeviceEnum.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

using namespace zdkit;

namespace {

QCoreApplication *app = nullptr;
ZDBroadcastDeviceEnum *engine = nullptr;

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietMessages);
    app = new QCoreApplication(*argc, *argv);
    engine = new ZDBroadcastDeviceEnum;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static unsigned runs = 0;
    const QByteArray datagram(reinterpret_cast<const char *>(data), int(qMin<size_t>(size, 1 << 20)));

    ZDBroadcastDatagram::Reply reply;
    if (ZDBroadcastDatagram::parseReply(datagram.constData(), datagram.size(), &reply)) {
        if (reply.items.isEmpty())
            std::abort();
        for (auto it = reply.items.cbegin(); it != reply.items.cend(); ++it) {
            if (it.key().contains(QLatin1Char(';')) || it.key().contains(QLatin1Char('='))
                || it.value().contains(QLatin1Char(';')) || it.value().contains(QLatin1Char('=')))
                std::abort();
        }
    }

    QMetaObject::invokeMethod(engine, "slot_parseRecvData", Qt::DirectConnection, Q_ARG(STRU_UDPDATA, STRU_UDPDATA{datagram}));
    if (++runs % 4096 == 0)
        engine->stopScan();   // forget the devices heard so far, so memory stays flat
    return 0;
}
