// The device resource package: a simulated camera on loopback sends a zip the test built (RESDAT);
// the package lands in <data>/models/<id> and serves pages, texts and the tool kit. Also the file
// lookup in the package and the program's folder, the removal helpers and the cJSON getters.

#include "DeviceTestFixture.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "controls/ZDPropertyReader.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceResource.h"
#include "vision/ZDVisionTools.h"

#include "ZDZip.h"

#include <cJSON.h>

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using devtest::SimScanner;

namespace {

// A package page whose page Id and display name differ from the program's own "Page Interface", so
// the page tests can tell which file was loaded; its display name is a text id that kPackageTexts
// resolves.
const QByteArray kPackagePage = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root><Pages><Page Id="PkgInterface" DisplayName="#IDS_PkgPage"><Group Id="G" DisplayName="G">
<Item Id="INTBDR" DisplayName="#IDS_PkgItem" ControlType="ComboBox" StringList="0:A|1:B"/>
</Group></Page></Pages></Root>)";

// The package's English texts; after login "#IDS_PkgPage" must translate to "Camera interface",
// both through translateText and as the loaded page's display name.
const QByteArray kPackageTexts = R"(<?xml version="1.0" encoding="UTF-8"?>
<language><property id="IDS_PkgPage">Camera interface</property></language>)";

// A common tool page with the single item EXPTIM, the item that loadCommonXml, loadToolPage and
// preparePage are each checked for.
const QByteArray kToolPage = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root><Pages><Page Id="Tool" DisplayName="Tool"><Group Id="G" DisplayName="G">
<Item Id="EXPTIM" DisplayName="Exposure" ControlType="SpinBox"/>
</Group></Page></Pages></Root>)";

QByteArray zipOf(const QList<QPair<QString, QByteArray>> &entries)
{
    QByteArray zip;
    // On a failed compression this gives an empty array, the same bytes the "ACK with an empty
    // value" row sends on purpose.
    return ZDZip::compressToMemory(entries, zip) ? zip : QByteArray();
}

QByteArray standardPackage()
{
    // The entry paths give the layout resourceDir is checked against: pages below
    // barcodesetting/pages, texts in i18n, tool pages in common.
    return zipOf({{QStringLiteral("barcodesetting/pages/Page Interface.xml"), kPackagePage},
                  {QStringLiteral("i18n/en.xml"), kPackageTexts},
                  {QStringLiteral("common/Tool.xml"), kToolPage}});
}

// Packages are extracted to <models>/<resId>; init deletes this folder before every test function
// and data row.
QString modelsDir() { return ZDConfig::instance()->dataPath(QStringLiteral("models")); }

