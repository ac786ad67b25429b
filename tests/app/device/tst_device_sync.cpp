// The command model's lists and the settings synchronisation against the simulated scanner on
// loopback: the exchanges of a full synchronisation in order, lost connections and abandoned
// exchanges, the lookups with their crossing, the corrections and derived values, the
// re-synchronisation's change report, the cached support answers, and lookups in the GUI thread
// while another thread re-synchronises the same model.

#include "DeviceTestFixture.h"
#include "SimFrames.h"

#include "base/ZDSettings.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"
#include "device/ZDDeviceConfigs.h"

#include "ZDDataStreamCodec.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

using devtest::SimScanner;
using zdsim::SimFrames::reply7E01;

namespace {

// Two SET texts for the IPP entry: ippSetCorrection expects a stored kIppWrong to be read back as
// kIppRight when the answer has no status byte after it, and to be kept as it is when a status
// byte follows.
const QByteArray kIppWrong = "0ZI8ZS1ZF0AB0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA";
const QByteArray kIppRight = "0ZI8ZS0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA0ZF0AA";

// Scans the tags in list order and returns the data of the first sub-entry named sub under any
// entry whose tag equals tag. A null array means nothing matched, and no expected value in
// ippSetCorrection is null, so a missing entry fails the comparison.
QByteArray entryData(const DataStreamTagList &tags, const QString &tag, const QString &sub)
{
    for (const auto &t : tags)
        if (t.first == tag)
            for (const auto &s : t.second)
                if (s.name == sub)
                    return s.data;
    return QByteArray();
}

// A scanner on its table, connected, with its model; `prepare` adjusts the device first.
struct Synced
{
    // Declared first so it is destroyed last, after the connector and the model pointer.
    SimScanner scanner;
    std::unique_ptr<ZDDeviceConnector> connector;
    // QPointer turns null if the model object is destroyed, so open() can still test it safely.
    QPointer<ZDDeviceCommand> model;

    // Stops at the first failing step and returns false. prepare runs after the simulated device
    // has started but before the connection is made, so the first synchronisation already sees the
    // adjusted tables.
    bool open(const QString &id, const std::function<void(SimScanner &)> &prepare = {})
    {
        if (!scanner.start(id))
            return false;
        if (prepare)
            prepare(scanner);
        connector = scanner.connect();
        if (!connector)
            return false;
        model = connector->deviceCommand();
        // Converts the QPointer to bool: true only when the connector handed out a model.
        return model;
    }
};

} // namespace

class TestDeviceSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fullSyncExchangesInOrder();
    void connectionLost_data();
    void connectionLost();
    void abandonedExchangeStops();
    void lookupsOnTheLists();
    void updateCurrentValue_data();
    void updateCurrentValue();
    void ippSetCorrection_data();
    void ippSetCorrection();
    void yuvHeight_data();
    void yuvHeight();
    void decodeAreaRanges_data();
    void decodeAreaRanges();
    void imageSettings_data();
    void imageSettings();
    void triggerT_data();
    void triggerT();
    void syncSettingsExReportsChanges();
    void atlslpQueries();
    void luaSupportFromExtendedData();
    void imageSupport_data();
    void imageSupport();
    void lookupsWhileAnotherThreadResyncs();
};

void TestDeviceSync::initTestCase()
{
    // Registers the map type under its name, because imageSupport_data uses it as a data column
    // type.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    // The global config is initialised before the device configs, whose instance is checked next.
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    // The data set's tables, which the expected exchanges below follow.
    QCOMPARE(ZDDeviceConfigs::instance()->syncCmds, (QStringList{"IMGGWH^", "DFMQCU*"}));
    // Synchronisation sends the extended data command right after the extra values, as the
    // expected exchange list shows.
    QCOMPARE(ZDDeviceConfigs::instance()->syncExtendData, (QStringList{"DFMQFA^"}));
    // The resize table's command is the last exchange of a full synchronisation.
    QCOMPARE(ZDDeviceConfigs::instance()->resizeCmds, (QStringList{"IMGGWH*"}));
}

