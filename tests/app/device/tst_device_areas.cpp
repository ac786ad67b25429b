// Decode areas and the image fetch against the simulated scanner on loopback: the decode-area
// texts of every kind (including region counts from the device that must not be expanded),
// decode-area changes sent as their commands, and one image fetch at a time.

#include "DeviceTestFixture.h"

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "base/ZDSettings.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QRect>
#include <QtTest>

#include <thread>

using devtest::SimScanner;

namespace {

using Values = QMap<QString, QByteArray>;

// A 640 x 480 scanner aiming at (320, 240) with every decode-area command.
struct AreaScanner : devtest::LoggedInScanner
{
    // The callback runs against the simulated scanner before the login. It first gives the model
    // the decode-area commands for a 640 x 480 image, then sets the image size and the aiming
    // point, and last writes each row's values and ranges, so a row's entries come after
    // everything set above.
    bool start(const QString &id, const Values &values = {}, const Values &ranges = {})
    {
        return LoggedInScanner::start(id, {}, [&](SimScanner &s) {
            s.device()->changeModel([&](zdsim::SimDeviceModel &m) { m.addDecodeAreaCommands(640, 480); });
            s.set(QStringLiteral("IMGGWH"), "640W480H", "640W480H", "640W480H");
            s.set(QStringLiteral("AMLQRY"), "320W240H");
            s.device()->changeModel([&](zdsim::SimDeviceModel &m) {
                // Each entry replaces the current value of its code, and each range entry replaces
                // that code's allowed text. Empty maps leave the model as set above.
                for (auto it = values.cbegin(); it != values.cend(); ++it)
                    m.settings[it.key()].current = it.value();
                for (auto it = ranges.cbegin(); it != ranges.cend(); ++it)
                    m.settings[it.key()].allowed = it.value();
            });
        });
    }
    // Reads what the simulated device holds now, not the command model's view of it, so a test can
    // tell what actually arrived.
    QByteArray value(const char *code) const { return scanner.device()->settingValue(QLatin1String(code)); }
};

} // namespace

class TestDeviceAreas : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void areaText_data();
    void areaText();
    void areaChange_data();
    void areaChange();
    void areaChangeRefused();
    void imageFetch_data();
    void imageFetch();
    void replyWithoutImage();
    void oneImageFetchAtATime();
};

void TestDeviceAreas::initTestCase()
{
    devtest::initDeviceModelTest();
}

