// Frames built by the kit, answered by the simulated device over loopback TCP, cut and parsed
// by the kit again.

#include "SimDeviceThread.h"
#include "SimulatedDevice.h"
#include "ZDDataStreamCodec.h"
#include "codec/ZDDataStreamInternal.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest/QtTest>

using zdsim::SimulatedDevice;

namespace {

// The receiving side of a connection as the connector drives it: bytes accumulate in a buffer
// and whole frames are cut from its front.
class KitClient
{
public:
    // Runs the kit's frame maker, splitter and parser against a SimulatedDevice over loopback TCP.
    // init gives each test a fresh device listening on its own port and a KitClient connected to
    // it, and cleanup deletes both. KitClient appends everything the socket delivers to one
    // buffer. It cuts frames from the front of that buffer with SplitDataStream, or for image
    // read-back by the extended frame size, and every wait is bounded through waitUntil. Tests set
    // the device's failure mode, identity and chunking, then compare parsed replies with the
    // device's stored settings. The last test uses a blocking socket against a device running in
    // its own thread.
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Connecting is asynchronous. waitUntil's qWait runs the event loop, so the socket can
        // reach ConnectedState while polling.
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, zdtest::kHangBoundMs);
    }

    void send(const QByteArray &frame)
    {
        socket.write(frame);
        // Pushes the bytes out now instead of leaving them for the next event-loop pass.
        socket.flush();
    }

    // Cuts the next frame; `before` receives bytes ahead of it. Empty on time-out.
    QByteArray nextFrame(int timeoutMs = zdtest::kHangBoundMs, QByteArray *before = nullptr)
    {
        QByteArray frame;
        waitUntil(
            [&] {
                QByteArray prefix, cut, rest;
                // A call may find several pieces. The loop repeats until one holds a real frame,
                // or nothing complete remains.
                while (SplitDataStream(buffer, prefix, cut, rest)) {
                    if (before)
                        *before += prefix;
                    if (cut.isEmpty()) {  // garbage header: passed on as plain data
                        buffer.remove(0, prefix.size());
                        continue;
                    }
                    // Bytes after the frame stay in the buffer for the next call. If the time-out
                    // passes first, frame stays empty.
                    buffer = rest;
                    frame = cut;
                    return true;
                }
                return false;
            },
            timeoutMs);
        return frame;
    }

    // Reads an image read-back reply the way the 7E01 wait does: locate the reply, then wait
    // until its announced size has arrived.
    QByteArray imageReply(const QByteArray &code, const QByteArray &parameter, int timeoutMs = zdtest::kHangBoundMs)
    {
        QByteArray reply;
        waitUntil(
            [&] {
                // Returns a negative position until a reply for the code has arrived.
                const int at = GetCmdResponsePos(buffer, Protocol_7E01, {QString::fromLatin1(code)});
                if (at < 0)
                    return false;
                const QByteArray candidate = buffer.mid(at);
                // The size depends on the code and parameter (the size part varies). It stays
                // negative until enough header has arrived to know it. A reply is only taken once
                // all of its bytes are present.
                const int size = GetDataStreamExtendFrameSize(candidate, code, parameter);
                if (size < 0 || candidate.size() < size)
                    return false;
                reply = candidate.left(size);
                // Removes everything before the reply as well as the reply itself. imageReadBack
                // relies on this to find the buffer empty afterwards.
                buffer.remove(0, at + size);
                return true;
            },
            timeoutMs);
        return reply;
    }

    QByteArray exchange(const QByteArray &frame)
    {
        send(frame);
        return nextFrame();
    }

    // The condition is checked before the time-out, so a time-out of 0 still gets one look. Each
    // pass first moves whatever the socket holds into the buffer, then qWait lets the event loop
    // deliver more.
    template <typename Done>
    bool waitUntil(Done done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            buffer += socket.readAll();
            if (done())
                return true;
            if (timer.elapsed() > timeoutMs)
                return false;
            QTest::qWait(2);
        }
    }

    QTcpSocket socket;
    QByteArray buffer;
};

QByteArray dataOf(const ZDDataStreamParser &parser, const QString &code)
{
    _tagDataStreamSubTag sub;
    parser.getSubTagData(code, sub);
    return sub.data;
}

} // namespace

class tst_SimDeviceRoundTrip : public QObject
{
    Q_OBJECT

private:
    SimulatedDevice *device = nullptr;
    KitClient *client = nullptr;

private slots:
    void initTestCase()
    {
        // Silences the codec's debug output so the image tests don't flood the log.
        QLoggingCategory::setFilterRules(QStringLiteral("zd.devicekit.codec.debug=false"));
    }