void TestDeviceSync::fullSyncExchangesInOrder()
{
    Synced s;
    // Giving the device a PRELEN value is what brings the single length frame "#PRELEN;SUFLEN"
    // into the exchange list.
    QVERIFY(s.open(QStringLiteral("SYNC1"), [](SimScanner &d) { d.set(QStringLiteral("PRELEN"), "12"); }));
    QVERIFY(s.model->syncSettings(true));
    // Order of a full synchronisation: the three list queries, the single queries, the syncCmds
    // table, the length frame, the extra values, the extended data, ATLSLP and the resize table.
    const QList<QByteArray> expected{"@^",      "@&",       "@*",        "@DFMQFA",          "@IMGFMT",
                                     "@IMGGWH^", "@DFMQCU*", "#PRELEN;SUFLEN", "@DFMQCU", "@IMGFMT",
                                     "@DFMQFA^", "@ATLSLP*", "@IMGGWH*"};
    // The whole list is compared, so any extra, missing or reordered request fails the test.
    QCOMPARE(s.scanner.payloads(), expected);
    // Every frame the device received must be of kind 1.
    for (const auto &f : s.scanner.device()->receivedFrames())
        QCOMPARE(f.kind, 1);
    // The single length frame's answers reached the tables.
    QVERIFY(ZDDeviceConfigs::instance()->getLenCmds().contains(QStringLiteral("PRELEN")));
    // The extra values landed in their lists: the default list takes DFMQFA, the current DFMQCU.
    QVERIFY(!s.model->rangeValue(QStringLiteral("DFMQFA")).isNull());
    QVERIFY(!s.model->currentValue(QStringLiteral("DFMQCU")).isNull());
    // 1 is the state when the extended data lacks LUAQRY; luaSupportFromExtendedData shows 2 when
    // it has it.
    QCOMPARE(s.model->luaState(), 1); // its extended data holds no LUAQRY

    // Clears the record so that only the partial synchronisation's frames are counted.
    s.scanner.device()->clearReceivedFrames();
    QVERIFY(s.model->syncSettings(false));
    // A synchronisation without the full flag re-reads only the current list.
    QCOMPARE(s.scanner.payloads(), (QList<QByteArray>{"@*"}));
}

void TestDeviceSync::connectionLost_data()
{
    QTest::addColumn<QByteArray>("cutAfter"); // the reply after this request is cut off
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("lastSeen");
    // When "@^" is cut, the synchronisation fails and "@&" is the last request the device sees.
    QTest::newRow("during the list queries") << QByteArray("@^") << false << QByteArray("@&");
    // A cut after the list queries does not fail the synchronisation: it returns true and
    // "@IMGFMT" is the last request sent.
    QTest::newRow("later: the rest fails, the sync goes on") << QByteArray("@DFMQFA") << true << QByteArray("@IMGFMT");
}

void TestDeviceSync::connectionLost()
{
    QFETCH(QByteArray, cutAfter);
    QFETCH(bool, result);
    QFETCH(QByteArray, lastSeen);
    Synced s;
    // Each row gets its own scanner id, built from the request without its first character, for
    // example "@^" gives "LOST_^".
    QVERIFY(s.open(QStringLiteral("LOST_") + QString::fromLatin1(cutAfter.mid(1))));
    zdsim::SimulatedDevice *device = s.scanner.device();
    // A direct connection runs the lambda in the thread that received the frame, so the failure is
    // armed before frameReceived returns.
    QObject::connect(device, &zdsim::SimulatedDevice::frameReceived, device,
                     [device, cutAfter](int, const QByteArray &payload) {
                         if (payload == cutAfter)
                             device->setFailure(zdsim::SimulatedDevice::Failure::CloseMidReply);
                     },
                     Qt::DirectConnection);
    // Bounds how long the cut reply is awaited; a negative result means the timeout was not set.
    QVERIFY(s.connector->setTimeOut_7E01(500) >= 0); // the cut reply is awaited this long
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(s.model->syncSettings(true), result);
    // Both a hang and a wait far beyond the 500 ms timeout fail here; the message prints the
    // elapsed time.
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(s.scanner.payloads().last(), lastSeen);
    if (result)
        QVERIFY(!s.model->currentTags().isEmpty()); // what was read stays
}