void TestDeviceAreas::areaText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QString>("expected");
    // four is the device's range for ZORIVI: 1 to 4 regions, with x within 0-639 and y within
    // 0-479. zeros is the tail of regions 1 to 3, all zero, that padding to a count of four
    // appends.
    const QByteArray four = "1-4S0-639L0-479T0-639R0-479B";
    const QString zeros = QStringLiteral("1I0L0T0R0B2I0L0T0R0B3I0L0T0R0B");
    // Percent of 640 x 480: left 20% is 128, top 10% is 48, right 80% is 512 and bottom 90% is
    // 432.
    QTest::newRow("percent") << 1 << Values{{"CADTOP", "10"}, {"CADBOT", "90"}, {"CADLEF", "20"}, {"CADRIG", "80"}}
                             << four << QStringLiteral("1S0I128L48T512R432B");
    // The empty CADBOT becomes 0, so the text ends in "0B" rather than 432.
    QTest::newRow("percent, missing value counts 0")
        << 1 << Values{{"CADTOP", "10"}, {"CADBOT", ""}, {"CADLEF", "20"}, {"CADRIG", "80"}} << four
        << QStringLiteral("1S0I128L48T512R0B");
    QTest::newRow("pixels") << 5 << Values{{"CADDLF", "5"}, {"CADDTP", "6"}, {"CADDRG", "7"}, {"CADDBT", "8"}}
                            << four << QStringLiteral("1S0I5L6T7R8B");
    // Offsets from the aiming point (320, 240): 320-400 = -80 is clamped to 0, 240-40 = 200,
    // 320+400 = 720 is clamped to 640, and 240+300 = 540 is clamped to 480.
    QTest::newRow("from the aiming point, clamped")
        << 6 << Values{{"CADALF", "400"}, {"CADATP", "40"}, {"CADARG", "400"}, {"CADABT", "300"}} << four
        << QStringLiteral("1S0I0L200T640R480B");
    // Centre (300, 200) with radius 50 gives 250, 150, 350 and 250.
    QTest::newRow("centre and radius") << 2 << Values{{"ACDAUT", "300W200H"}, {"ACDRAN", "50"}} << four
                                       << QStringLiteral("1S0I250L150T350R250B");
    // Kind 4 keeps values outside the image: centre (10, 20) with radius 50 gives -40, -30, 60 and
    // 70.
    QTest::newRow("centre and radius, not clamped") << 4 << Values{{"ACDAUT", "10W20H"}, {"ACDRAN", "50"}} << four
                                                    << QStringLiteral("1S0I-40L-30T60R70B");
    // A centre text that cannot be read yields an empty string, not a rectangle.
    QTest::newRow("centre without numbers") << 2 << Values{{"ACDAUT", "xW"}} << four << QString();
    // With no range text the count is 1, and region 0 covers the whole 640 x 480 image (0 to 639,
    // 0 to 479).
    QTest::newRow("regions: empty value, no ranges") << 3 << Values{{"ZORIVI", ""}} << QByteArray()
                                                     << QStringLiteral("1S0I0L0T639R479B");
    // The device range allows 4 regions, so the count becomes 4 and regions 2 and 3 are appended
    // as zeros. The given regions stay as they are.
    QTest::newRow("regions padded to the device's count")
        << 3 << Values{{"ZORIVI", "2S0I10L10T100R100B1I0L0T0R0B"}} << four
        << QStringLiteral("4S0I10L10T100R100B1I0L0T0R0B2I0L0T0R0B3I0L0T0R0B");
    // An all-zero region 0 is widened to the whole image.
    QTest::newRow("regions all zero") << 3 << Values{{"ZORIVI", "1S0I0L0T0R0B"}} << four
                                      << QStringLiteral("4S0I0L0T639R479B") + zeros;
    // Left 700 comes out as 0, right 900 as 639 and bottom 900 as 479, while top 10 stays. The
    // count becomes the device's 4.
    QTest::newRow("region outside the ranges")
        << 3 << Values{{"ZORIVI", "1S0I700L10T900R900B"}} << four << QStringLiteral("4S0I0L10T639R479B") + zeros;
    // A count of 9 against a range of 1-4 discards the given region: region 0 becomes the whole
    // image and regions 1 to 3 are zeros.
    QTest::newRow("count outside the range") << 3 << Values{{"ZORIVI", "9S0I1L1T2R2B"}} << four
                                             << QStringLiteral("4S0I0L0T639R479B") + zeros;
    // Only region 0 can be read ("1Ixx" has no numbers), so the rest is filled as if the text held
    // one region.
    QTest::newRow("fewer regions than the count")
        << 3 << Values{{"ZORIVI", "3S0I1L2T3R4B1Ixx"}} << four << QStringLiteral("4S0I1L2T3R4B") + zeros;
    QTest::newRow("text without S") << 3 << Values{{"ZORIVI", "0"}} << four << QString();
    QTest::newRow("ranges without S") << 3 << Values{{"ZORIVI", "1S0I1L1T2R2B"}} << QByteArray("0-639L") << QString();
    // These two rows have device counts far above any real one. They expect an empty text, and the
    // timer below bounds how long getROIData may take on them.
    QTest::newRow("device count of a hundred million")
        << 3 << Values{{"ZORIVI", "1S0I1L1T2R2B"}} << QByteArray("1-100000000S0-639L0-479T0-639R0-479B") << QString();
    QTest::newRow("device count beyond 32 bits")
        << 3 << Values{{"ZORIVI", "1S0I1L1T2R2B"}} << QByteArray("1-4294967296S0-639L0-479T0-639R0-479B") << QString();
    QTest::newRow("unknown kind") << 7 << Values{} << four << QString();
}