    void init()
    {
        device = new SimulatedDevice;
        QVERIFY(device->listen());
        client = new KitClient;
        // The device picks its own port. The client must connect to what port() reports.
        QVERIFY(client->connectTo(device->port()));
        // Waits until the device has accepted the connection, so no test sends before the link
        // exists on both ends.
        QTRY_COMPARE_WITH_TIMEOUT(device->connectionCount(), 1, zdtest::kHangBoundMs);
    }

    void cleanup()
    {
        delete client;
        delete device;
    }

    void settingsChangeAndQuery()
    {
        ZDDataStreamMaker maker(Protocol_7E01);
        QVERIFY(maker.addCmd("SCNMOD", "2"));
        QVERIFY(maker.addCmd("BEPENA", "0"));
        // Both commands travel in one 7E01 frame, and the reply must ACK each of them.
        ZDDataStreamParser reply(client->exchange(maker.toByteArray(true)));
        QVERIFY(reply.isValid());
        QList<QString> failed;
        QVERIFY(reply.checkAllCmdAck(failed));
        QCOMPARE(reply.getTagMap(true), (QMap<QString, QByteArray>{{"SCNMOD", "2"}, {"BEPENA", "0"}}));
        QCOMPARE(device->settingValue("SCNMOD"), QByteArray("2"));

        // One group asks for SCNMOD's current, default and allowed values as three sub-tags under
        // the prefix SCN. Each value carries its status byte at the end.
        ZDDataStreamParser query(client->exchange(ZDMakeDataStreamCmd("SCNMOD*,MOD&,MOD^", Protocol_7E01)));
        QCOMPARE(query.getSubTagDatas("SCN").size(), 3);
        QCOMPARE(query.getSubTagDatas("SCN")[0].second, QByteArray("2\x06"));
        QCOMPARE(query.getSubTagDatas("SCN")[1].second, QByteArray("0\x06"));
        _tagDataStreamSubTagValue allowed;
        QByteArray range = query.getSubTagDatas("SCN")[2].second;
        // Drops the trailing ACK byte so only the allowed-list text is parsed.
        range.chop(1);
        QVERIFY(ZDParseDataStreamValue(QString::fromUtf8(range), allowed));
        QCOMPARE(allowed.values.size(), 3);
    }