// A second caller puts a never-answered request in line ahead of the model's next request. Closing
// the connection must end the model's wait and stop the synchronisation there.
void TestDeviceSync::abandonedExchangeStops()
{
    Synced s;
    QVERIFY(s.open(QStringLiteral("ABANDON")));
    zdsim::SimulatedDevice *device = s.scanner.device();
    const QByteArray silent = "#SILENT";
    // The empty canned reply means "#SILENT" gets no answer.
    device->setCannedReply(silent, QByteArray()); // stays unanswered
    const QString id = s.scanner.id;
    std::thread other;
    std::thread closer;
    // While the model's first single query is answered, another caller's exchange gets in line;
    // the model's next request waits behind it until the connection closes.
    QObject::connect(device, &zdsim::SimulatedDevice::frameReceived, device,
                     [&, id](int, const QByteArray &payload) {
                         // The joinable check starts the other caller only once, on the first
                         // "@DFMQFA".
                         if (payload == "@DFMQFA" && !other.joinable()) {
                             other = std::thread([id] {
                                 QByteArray reply;
                                 // Its own timeout is twice the hang bound, so if only this
                                 // timeout ended the wait, the elapsed-time check below would
                                 // fail.
                                 ZDDeviceKit::Instance()->sendBinaryMessage(
                                     id, ZDMakeDataStreamCmd("#SILENT", Protocol_7E07), reply, 2 * zdtest::kHangBoundMs);
                             });
                             // Sleeping here, in the receiving thread, holds back the model's
                             // "@DFMQFA" reply until the other request is waiting.
                             QThread::msleep(200); // holds this reply until the other request waits
                         }
                         // Once "#SILENT" arrives, a second thread drops the connection 300 ms
                         // later.
                         if (payload == "#SILENT" && !closer.joinable())
                             closer = std::thread([id] {
                                 QThread::msleep(300);
                                 ZDDeviceKit::Instance()->disconnectFromDeviceEx(id);
                             });
                     },
                     Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    const bool ok = s.model->syncSettings(true);
    // Both threads are joined before any check can return early, because destroying a joinable
    // std::thread calls std::terminate.
    if (other.joinable())
        other.join();
    if (closer.joinable())
        closer.join();
    QVERIFY(!ok);
    // The close ended the wait: the other exchange alone would have held it twice as long.
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    // Nothing after the abandoned request was sent.
    const QList<QByteArray> seen = s.scanner.payloads();
    // The three list queries and the first single query are sent; the synchronisation ends at the
    // abandoned request.
    QCOMPARE(seen.mid(0, 4), (QList<QByteArray>{"@^", "@&", "@*", "@DFMQFA"}));
    QVERIFY(!seen.contains("@IMGGWH^"));
}

void TestDeviceSync::lookupsOnTheLists()
{
    Synced s;
    QVERIFY(s.open(QStringLiteral("LOOKUP"), [](SimScanner &d) {
        // In these replies each entry carries a status byte: 0x06 acknowledges it and 0x15 refuses
        // it. Entries under one tag are separated by ',' and tags by ';'.
        d.device()->setCannedReply("@^", reply7E01("@SCNMTR0-3\x06;MPCQL00\x06;INCQFE1\x06;"));
        d.device()->setCannedReply("@&", reply7E01("@SCNMTR2\x06;"));
        // Under EXP, MOD is refused, TIM is acknowledged with no value and GAN carries "7".
        d.device()->setCannedReply("@*", reply7E01("@EXPMOD1\x15,TIM\x06,GAN7\x06;IMGSAV1\x06;"));
    }));
    QVERIFY(s.model->syncSettings(true));
    ZDDeviceCommand *m = s.model;
    // A NAKed value is no value, but the command is supported.
    QVERIFY(m->currentValue(QStringLiteral("EXPMOD")).isNull());
    QVERIFY(m->isCmdSupported(QStringLiteral("EXPMOD")));
    // An acknowledged empty value is empty, not null, and left out of cmdValues.
    QVERIFY(!m->currentValue(QStringLiteral("EXPTIM")).isNull());
    QVERIFY(m->currentValue(QStringLiteral("EXPTIM")).isEmpty());
    // Only EXPGAN has a value: EXPTIM is empty and EXPMOD was refused.
    QCOMPARE(m->cmdValues({"EXPTIM", "EXPGAN", "EXPMOD"}, nullptr), (QVariantMap{{"EXPGAN", QByteArray("7")}}));
    // A bare tag is supported; a lookup needs six letters.
    QVERIFY(m->isCmdSupported(QStringLiteral("IMG")));
    QVERIFY(!m->isCmdSupported(QStringLiteral("XYZ")));
    // A leading '@' or '#' is not part of the code; a shorter code is no command.
    QVERIFY(m->isCmdSupported(QStringLiteral("@EXPMOD")));
    QVERIFY(m->isCmdSupported(QStringLiteral("#IMG")));
    // After the prefix is stripped only "IM" is left, two letters, so it is not a command.
    QVERIFY(!m->isCmdSupported(QStringLiteral("@IM")));
    // The EXP tag exists, but MOX is not among its entries.
    QVERIFY(!m->isCmdSupported(QStringLiteral("EXPMOX")));
    QVERIFY(m->currentValue(QStringLiteral("IMG")).isNull());
    // currentValue does not strip the '@' the way isCmdSupported does, so this is null while the
    // plain IMGSAV reads "1".
    QVERIFY(m->currentValue(QStringLiteral("@IMGSAV")).isNull());
    // The crossing: defaultValue reads "@^", rangeValue reads "@&".
    QCOMPARE(m->defaultValue(QStringLiteral("SCNMTR")), QByteArray("0-3"));
    // SCNMTR is "0-3" in the "@^" reply and "2" in the "@&" reply, so each getter returns the
    // other list's name.
    QCOMPARE(m->rangeValue(QStringLiteral("SCNMTR")), QByteArray("2"));
    QCOMPARE(m->currentValueString(QStringLiteral("IMGSAV")), QStringLiteral("1"));
    QCOMPARE(m->cmdValue(QStringLiteral("IMGSAV")), QByteArray("1"));
    // A fresh synchronisation leaves nothing pending for IMGSAV.
    QVERIFY(!m->pendingValue(QStringLiteral("IMGSAV"), nullptr).isValid());
    // Support answers: MPCQL0 "0" offers no current library; no MPCADD, no libraries.
    QVERIFY(!m->hasCurrentConfigLib());
    QVERIFY(!m->isConfigLibSupported());
    QVERIFY(!m->isFocusAdjustable()); // INCQFE 1
    QVERIFY(!m->isIPPOPMEnabled());
    QVERIFY(!m->isOfflineDevice());
    QVERIFY(!m->isDeviceRemoved());
}

void TestDeviceSync::updateCurrentValue_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("updated");
    QTest::addColumn<QByteArray>("after");
    // The status byte is stripped, leaving "9".
    QTest::newRow("acknowledged") << "ATLPAS" << QByteArray("9\x06") << true << QByteArray("9");
    // The update counts as done, but a value with no status byte reads back as null.
    QTest::newRow("without status byte") << "ATLPAS" << QByteArray("9") << true << QByteArray();
    QTest::newRow("not in the list") << "NOSUCH" << QByteArray("1\x06") << false << QByteArray();
}