void TestDeviceAreas::areaText()
{
    QFETCH(int, kind);
    QFETCH(Values, values);
    QFETCH(QByteArray, range);
    QFETCH(QString, expected);
    AreaScanner d;
    QVERIFY(d.start(QStringLiteral("AR1"), values, {{QStringLiteral("ZORIVI"), range}}));
    QCOMPARE(d.model->imageSettings().imageWidth, 640);
    QCOMPARE(d.model->imageSettings().imageHeight, 480);
    // The bound makes sure a huge device count is refused rather than expanded into that many
    // regions.
    QElapsedTimer t;
    t.start();
    QCOMPARE(d.model->getROIData(kind), expected);
    QVERIFY(t.elapsed() < zdtest::kHangBoundMs);
}

void TestDeviceAreas::areaChange_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("rect");
    QTest::addColumn<Values>("expected");
    // Percent and pixel kinds take QRect's inclusive right() and bottom(): QRect(20, 10, 61, 81)
    // gives right 20+61-1 = 80 and bottom 10+81-1 = 90.
    QTest::newRow("percent") << 1 << QVariant(QRect(20, 10, 61, 81))
                             << Values{{"CADTOP", "10"}, {"CADBOT", "90"}, {"CADLEF", "20"}, {"CADRIG", "80"}};
    QTest::newRow("pixels") << 5 << QVariant(QRect(5, 6, 3, 3))
                            << Values{{"CADDLF", "5"}, {"CADDTP", "6"}, {"CADDRG", "7"}, {"CADDBT", "8"}};
    // Distances from the aiming point (320, 240) to the edges x 300 to 340 and y 200 to 280: left
    // 20, top 40, right 20, bottom 40.
    QTest::newRow("around the aiming point") << 6 << QVariant(QRect(300, 200, 40, 80))
                                             << Values{{"CADALF", "20"}, {"CADATP", "40"}, {"CADABT", "40"}, {"CADARG", "20"}};
    QTest::newRow("regions") << 3 << QVariant(QStringLiteral("1S0I1L2T3R4B")) << Values{{"ZORIVI", "1S0I1L2T3R4B"}};
}

void TestDeviceAreas::areaChange()
{
    QFETCH(int, kind);
    QFETCH(QVariant, rect);
    QFETCH(Values, expected);
    AreaScanner d;
    // CADATP is preset to 40, the value the kind 6 row computes for the top, so that command must
    // not be sent.
    QVERIFY(d.start(QStringLiteral("AR2"), {{"CADATP", "40"}}));
    QVERIFY(d.model->setROIData(kind, rect));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QTRY_COMPARE(d.scanner.device()->settingValue(it.key()), it.value());
    // Only what differs from the device goes out (CADATP already was 40).
    const QList<QByteArray> sent = d.payloads();
    if (kind == 6)
        QVERIFY(std::none_of(sent.cbegin(), sent.cend(), [](const QByteArray &p) { return p.contains("ATP"); }));

    // The same rectangle again: nothing left to send (a region text is always sent).
    if (kind == 3)
        return;
    // Clearing the frames leaves only the second call's traffic. settleDevice waits for the
    // exchange, and withoutMarkers drops the marker frames it adds.
    d.scanner.device()->clearReceivedFrames();
    QVERIFY(d.model->setROIData(kind, rect));
    QVERIFY(devtest::settleDevice(d.model));
    QCOMPARE(devtest::withoutMarkers(d.payloads()), QList<QByteArray>());
}

void TestDeviceAreas::areaChangeRefused()
{
    AreaScanner d;
    QVERIFY(d.start(QStringLiteral("AR3")));
    // The three calls are refused before sending: a text in place of a QRect, an empty region
    // text, and the unknown kind 9.
    QVERIFY(!d.model->setROIData(1, QStringLiteral("not a rectangle")));
    QVERIFY(!d.model->setROIData(3, QString()));
    QVERIFY(!d.model->setROIData(9, QRect(1, 1, 2, 2)));
    QCOMPARE(d.payloads(), QList<QByteArray>());
    // The device refuses the change: the answer says so.
    d.scanner.device()->setNakCodes({QStringLiteral("CADDTP")});
    // The device refuses CADDTP (a NAK), so setROIData reports false even though it did send.
    QVERIFY(!d.model->setROIData(5, QRect(5, 6, 3, 3)));
}