// Every path below the data root, for "nothing was written elsewhere".
QStringList dataTree()
{
    QStringList out;
    // Hidden entries and all subfolders are walked, so any file an extraction writes anywhere
    // below the data root shows up in the listing.
    QDirIterator it(ZDConfig::instance()->dataRoot(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // A failed mkpath is not checked here; it surfaces as a failed open below.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestDeviceResource : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cameraFetchesExtractsAndServes();
    void packageOnDiskIsNotFetchedAgain_data();
    void packageOnDiskIsNotFetchedAgain();
    void failedFetches_data();
    void failedFetches();
    void unsafeIdsStayInsideModels_data();
    void unsafeIdsStayInsideModels();
    void scannerUsesProgramPages();
    void fileLookupIgnoresCaseOnlyAsFallback();
    void removeDirectoryClearsReadOnlyTree();
    void jsonGetters();
};

void TestDeviceResource::initTestCase()
{
    // The type is registered so signals carrying ZDDeviceInfoMap can be queued and spied on.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    // The English texts must be loaded before the package's own texts are merged and checked.
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    QVERIFY(ZDDeviceKit::Instance());
}

void TestDeviceResource::init()
{
    // Each test and data row starts with no package on disk, which the RESDAT counts depend on.
    QDir(modelsDir()).removeRecursively();
}

void TestDeviceResource::cameraFetchesExtractsAndServes()
{
    devtest::SimCamera camera;
    // The arguments are the device id, the resource id, whether RESDAT is answered and the package
    // bytes, as the columns of failedFetches_data name them.
    QVERIFY(camera.start(QStringLiteral("RESCAM1"), "SIMRES01", true, standardPackage()));
    QCOMPARE(camera.login(), 0);
    QCOMPARE(camera.connector->state(), DeviceState_LoggedIn);
    // Exactly one RESDAT, because init left no package folder for this resource id.
    QCOMPARE(camera.resdatCount(), 1);

    const QPointer<ZDDeviceResource> res = camera.connector->deviceResource();
    QVERIFY(res);
    const QString dir = modelsDir() + QStringLiteral("/SIMRES01");
    QCOMPARE(res->resourceId(), QStringLiteral("SIMRES01"));
    QCOMPARE(res->resourceDir(), dir);
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("/barcodesetting/pages/Page Interface.xml")));
    QVERIFY(!QFileInfo::exists(modelsDir() + QStringLiteral("/SIMRES01.zip"))); // removed after extraction
    // The device's texts are loaded; the tool kit points into the package.
    QCOMPARE(translateText(QStringLiteral("#IDS_PkgPage")), QStringLiteral("Camera interface"));
    // The tool kit folder is derived from the package folder even though this package holds no
    // toolkit entry.
    QCOMPARE(qobject_cast<ZDVisionTools *>(res->visionTools().data())->toolkitDir(), dir + QStringLiteral("/toolkit"));
    std::unique_ptr<_tagZDPropertyInfo> tool(res->visionTools()->loadCommonXml(QStringLiteral("Tool")));
    QVERIFY(tool && tool->findItem(QStringLiteral("EXPTIM")));
    // The command model fills the kit's page from the camera's lists.
    ZDParamTree values;
    // The returned page is owned by the caller; values receives the camera's current values, so
    // EXPTIM must equal currentValueString.
    std::unique_ptr<_tagZDPropertyInfo> filled(camera.connector->deviceCommand()->loadToolPage(QStringLiteral("Tool"), &values));
    QVERIFY(filled && filled->findItem(QStringLiteral("EXPTIM")));
    ZDParamValue exposure;
    QVERIFY(findParam(values, QStringLiteral("EXPTIM"), exposure));
    QCOMPARE(exposure.value.toString(), camera.connector->deviceCommand()->currentValueString(QStringLiteral("EXPTIM")));
    // An unknown tool name gives a null page rather than an empty one.
    QVERIFY(!camera.connector->deviceCommand()->loadToolPage(QStringLiteral("NoSuchTool"), &values));
    // A page loaded elsewhere gets the same treatment through preparePage.
    std::unique_ptr<_tagZDPropertyInfo> other(loadPropertyInfo(dir + QStringLiteral("/common/Tool.xml")));
    // preparePage adds the tooltip; it must begin with the code followed by two spaces.
    QVERIFY(other && res->preparePage(other.get(), 0));
    QVERIFY(other->findItem(QStringLiteral("EXPTIM"))->toolTip.startsWith(QLatin1String("EXPTIM  ")));

    // The package's page hides the program's page of the same name; ".xml" in any case is kept.
    for (const QString &name : {QStringLiteral("Page Interface"), QStringLiteral("Page Interface.XML")}) {
        std::unique_ptr<_tagZDPropertyInfo> page(res->loadPage(name, QString()));
        QVERIFY2(page && page->pages.size() == 1, qPrintable(name));
        QCOMPARE(page->pages.first()->id, QStringLiteral("PkgInterface"));
        QCOMPARE(page->pages.first()->displayName, QStringLiteral("Camera interface"));
    }
    // A page the package lacks comes from the program's folder.
    QVERIFY(res->resourceFilePath(QStringLiteral("Page Other.xml"), QStringLiteral("pages"))
                .startsWith(ZDConfig::instance()->barcodeSettingPath()));
}