void TestDeviceSync::updateCurrentValue()
{
    QFETCH(QString, cmd);
    QFETCH(QByteArray, data);
    QFETCH(bool, updated);
    QFETCH(QByteArray, after);
    Synced s;
    QVERIFY(s.open(QStringLiteral("UPDATE_") + QTest::currentDataTag()));
    QVERIFY(s.model->syncSettings(true));
    const int count = s.model->currentTags().size();
    // The method must report whether the command was in the current list.
    QCOMPARE(s.model->updateCurrentValue(cmd, data), updated);
    QCOMPARE(s.model->currentValue(cmd), after);
    // QByteArray equality treats null and empty as equal, so null-ness is compared separately.
    QCOMPARE(s.model->currentValue(cmd).isNull(), after.isNull());
    // An update never adds entries to the current list, even for an unknown command.
    QCOMPARE(s.model->currentTags().size(), count);
}

void TestDeviceSync::ippSetCorrection_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("current list, no status byte") << QByteArray("@*") << kIppWrong << kIppRight;
    QTest::newRow("defaults, no status byte") << QByteArray("@&") << kIppWrong << kIppRight;
    // With a status byte after the text, it is stored unchanged, status byte included.
    QTest::newRow("current list, with status byte") << QByteArray("@*") << kIppWrong + '\x06' << kIppWrong + '\x06';
    // A text other than kIppWrong is left as received.
    QTest::newRow("other text") << QByteArray("@*") << QByteArray("0ZI8") << QByteArray("0ZI8");
}

void TestDeviceSync::ippSetCorrection()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expected);
    Synced s;
    QVERIFY(s.open(QStringLiteral("IPP_%1").arg(QTest::currentDataTag()), [&](SimScanner &d) {
        // The canned reply puts IPPGAM and an entry SET holding the row's text under the IPP tag
        // of the chosen list.
        d.device()->setCannedReply(request, reply7E01("@EXPMOD0\x06;IPPGAM1\x06,SET" + stored + ";"));
    }));
    QVERIFY(s.model->syncSettings(true));
    // The "@&" row's correction is read from defaultTags, following the crossing shown in
    // lookupsOnTheLists.
    const DataStreamTagList list = request == "@*" ? s.model->currentTags() : s.model->defaultTags();
    QCOMPARE(entryData(list, QStringLiteral("IPP"), QStringLiteral("SET")), expected);
}