    void statusBytes_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("nakAll");
        QTest::addColumn<int>("status");
        QTest::newRow("ack") << QByteArray("@232BAD5") << false << int(DataResult_ACK);
        QTest::newRow("enq for an unknown code") << QByteArray("@ZZZZZZ1") << false << int(DataResult_ENQ);
        QTest::newRow("nak all") << QByteArray("@232BAD5") << true << int(DataResult_NAK);
    }
    void statusBytes()
    {
        QFETCH(QByteArray, command);
        QFETCH(bool, nakAll);
        QFETCH(int, status);
        device->setFailure(nakAll ? SimulatedDevice::Failure::NakAll : SimulatedDevice::Failure::None);
        // Each protocol is answered in that same protocol. mid(1, 6) skips the '@' to get the
        // six-character code.
        for (const EDataProtocol protocol : {Protocol_7E01, Protocol_7E07}) {
            const QByteArray reply = client->exchange(ZDMakeDataStreamCmd(command, protocol));
            QCOMPARE(GetDataStreamProtocol(reply), protocol);
            QByteArray data;
            QCOMPARE(int(ZDGetDataStreamResult(reply, command.mid(1, 6), data, QString(), protocol)), status);
            QList<QString> failed;
            // checkAllCmdAck holds only when the status is ACK.
            QCOMPARE(ZDDataStreamParser(reply).checkAllCmdAck(failed), status == DataResult_ACK);
        }
    }

    void lengthFrameEchoesCode()
    {
        const QByteArray frame = ZDMakeDataStreamCmd("232PAR2", Protocol_7E07);
        client->send(frame);
        // The 7E07 length is known once the header has arrived. The wait lasts until the buffer
        // holds that many bytes, so the reply is complete before its position is checked.
        QVERIFY(client->waitUntil([&] { return GetDataStreamFrameSize(Protocol_7E07, client->buffer, false) > 0
                                              && client->buffer.size() >= GetDataStreamFrameSize(Protocol_7E07, client->buffer, false); },
                                  zdtest::kHangBoundMs));
        QCOMPARE(GetCmdResponsePos(client->buffer, Protocol_7E07, {"232PAR"}), 0);
        const ZDDataStreamParser parser(client->nextFrame());
        QCOMPARE(parser.getProtocol(), Protocol_7E07);
        QCOMPARE(dataOf(parser, "232PAR"), QByteArray("2\x06"));
    }

    void wholeListQueries_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("interf");
        QTest::newRow("current") << QByteArray("@*") << QByteArray("1\x06");
        QTest::newRow("default") << QByteArray("@&") << QByteArray("0\x06");
        QTest::newRow("allowed") << QByteArray("@^") << QByteArray("0-3_0:USB|1:RS232|2:Network|3:HID\x06");
    }
    void wholeListQueries()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, interf);
        // Sets INTERF to 1 first, so the current value (1) differs from the default (0) in the
        // rows.
        client->exchange(ZDMakeDataStreamCmd("@INTERF1", Protocol_7E01));
        const QByteArray reply = client->exchange(ZDMakeDataStreamCmd(query, Protocol_7E01));
        // A whole-list reply ends with a group ';' followed by the ";\x03" terminator.
        QVERIFY(reply.endsWith(";;\x03"));
        const ZDDataStreamParser parser(reply);
        QList<QString> failed;
        QVERIFY(parser.checkAllCmdAck(failed));
        // The model's six settings: five device settings and the stored records' terminator.
        QCOMPARE(parser.getAllCmds().size(), 6);
        QCOMPARE(dataOf(parser, "INTERF"), interf);
    }

    void identificationQueries()
    {
        zdsim::SimIdentity identity;
        identity.hasBase = true;
        identity.hasNetwork = true;
        identity.vision = true;
        device->setIdentity(identity);

        // The QRY prefix carries over to the sub-tags, so PDN, PSN and FWV come back as QRYPDN,
        // QRYPSN and QRYFWV.
        const ZDDataStreamParser system(client->exchange(ZDMakeDataStreamCmd("@QRYSYS,PDN,PSN,FWV;PRNQRY", Protocol_7E01)));
        QCOMPARE(system.getAllCmds(), (QStringList{"QRYSYS", "QRYPDN", "QRYPSN", "QRYFWV", "PRNQRY"}));
        const QMap<QString, QByteArray> acked = system.getTagMap(true);
        QCOMPARE(acked.size(), 5);
        QString key, value;
        // The serial number comes as "key:value" text.
        QVERIFY(SplitKeyValue(QString::fromUtf8(acked["QRYPSN"]), key, value));
        QCOMPARE(key, QString("Serial Number"));
        QCOMPARE(value, QString("SIM0001"));
        QVERIFY(acked["QRYSYS"].contains("Product Name:SimScanner X1\r\n"));

        const ZDDataStreamParser base(client->exchange(ZDMakeDataStreamCmd("@BASQSY,QSN,QHN,QFW", Protocol_7E01)));
        QCOMPARE(base.getTagMap(true).size(), 4);
        const ZDDataStreamParser net(client->exchange(ZDMakeDataStreamCmd("NETDEN*,LPA*,SMK*,GIP*", Protocol_7E01)));
        QCOMPARE(net.getTagMap(true).value("NETLPA"), QByteArray("127.0.0.1"));

        QByteArray data;
        // With vision set in the identity, VXIENA reports 1, while URFDCH reports 0.
        QCOMPARE(ZDGetDataStreamResult(client->exchange(ZDMakeDataStreamCmd("@VXIENA", Protocol_7E01)), "VXIENA", data),
                 DataResult_ACK);
        QCOMPARE(data, QByteArray("1"));
        QCOMPARE(ZDGetDataStreamResult(client->exchange(ZDMakeDataStreamCmd("@URFDCH", Protocol_7E01)), "URFDCH", data),
                 DataResult_ACK);
        QCOMPARE(data, QByteArray("0"));

        // Without a base the base queries are refused.
        device->setIdentity(zdsim::SimIdentity());
        // The default identity has no base, so none of the base queries gets an ACK.
        QVERIFY(ZDDataStreamParser(client->exchange(ZDMakeDataStreamCmd("@BASQSY,QSN", Protocol_7E01))).getTagMap(true).isEmpty());
    }

    void keepAliveAndIdleProbe()
    {
        // The keep-alive is taken and not answered: the probe's answer is the next frame, with
        // nothing before it (the device handles frames in order, in this thread).
        client->send(ZDMakeDataStreamCmd("KEPALV", Protocol_7E07));
        // Waits until the keep-alive has reached the device before sending the probe, so the probe
        // cannot overtake it.
        QVERIFY(client->waitUntil([&] { return device->receivedFrames().size() == 1; }, zdtest::kHangBoundMs));
        client->send(ZDMakeDataStreamCmd("#INTERF*", Protocol_7E01));
        QByteArray before;
        const ZDDataStreamParser probe(client->nextFrame(zdtest::kHangBoundMs, &before));
        QCOMPARE(dataOf(probe, "INTERF"), QByteArray("0\x06"));
        QVERIFY(before.isEmpty());

        // With answering turned on, the keep-alive gets a reply in the protocol it was sent in.
        device->setAnswerKeepAlive(true);
        QCOMPARE(GetDataStreamProtocol(client->exchange(ZDMakeDataStreamCmd("KEPALV", Protocol_7E07))), Protocol_7E07);
    }

    void imageReadBack_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("parameter");
        QTest::addColumn<QByteArray>("sizePart");
        const QByteArray group = "640W480H|0W0H|0W0H|0W0H";
        QTest::newRow("IMGGET") << QByteArray("IMGGET") << QByteArray("1T") << QByteArray();
        QTest::newRow("IMGGET 2T") << QByteArray("IMGGET") << QByteArray("2T") << group;
        QTest::newRow("IMGBGT") << QByteArray("IMGBGT") << QByteArray("0") << QByteArray("640W480H");
        // For 4T the size part is a count followed by two four-entry groups.
        QTest::newRow("IMGTGT 4T") << QByteArray("IMGTGT") << QByteArray("4T") << "2N" + group + group;
        // This size part holds ";\x03" inside it, so the reply cannot be cut at the first
        // terminator.
        QTest::newRow("IMGJGT") << QByteArray("IMGJGT") << QByteArray("1") << QByteArray("00000009JFIF;\x03hdr");
    }
    void imageReadBack()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, parameter);
        QFETCH(QByteArray, sizePart);
        zdsim::SimImage image;
        QByteArray bytes;
        // Every seventh byte is replaced by an 8-byte frame end and header, so the image itself
        // contains terminator and header bytes. For i = 0…2999 that is 429 inserts: 429 × 8 + 2571
        // = 6003 bytes. Only size-based cutting gets them all back.
        for (int i = 0; i < 3000; ++i)
            bytes += (i % 7 == 0) ? QByteArray(";\x03\x02\x01" "0000", 8) : QByteArray(1, char(i));
        image.bytes = bytes;
        device->setImage(image);
        device->setChunking(1, 700, 1, 42);

        const QByteArray frame = ZDMakeDataStreamCmd(code + parameter, Protocol_7E01);
        QString checkedCode;
        QByteArray checkedParameter;
        // The frame the kit built must split back into the same code and parameter.
        QVERIFY(ZDCheckDataStreamCmd(frame, checkedCode, checkedParameter));
        QCOMPARE(checkedCode.toLatin1(), code);
        QCOMPARE(checkedParameter, parameter);

        client->send(frame);
        const QByteArray reply = client->imageReply(code, parameter);
        QVERIFY(!reply.isEmpty());
        // The reply is the last thing the device sent, so nothing may be left over.
        QVERIFY(client->buffer.isEmpty());
        QByteArray gotSizePart, gotImage;
        QVERIFY(ZDGetDataStreamExtendData(reply, code, parameter, gotSizePart, gotImage));
        QCOMPARE(gotSizePart, sizePart);
        QCOMPARE(gotImage, bytes);
    }

    void chunkedRepliesAndPushes()
    {
        // Replies arrive in small pieces, and nextFrame must still assemble whole frames.
        device->setChunking(1, 3, 0, 7);
        client->send(ZDMakeDataStreamCmd("@232BAD3;232PAR1", Protocol_7E01));
        QByteArray before;
        const ZDDataStreamParser first(client->nextFrame(zdtest::kHangBoundMs, &before));
        QCOMPARE(first.getTagMap(true).size(), 2);
        QVERIFY(before.isEmpty());
        // The raw bytes are sent outside any frame, so they appear as the prefix ahead of the 7E08
        // RUNDAT push.
        device->pushRaw("raw barcode\r\n");
        device->pushRunData("decoded");
        const QByteArray push = client->nextFrame(zdtest::kHangBoundMs, &before);
        QCOMPARE(GetDataStreamProtocol(push), Protocol_7E08);
        QCOMPARE(GetCmdResponsePos(push, Protocol_7E08, {"RUNDAT"}), 0);
        QCOMPARE(before, QByteArray("raw barcode\r\n"));
    }

    void failureModes()
    {
        const QByteArray frame = ZDMakeDataStreamCmd("@232BAD3", Protocol_7E01);

        // What a failure mode sends for a frame shows ahead of the answer to a marker frame sent
        // once the device has taken it (frames are handled in order, in this thread): `before`.
        const auto beforeMarker = [this](const QByteArray &sent, QByteArray &before) {
            // Counting received frames before sending lets the wait below detect when this frame
            // specifically has arrived.
            const int frames = device->receivedFrames().size();
            client->send(sent);
            if (!client->waitUntil([&] { return device->receivedFrames().size() > frames; }, zdtest::kHangBoundMs))
                return false;
            const SimulatedDevice::Failure failure = device->failure();
            // The failure is cleared just for the marker, so the marker gets a normal answer, then
            // it is restored.
            device->setFailure(SimulatedDevice::Failure::None);
            client->send(ZDMakeDataStreamCmd("#SCNMOD*", Protocol_7E01));
            const QByteArray marker = client->nextFrame(zdtest::kHangBoundMs, &before);
            device->setFailure(failure);
            return ZDDataStreamParser(marker).getTagMap(true).contains("SCNMOD");
        };
        QByteArray before;

        device->setFailure(SimulatedDevice::Failure::NoReply);
        QVERIFY(beforeMarker(frame, before));
        // NoReply sends nothing, so nothing arrives ahead of the marker's answer.
        QVERIFY(before.isEmpty());

        device->setFailure(SimulatedDevice::Failure::LateReply);
        device->setLateReplyMs(400);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!client->exchange(frame).isEmpty());
        // 400 ms was set. The 350 ms check leaves slack for timer granularity.
        QVERIFY(timer.elapsed() >= 350);

        // Garbage holds no frame: all of it is ahead of the marker's answer.
        device->setFailure(SimulatedDevice::Failure::Garbage);
        QVERIFY(beforeMarker(frame, before));
        QVERIFY(before.contains("no frame here"));
        // nextFrame moved all the garbage into `before`, leaving the buffer empty.
        QVERIFY(client->buffer.isEmpty());

        device->setFailure(SimulatedDevice::Failure::GarbageBeforeReply);
        before.clear();
        client->send(frame);
        QVERIFY(ZDDataStreamParser(client->nextFrame(zdtest::kHangBoundMs, &before)).isValid());
        QVERIFY(!before.isEmpty());

        device->setFailure(SimulatedDevice::Failure::CloseMidReply);
        client->send(frame);
        // CloseMidReply drops the link partway through the reply. The test waits for the socket to
        // see it closed.
        QVERIFY(client->waitUntil([&] { return client->socket.state() == QAbstractSocket::UnconnectedState; }, zdtest::kHangBoundMs));
        // The link is closed: what came is all in the buffer, nothing more can.
        QVERIFY(client->nextFrame(0).isEmpty());
        QVERIFY(!client->buffer.isEmpty());
    }

    // A blocking client in the test's thread, the device in a thread of its own.
    void deviceInItsOwnThread()
    {
        zdsim::SimDeviceThread thread;
        QVERIFY(thread.start());
        thread.device()->setChunking(2, 9, 1, 3);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, thread.port());
        QVERIFY(socket.waitForConnected(zdtest::kHangBoundMs));
        socket.write(ZDMakeDataStreamCmd("@SCNMOD1", Protocol_7E01));
        QByteArray buffer, prefix, frame, rest;
        QElapsedTimer timer;
        timer.start();
        // Without an event loop, the blocking waitForReadyRead brings the bytes in. kHangBoundMs
        // bounds the loop if no frame ever completes.
        while (!SplitDataStream(buffer, prefix, frame, rest) && timer.elapsed() < zdtest::kHangBoundMs) {
            socket.waitForReadyRead(100);
            buffer += socket.readAll();
        }
        QCOMPARE(ZDDataStreamParser(frame).getTagMap(true).value("SCNMOD"), QByteArray("1"));
        // The device's stored setting must match the value in the reply.
        QCOMPARE(thread.device()->settingValue("SCNMOD"), QByteArray("1"));
    }
};

QTEST_GUILESS_MAIN(tst_SimDeviceRoundTrip)
#include "tst_simdevice_roundtrip.moc"