void TestDeviceResource::packageOnDiskIsNotFetchedAgain_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<int>("fetches");
    QTest::newRow("folder with a file: kept, whatever the camera holds") << true << 0;
    QTest::newRow("empty folder counts as missing") << false << 1;
}

void TestDeviceResource::packageOnDiskIsNotFetchedAgain()
{
    QFETCH(bool, withFile);
    QFETCH(int, fetches);
    const QString dir = modelsDir() + QStringLiteral("/SIMRES02");
    QVERIFY(QDir().mkpath(dir));
    // Any file in the folder makes it count as the package, so login skips RESDAT and "Page
    // Interface.xml" from the camera is never written; an empty folder gets one fetch.
    if (withFile)
        QVERIFY(writeFile(dir + QStringLiteral("/barcodesetting/pages/Old.xml"), kPackagePage));
    devtest::SimCamera camera;
    QVERIFY(camera.start(QStringLiteral("RESCAM2"), "SIMRES02", true, standardPackage()));
    QCOMPARE(camera.login(), 0);
    QCOMPARE(camera.resdatCount(), fetches);
    // The package's page exists exactly when a fetch happened.
    QCOMPARE(QFileInfo::exists(dir + QStringLiteral("/barcodesetting/pages/Page Interface.xml")), fetches == 1);
}

void TestDeviceResource::failedFetches_data()
{
    QTest::addColumn<QByteArray>("resId");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<int>("fetches");
    // The first three rows fetch once and fail; the empty resId row never fetches; all four end
    // the login with -4.
    QTest::newRow("RESDAT refused") << QByteArray("SIMRES03") << false << standardPackage() << 1;
    QTest::newRow("ACK with an empty value") << QByteArray("SIMRES03") << true << QByteArray("") << 1;
    QTest::newRow("not a zip") << QByteArray("SIMRES03") << true << QByteArray("garbage") << 1;
    QTest::newRow("empty resId: used as it is, no folder") << QByteArray("") << true << standardPackage() << 0;
}

void TestDeviceResource::failedFetches()
{
    QFETCH(QByteArray, resId);
    QFETCH(bool, answers);
    QFETCH(QByteArray, package);
    QFETCH(int, fetches);
    devtest::SimCamera camera;
    QVERIFY(camera.start(QStringLiteral("RESCAM3"), resId, answers, package));
    QCOMPARE(camera.login(), -4);
    QCOMPARE(camera.resdatCount(), fetches);
    // The link goes down after the failed login, possibly later, so QTRY polls for it.
    QTRY_VERIFY(!camera.connector->isConnected());
    // Nothing usable was left: an empty folder at most, so the next login fetches again.
    const QString dir = modelsDir() + QStringLiteral("/SIMRES03");
    // Either no folder or an empty one, since a folder with any file would be taken as the package
    // next time.
    QVERIFY(!QFileInfo(dir).isDir() || QDir(dir).isEmpty());
}

void TestDeviceResource::unsafeIdsStayInsideModels_data()
{
    QTest::addColumn<QByteArray>("resId");
    QTest::addColumn<QString>("folder"); // empty: the id reduces to nothing, the login fails
    QTest::addColumn<bool>("escapingEntry");
    // Slashes become underscores ("../x" gives ".._x", "a/b" gives "a_b"); ".." leaves no folder
    // name, so no RESDAT and login -4. The last row hides a "../x" entry inside the zip.
    QTest::newRow("../x") << QByteArray("../x") << QStringLiteral(".._x") << false;
    QTest::newRow("..") << QByteArray("..") << QString() << false;
    QTest::newRow("a/b") << QByteArray("a/b") << QStringLiteral("a_b") << false;
    QTest::newRow("zip entry ../x") << QByteArray("SIMRES04") << QStringLiteral("SIMRES04") << true;
}