void TestDeviceSync::yuvHeight_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("height");
    // With YUV420 the stored height is halved, 960 to 640, and imageSettings reports the halved
    // value.
    QTest::newRow("YUV420") << QByteArray("YUV420") << QByteArray("1280W640H") << 640;
    // The format value "1" is handled the same way as YUV420.
    QTest::newRow("1") << QByteArray("1") << QByteArray("1280W640H") << 640;
    // Any other format keeps 960.
    QTest::newRow("other format") << QByteArray("JPG") << QByteArray("1280W960H") << 960;
}

void TestDeviceSync::yuvHeight()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, stored);
    QFETCH(int, height);
    Synced s;
    QVERIFY(s.open(QStringLiteral("YUV_%1").arg(QTest::currentDataTag()), [&](SimScanner &d) {
        d.set(QStringLiteral("IMGFMT"), format);
        // Sets both of the device's values for IMGGWH to the same size.
        d.set(QStringLiteral("IMGGWH"), "1280W960H", "1280W960H");
    }));
    QVERIFY(s.model->syncSettings(true));
    QCOMPARE(s.model->defaultValue(QStringLiteral("IMGGWH")), stored);
    QCOMPARE(s.model->imageSettings().imageWidth, 1280);
    QCOMPARE(s.model->imageSettings().imageHeight, height);
}

void TestDeviceSync::decodeAreaRanges_data()
{
    QTest::addColumn<QByteArray>("aiming");
    QTest::addColumn<QByteArray>("adjust");
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QList<QByteArray>>("ranges"); // CADATP, CADABT, CADALF, CADARG
    // Worked numbers: x = 320 + 5 (R) = 325 and y = 240 - 10 (T) = 230. The ranges are then TP 0-y
    // = 0-230, BT 0-(480-230) = 0-250, LF 0-x = 0-325 and RG 0-(640-325) = 0-315.
    QTest::newRow("top and right") << QByteArray("320W240H") << QByteArray("10T5R") << QByteArray("640W480H") << 325
                                   << 230 << QList<QByteArray>{"0-230", "0-250", "0-325", "0-315"};
    // B and L work the other way: y = 240 + 3 = 243 and x = 320 - 4 = 316, giving BT 0-237 and RG
    // 0-324.
    QTest::newRow("bottom and left") << QByteArray("320W240H") << QByteArray("3B4L") << QByteArray("640W480H")
                                     << 316 << 243 << QList<QByteArray>{"0-243", "0-237", "0-316", "0-324"};
    // The image is 300 wide but x is 325, so the right range becomes 0-0 instead of a negative
    // bound.
    QTest::newRow("aiming beyond the image") << QByteArray("320W240H") << QByteArray("10T5R") << QByteArray("300W480H")
                                             << 325 << 230 << QList<QByteArray>{"0-230", "0-250", "0-325", "0-0"};
}

void TestDeviceSync::decodeAreaRanges()
{
    QFETCH(QByteArray, aiming);
    QFETCH(QByteArray, adjust);
    QFETCH(QByteArray, size);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QList<QByteArray>, ranges);
    const QStringList cads{"CADATP", "CADABT", "CADALF", "CADARG"};
    Synced s;
    QVERIFY(s.open(QStringLiteral("CAD_%1").arg(QTest::currentDataTag()), [&](SimScanner &d) {
        d.set(QStringLiteral("AMLQRY"), aiming);
        d.set(QStringLiteral("AMLADJ"), adjust);
        // RAW keeps the height unchanged, so 480 is the image height used in the ranges.
        d.set(QStringLiteral("IMGFMT"), "RAW");
        d.set(QStringLiteral("IMGGWH"), size, size);
        for (const QString &cad : cads)
            d.set(cad, "0", "0-240");
    }));
    QVERIFY(s.model->syncSettings(true));
    QCOMPARE(s.model->aimingX(), x);
    QCOMPARE(s.model->aimingY(), y);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(s.model->defaultValue(cads.at(i)), ranges.at(i));
    // The first ranges seen stay the starting point of later adjustments.
    for (const QString &cad : cads)
        s.scanner.set(cad, "0", "5-100");
    QVERIFY(s.model->syncSettings(true));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(s.model->defaultValue(cads.at(i)), ranges.at(i));
}