void TestDeviceAreas::imageFetch_data()
{
    QTest::addColumn<QString>("saved"); // the chosen T, R, F, Q, I of software.ini
    QTest::addColumn<bool>("trigger");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("plain") << QStringLiteral("0,0,0,0,0") << false << QByteArray("@IMGGET0T0R0F");
    // A T of 255 switches the request to IMGBGT, which carries only F.
    QTest::newRow("big image") << QStringLiteral("255,0,1,0,0") << false << QByteArray("@IMGBGT1F");
    QTest::newRow("with quality") << QStringLiteral("0,1,2,3,0") << false << QByteArray("@IMGGET0T1R2F3Q");
    QTest::newRow("with index") << QStringLiteral("3,0,0,0,2") << false << QByteArray("@IMGGET3T0R0F2I");
    QTest::newRow("triggered") << QStringLiteral("0,1,0,0,0") << true << QByteArray("@IMGTGT5T1R0F");
}

void TestDeviceAreas::imageFetch()
{
    QFETCH(QString, saved);
    QFETCH(bool, trigger);
    QFETCH(QByteArray, request);
    // The chosen arguments are stored under the IMGGET group before the fetch composes its request
    // from them.
    ZDSettings::instance()->setValue(QStringLiteral("cmd"), saved, QStringLiteral("IMGGET"));
    AreaScanner d;
    // These ranges allow every argument used in the rows.
    QVERIFY(d.start(QStringLiteral("IM1"), {}, {{QStringLiteral("IMGGET"), "0-3T0-1R0-2F0-3Q0-3I"},
                                               {QStringLiteral("IMGTGT"), "0-5T0-1R0-2F"},
                                               {QStringLiteral("IMGBGT"), "0-2F"}}));
    zdsim::SimImage image;
    // The explicit length of 9 keeps the leading zero byte. The constructor without a length stops
    // at the first zero byte.
    image.bytes = QByteArray("\x00;\x03img;\x03", 9);
    d.scanner.device()->setImage(image);
    QByteArray img, ext;
    QVERIFY(d.model->getImage(img, ext, trigger));
    // The first frame sent is the request itself.
    QCOMPARE(d.payloads().first(), request);
    QCOMPARE(img, image.bytes);
    // ext starts with the request without its '@', followed by '#'; for "plain" that is
    // "IMGGET0T0R0F#".
    QVERIFY(ext.startsWith(request.mid(1, 6) + request.mid(7) + '#'));
    QVERIFY(d.model->imageFetchIdle());
}

void TestDeviceAreas::replyWithoutImage()
{
    // Whatever the send reports, no image and no size part come out, and the next fetch may run.
    AreaScanner d;
    QVERIFY(d.start(QStringLiteral("IM3")));
    d.scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::Garbage);
    // Both outputs are filled first to show that the fetch clears them.
    QByteArray img("stale"), ext("stale");
    d.model->getImage(img, ext, false);
    QVERIFY(img.isEmpty() && ext.isEmpty());
    QVERIFY(d.model->imageFetchIdle());
}

void TestDeviceAreas::oneImageFetchAtATime()
{
    AreaScanner d;
    QVERIFY(d.start(QStringLiteral("IM2")));
    // The first fetch's reply waits until released: the second is refused while the first runs,
    // not after it.
    d.scanner.device()->holdReplies(true);
    bool first = false;
    std::atomic<bool> firstDone{false};
    QByteArray img1, ext1;
    // The first fetch runs on a thread and blocks on the held reply, while this thread makes the
    // second attempt.
    std::thread other([&] {
        first = d.model->getImage(img1, ext1, false);
        firstDone = true;
    });
    // Waits until the first fetch is marked busy before trying the second.
    QTRY_VERIFY(!d.model->imageFetchIdle());
    QByteArray img2, ext2;
    QVERIFY(!d.model->getImage(img2, ext2, false));
    // The first fetch has not finished yet, so the refusal came while it ran.
    QVERIFY(!firstDone.load());
    d.scanner.device()->holdReplies(false);
    other.join();
    QVERIFY(first);
    QVERIFY(!img1.isEmpty());
    // Only the first fetch's request reached the device.
    QCOMPARE(d.payloads().size(), 1);
    QVERIFY(d.model->imageFetchIdle());
}

QTEST_MAIN(TestDeviceAreas)
#include "tst_device_areas.moc"