void TestDeviceResource::unsafeIdsStayInsideModels()
{
    QFETCH(QByteArray, resId);
    QFETCH(QString, folder);
    QFETCH(bool, escapingEntry);
    QList<QPair<QString, QByteArray>> entries = {{QStringLiteral("barcodesetting/pages/P.xml"), kPackagePage}};
    if (escapingEntry)
        entries.prepend({QStringLiteral("../x"), QByteArray("outside")});
    // The models folder is created before the snapshot so that it does not count as new.
    QVERIFY(QDir().mkpath(modelsDir()));
    const QStringList before = dataTree();
    devtest::SimCamera camera;
    QVERIFY(camera.start(QStringLiteral("RESCAM4"), resId, true, zipOf(entries)));
    QCOMPARE(camera.login(), folder.isEmpty() ? -4 : 0);
    // Canonical paths resolve ".." and links, so an entry written outside models cannot pass the
    // prefix check.
    const QString models = QDir(modelsDir()).canonicalPath();
    // The login's vision objects keep the camera's own data folder below "devices".
    const QString devices = ZDConfig::instance()->dataPath(QStringLiteral("devices"));
    // software.ini anywhere and the devices subtree are left out; every other new path must lie
    // below models.
    for (const QString &path : dataTree())
        if (!before.contains(path) && !path.contains(QStringLiteral("/software.ini")) && path != devices
            && !path.startsWith(devices + QLatin1Char('/')))
            QVERIFY2(QFileInfo(path).canonicalFilePath().startsWith(models + QLatin1Char('/')), qPrintable(path));
    if (!folder.isEmpty()) {
        QCOMPARE(camera.connector->deviceResource()->resourceDir(), modelsDir() + QLatin1Char('/') + folder);
        QVERIFY(QFileInfo::exists(modelsDir() + QLatin1Char('/') + folder + QStringLiteral("/barcodesetting/pages/P.xml")));
    } else {
        // With no usable folder name the package is never requested.
        QCOMPARE(camera.resdatCount(), 0);
    }
}

void TestDeviceResource::scannerUsesProgramPages()
{
    devtest::LoggedInScanner s;
    QVERIFY(s.start(QStringLiteral("RESSCAN1"), {}));
    const QPointer<ZDDeviceResource> res = s.connector->deviceResource();
    QVERIFY(res);
    // A scanner gets a resource object with no package folder and never sends RESDAT.
    QVERIFY(res->resourceDir().isEmpty());
    for (const QByteArray &p : s.scanner.payloads())
        QVERIFY(!p.contains("RESDAT"));
    // Without a package every lookup goes to the program's folder.
    QCOMPARE(res->resourceFilePath(QStringLiteral("Page Interface.xml"), QStringLiteral("pages")),
             ZDConfig::instance()->barcodeSettingPath() + QStringLiteral("/pages/Page Interface.xml"));
    // Names never leave their folder.
    QVERIFY(res->resourceFilePath(QStringLiteral("../Devices.xml"), QStringLiteral("pages")).isEmpty());
    // A ".." in either the name or the folder gives an empty path.
    QVERIFY(res->resourceFilePath(QStringLiteral("Devices.xml"), QStringLiteral("../barcodesetting")).isEmpty());
}