void TestDeviceSync::imageSettings_data()
{
    // The settings instance outlives the rows, so each row writes all three IMGGET keys again
    // before opening its scanner.
    QTest::addColumn<QString>("saved");     // software.ini IMGGET/cmd, empty: unset
    QTest::addColumn<QByteArray>("get");    // the IMGGET range
    QTest::addColumn<QByteArray>("big");    // the IMGBGT range, empty: none
    QTest::addColumn<QStringList>("chosen"); // T, R, F, Q, I
    QTest::addColumn<QStringList>("tValues");
    QTest::addColumn<QStringList>("iValues");
    QTest::addColumn<QByteArray>("frame"); // the worker's IMGGET request
    QTest::newRow("saved 1,0,2 padded; Q and I fall back")
        << "1,0,2" << QByteArray("0-3T0-1R0-2F1-2Q") << QByteArray() << QStringList{"1", "0", "2", "1", "0"}
        << QStringList{"0", "1", "2", "3"} << QStringList{"0"} << QByteArray("@IMGGET1T0R2F1Q");
    // T 9 is outside 0-2, so the first value, 0, is chosen. With no Q range the frame stops after
    // F.
    QTest::newRow("saved T not allowed: the first")
        << "9,1,0,0,0" << QByteArray("0-2T0-1R0-1F") << QByteArray() << QStringList{"0", "1", "0", "0", "0"}
        << QStringList{"0", "1", "2"} << QStringList{} << QByteArray("@IMGGET0T1R0F");
    QTest::newRow("big image adds T 255; I of T 3")
        << "255,0,2,2,1" << QByteArray("0-3T0R2F1-2Q0-1I") << QByteArray("0-2F1-3Q")
        << QStringList{"255", "0", "2", "2", "1"} << QStringList{"0", "1", "2", "3", "255"} << QStringList{"0", "1"}
        << QByteArray("@IMGGET255T0R2F2Q");
}

void TestDeviceSync::imageSettings()
{
    QFETCH(QString, saved);
    QFETCH(QByteArray, get);
    QFETCH(QByteArray, big);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, tValues);
    QFETCH(QStringList, iValues);
    QFETCH(QByteArray, frame);
    ZDSettings *settings = ZDSettings::instance();
    // Written before open, because the synchronisation reads the choice, interval and zoom that
    // are checked below.
    settings->setValue(QStringLiteral("cmd"), saved, QStringLiteral("IMGGET"));
    settings->setValue(QStringLiteral("interval"), 250, QStringLiteral("IMGGET"));
    settings->setValue(QStringLiteral("zoom"), 2, QStringLiteral("IMGGET"));
    Synced s;
    QVERIFY(s.open(QStringLiteral("IMG_%1").arg(QTest::currentDataTag()), [&](SimScanner &d) {
        d.set(QStringLiteral("IMGGET"), "0", get);
        if (!big.isEmpty())
            d.set(QStringLiteral("IMGBGT"), "0", big);
    }));
    QVERIFY(s.model->syncSettings(true));
    const ImageSettings is = s.model->imageSettings();
    QCOMPARE((QStringList{is.getT, is.getR, is.getF, is.getQ, is.getI}), chosen);
    QCOMPARE(is.getTValues, tValues);
    QCOMPARE(is.getIValues, iValues);
    QCOMPARE(is.interval, 250);
    QCOMPARE(is.zoom, 2);
    if (!big.isEmpty()) {
        QCOMPARE(is.bigFValues, (QStringList{"0", "1", "2"}));
        QCOMPARE(is.bigQValues, (QStringList{"1", "2", "3"}));
    }
    // The worker thread's requests follow the model's choices. The IMGGET request is wrapped with
    // Protocol_7E01, and big images are used exactly when T is 255.
    const ZDDeviceCommandThread::ImageRequests r = s.model->workerThread()->imageRequests();
    QCOMPARE(r.get, ZDMakeDataStreamCmd(frame, Protocol_7E01));
    QCOMPARE(r.bigImage, is.getT == QLatin1String("255"));
    QCOMPARE(r.pollInterval, 250);
}

void TestDeviceSync::triggerT_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QString>("triggerT");
    // Values are '|'-separated and scanned from the end: 6 is over the limit, so 2 is chosen.
    QTest::newRow("last within the limit") << QByteArray("1|2|6T") << "2";
    // 6 is over the limit, so the scan from the end reaches 1.
    QTest::newRow("scanned from the end") << QByteArray("1|6T") << "1";
    // Neither value is within the limit, so triggerT keeps 2.
    QTest::newRow("none within: kept") << QByteArray("6|7T") << "2";
}