void TestDeviceResource::fileLookupIgnoresCaseOnlyAsFallback()
{
    const QString dir = modelsDir() + QStringLiteral("/SIMRES05");
    // Four spellings: only "Page Other.xml" matches exactly, "Page Interface.xml" exists only in
    // lower case, and "page OTHER.xml" matches none exactly; the folder itself is "Pages" while
    // the lookup asks for "pages".
    QVERIFY(writeFile(dir + QStringLiteral("/barcodesetting/Pages/page interface.xml"), "lower"));
    QVERIFY(writeFile(dir + QStringLiteral("/barcodesetting/Pages/PAGE OTHER.xml"), "upper"));
    QVERIFY(writeFile(dir + QStringLiteral("/barcodesetting/Pages/page other.xml"), "lower"));
    QVERIFY(writeFile(dir + QStringLiteral("/barcodesetting/Pages/Page Other.xml"), "exact"));
    devtest::SimCamera camera;
    // No package is sent; the folder already holds files, so it is used as it stands.
    QVERIFY(camera.start(QStringLiteral("RESCAM5"), "SIMRES05", true, QByteArray()));
    QCOMPARE(camera.login(), 0);
    const QPointer<ZDDeviceResource> res = camera.connector->deviceResource();
    const QString pages = dir + QStringLiteral("/barcodesetting/Pages/");
    QCOMPARE(res->resourceFilePath(QStringLiteral("Page Interface.xml"), QStringLiteral("pages")),
             pages + QStringLiteral("page interface.xml"));
    QCOMPARE(res->resourceFilePath(QStringLiteral("Page Other.xml"), QStringLiteral("pages")),
             pages + QStringLiteral("Page Other.xml"));
    // Among case-insensitive matches the first in name order wins: "PAGE OTHER.xml" sorts before
    // "Page Other.xml" and "page other.xml" because upper-case letters come first.
    QCOMPARE(res->resourceFilePath(QStringLiteral("page OTHER.xml"), QStringLiteral("pages")),
             pages + QStringLiteral("PAGE OTHER.xml")); // first in name order
}

void TestDeviceResource::removeDirectoryClearsReadOnlyTree()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/pkg");
    // The tree has a hidden file, a link, a read-only file and a folder without write permission,
    // so removal must restore permissions before deleting.
    QVERIFY(writeFile(root + QStringLiteral("/a/b/.hidden"), "x"));
    QVERIFY(writeFile(root + QStringLiteral("/a/file"), "x"));
    QVERIFY(QFile::link(root + QStringLiteral("/a/file"), root + QStringLiteral("/a/link")));
    QFile::setPermissions(root + QStringLiteral("/a/file"), QFileDevice::ReadOwner);
    QFile::setPermissions(root + QStringLiteral("/a/b"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QVERIFY(ZDDeviceResource::removeDirectory(root, false));
    QVERIFY(!QFileInfo::exists(root));
    // An empty path is refused.
    QVERIFY(!ZDDeviceResource::removeDirectory(QString(), true));
    // Removing a file that does not exist counts as success.
    QVERIFY(ZDDeviceResource::removeFile(root + QStringLiteral("/gone"), false));
}

void TestDeviceResource::jsonGetters()
{
    // Keys are capitalised differently from the names asked for below, so every lookup tests
    // case-insensitive matching.
    cJSON *json = cJSON_Parse(R"({"Width": 7, "Ratio": 1.5, "Name": "cam", "On": true, "off": false})");
    QVERIFY(json);
    int i = 0;
    float f = 0;
    QString s;
    bool b = false;
    QVERIFY(getJsonInt(json, QStringLiteral("width"), i));
    QCOMPARE(i, 7);
    QVERIFY(getJsonFloat(json, QStringLiteral("RATIO"), f));
    // 1.5 is exact in a float, so an exact comparison holds.
    QCOMPARE(f, 1.5f);
    QVERIFY(getJsonString(json, QStringLiteral("name"), s));
    QCOMPARE(s, QStringLiteral("cam"));
    QVERIFY(getJsonBool(json, QStringLiteral("on"), b));
    QVERIFY(b);
    // A member holding false is still found: the getter returns true and sets b to false.
    QVERIFY(getJsonBool(json, QStringLiteral("Off"), b));
    QVERIFY(!b);
    // Missing members and null objects leave the value alone.
    i = 3;
    QVERIFY(!getJsonInt(json, QStringLiteral("height"), i));
    QCOMPARE(i, 3);
    QVERIFY(!getJsonInt(nullptr, QStringLiteral("width"), i));
    QVERIFY(!getJsonString(nullptr, QStringLiteral("name"), s));
    // The type is not checked: a number read as a string gives an empty text, never a crash.
    QVERIFY(getJsonString(json, QStringLiteral("width"), s));
    QVERIFY(s.isEmpty());
    // cJSON_Parse allocates the tree; it is freed here.
    cJSON_Delete(json);
}

QTEST_MAIN(TestDeviceResource)
#include "tst_device_resource.moc"