void TestDeviceSync::triggerT()
{
    QFETCH(QByteArray, range);
    QFETCH(QString, triggerT);
    Synced s;
    QVERIFY(s.open(QStringLiteral("TGT_%1").arg(QTest::currentDataTag()), [&](SimScanner &d) {
        d.set(QStringLiteral("IMGTGT"), "0", range);
    }));
    QVERIFY(s.model->syncSettings(true));
    QCOMPARE(s.model->imageSettings().triggerT, triggerT);
    // Having an IMGTGT range marks triggering as supported, both in the model and in its worker's
    // requests.
    QVERIFY(s.model->imageSettings().triggerSupported);
    QVERIFY(s.model->workerThread()->imageRequests().triggerSupported);
}

void TestDeviceSync::syncSettingsExReportsChanges()
{
    Synced s;
    QVERIFY(s.open(QStringLiteral("RESYNC")));
    QVERIFY(s.model->syncSettings(true));
    // The spy records every cmdChanged emission from here on.
    QSignalSpy changed(s.model.data(), &ZDDeviceCommand::cmdChanged);

    s.scanner.set(QStringLiteral("EXPTIM"), "999", "1-10000");
    s.scanner.set(QStringLiteral("GLBVOL"), "3", "0-3");
    QVERIFY(s.model->syncSettingsEx(true, true));
    // One emission lists both changed commands together, in the order shown.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toStringList(), (QStringList{"EXPTIM", "GLBVOL"}));
    // After this call with true as second argument, the signal's second value is true.
    QCOMPARE(changed.at(0).at(1).toBool(), true);

    // Nothing changed: nothing reported.
    QVERIFY(s.model->syncSettingsEx(true, false));
    QCOMPARE(changed.size(), 1);

    // A command the list never had: the changes are taken over, but nothing is reported.
    s.scanner.set(QStringLiteral("EXPTIM"), "777", "1-10000");
    s.scanner.set(QStringLiteral("NEWCMD"), "1", "0-1");
    // EXPTIM's new value is taken over, but with NEWCMD present no signal is emitted, and NEWCMD
    // stays unsupported.
    QVERIFY(s.model->syncSettingsEx(true, false));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(s.model->currentValue(QStringLiteral("EXPTIM")), QByteArray("777"));
    QVERIFY(!s.model->isCmdSupported(QStringLiteral("NEWCMD")));
}

void TestDeviceSync::atlslpQueries()
{
    Synced captured;
    QVERIFY(captured.open(QStringLiteral("ATL1"), [](SimScanner &d) { d.set(QStringLiteral("ATLSLP"), "1", "0-1"); }));
    QVERIFY(captured.model->syncSettings(true));
    // A device that answers ATLSLP gives state 1, and its value is recorded both as the device's
    // and as the imported value.
    QCOMPARE(captured.model->atlslpState(), 1);
    QCOMPARE(captured.model->atlslpDevice(), QStringLiteral("1"));
    QCOMPARE(captured.model->atlslpImported(), QStringLiteral("1"));
    QVERIFY(captured.model->syncSettingsEx(false, false));
    // After a capture, a re-synchronisation asks "@ATLSLP*" a second time.
    QCOMPARE(captured.scanner.payloads().count("@ATLSLP*"), 2); // asked again after a capture
    QVERIFY(!captured.model->atlslpChanged());

    Synced absent;
    QVERIFY(absent.open(QStringLiteral("ATL2"), [](SimScanner &d) { d.remove(QStringLiteral("ATLSLP")); }));
    QVERIFY(absent.model->syncSettings(true));
    // State 0 is kept when the device has no ATLSLP.
    QCOMPARE(absent.model->atlslpState(), 0);
    QVERIFY(absent.model->syncSettingsEx(false, false));
    // With state 0, later re-synchronisations do not ask again.
    QCOMPARE(absent.scanner.payloads().count("@ATLSLP*"), 1); // never again
}

void TestDeviceSync::luaSupportFromExtendedData()
{
    Synced s;
    QVERIFY(s.open(QStringLiteral("LUA"), [](SimScanner &d) {
        // Puts LUAQRY into the extended data reply, so luaState becomes 2 and its value lands in
        // the current list.
        d.device()->setCannedReply("@DFMQFA^", reply7E01("@DFMQFA0-3\x06;LUAQRY1\x06;"));
    }));
    QVERIFY(s.model->syncSettings(true));
    QCOMPARE(s.model->luaState(), 2);
    QCOMPARE(s.model->currentValue(QStringLiteral("LUAQRY")), QByteArray("1"));
}

void TestDeviceSync::imageSupport_data()
{
    QTest::addColumn<ZDDeviceInfoMap>("extra");
    QTest::addColumn<bool>("withImages");
    QTest::addColumn<bool>("supported");
    QTest::newRow("network scanner") << ZDDeviceInfoMap{} << true << true;
    QTest::newRow("no IMGGET") << ZDDeviceInfoMap{} << false << false;
    // Each extra key here rules out image support, although the device has IMGGET.
    QTest::newRow("plain COM port") << ZDDeviceInfoMap{{"COM Type", "0"}} << true << false;
    QTest::newRow("TranCode") << ZDDeviceInfoMap{{"TranCode", "1"}} << true << false;
    QTest::newRow("USB device") << ZDDeviceInfoMap{{"Device Type", "USB Device"}} << true << false;
    QTest::newRow("base SOM") << ZDDeviceInfoMap{{"Base Som", "1"}} << true << false;
    QTest::newRow("base address") << ZDDeviceInfoMap{{"Base Ip Address", "10.0.0.9"}} << true << false;
    // Only the first row, a device that has IMGGET and none of these keys, is supported.
    QTest::newRow("offline") << ZDDeviceInfoMap{{"offLine", "1"}} << true << false;
}

void TestDeviceSync::imageSupport()
{
    QFETCH(ZDDeviceInfoMap, extra);
    QFETCH(bool, withImages);
    QFETCH(bool, supported);
    Synced s;
    QVERIFY(s.open(QStringLiteral("IMGSUP_%1").arg(QTest::currentDataTag()), [&](SimScanner &d) {
        if (!withImages)
            d.remove(QStringLiteral("IMGGET"));
    }));
    QVERIFY(s.model->syncSettings(true));
    ZDDeviceInfoMap info = s.scanner.info;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        info.insert(it.key(), it.value());
    // The information is replaced after the synchronisation but before the first isImageSupported
    // call, which is when the answer is worked out.
    s.connector->setDeviceInfo(s.scanner.id, info);
    QCOMPARE(s.model->isImageSupported(), supported);
    if (extra.contains(QStringLiteral("COM Type")))
        QVERIFY(s.model->isPlainComPort()); // answered and cached on the way
    // Cached for the life of the model, whatever the information says later.
    s.connector->setDeviceInfo(s.scanner.id, supported ? ZDDeviceInfoMap{{"offLine", "1"}} : s.scanner.info);
    QCOMPARE(s.model->isImageSupported(), supported);
    QCOMPARE(s.model->isStatisticsSupported(), true); // DBGCNT is in the table
    s.scanner.remove(QStringLiteral("DBGCNT"));
    QVERIFY(s.model->syncSettings(true));
    // The statistics answer is cached as well: removing DBGCNT and synchronising again leaves it
    // true.
    QCOMPARE(s.model->isStatisticsSupported(), true);
}

void TestDeviceSync::lookupsWhileAnotherThreadResyncs()
{
    Synced s;
    QVERIFY(s.open(QStringLiteral("THREADS")));
    QVERIFY(s.model->syncSettings(true));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    ZDDeviceCommand *model = s.model;
    SimScanner *scanner = &s.scanner;
    // The worker runs five re-synchronisations, setting EXPTIM to 100 through 104 before each one.
    // A failed run is counted, and the GUI loop stops once done is set.
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            scanner->set(QStringLiteral("EXPTIM"), QByteArray::number(100 + i), "1-10000");
            if (!model->syncSettingsEx(true, false))
                ++failures;
        }
        done = true;
    });
    int lookups = 0;
    while (!done.load()) {
        // Return values are ignored: the loop only checks that lookups and writes can run
        // alongside the resync without failing it.
        model->currentValue(QStringLiteral("EXPTIM"));
        model->defaultValue(QStringLiteral("IMGGWH"));
        model->cmdValues({"EXPTIM", "EXPGAN"}, nullptr);
        model->isCmdSupported(QStringLiteral("EXPMOD"));
        model->imageSettings();
        // Writes into the current list while the worker replaces it.
        model->updateCurrentValue(QStringLiteral("GLBBEP"), "1\x06");
        // Handles events queued for the GUI thread while the worker runs.
        QCoreApplication::processEvents();
        ++lookups;
    }
    worker.join();
    QCOMPARE(failures.load(), 0);
    QVERIFY(lookups > 0);
    // The last run set 100 + 4 = 104, and no later write touches EXPTIM.
    QCOMPARE(model->currentValue(QStringLiteral("EXPTIM")), QByteArray("104"));
}

// Creates the application and runs every private slot in declaration order. The moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDeviceSync)
#include "tst_device_sync.moc"
