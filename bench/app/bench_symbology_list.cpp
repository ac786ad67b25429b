// The symbology enable list against the command model's own page load: createWidget of a
// "1D2DEdit" item over a page file of 60 symbology pages of 10 settings each, against one loadPage
// of the same file, to a simulated camera on loopback opened in the vision editing frame (run it
// with scripts/netns-run.sh build/bin/bench_symbology_list). Median of 5 of each, same run.
// Two more figures take createWidget and the first showing of the list together (the tiles are
// polished and laid out by then, whenever they were made), against the same loadPage: with the
// tiles made at the show, and made before it (asked for at once).
#include "BenchScanner.h"
#include "ScannerTestEnv.h"

#include "ZDZip.h"

#include "controls/ZDPropertyReader.h"
#include "settingcontrols/symbology/ZD1D2DEdit.h"
#include "visioneditor/frame/VisionEditFrame.h"

#include <QApplication>
#include <QDomDocument>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kPages = 60;
constexpr int kItems = 10;
constexpr int kRounds = 5;

QString pageId(int p) { return QStringLiteral("SY%1EN").arg(p, 2, 10, QLatin1Char('0')); }
QString itemId(int p, int i) { return QStringLiteral("SY%1%2").arg(p, 2, 10, QLatin1Char('0')).arg(i, 2, 10, QLatin1Char('0')); }

QByteArray pageFile()
{
    QString xml = QStringLiteral("<Root><Pages>");
    for (int p = 0; p < kPages; ++p) {
        xml += QStringLiteral("<Page Id=\"%1\" DisplayName=\"Symbology %2\"><Group Id=\"G%2\" DisplayName=\"Symbology %2\">")
                   .arg(pageId(p))
                   .arg(p);
        xml += QStringLiteral("<Item Id=\"%1\" DisplayName=\"Enable\" ControlType=\"ComboBox\" StringList=\"0:Off|1:On\"/>")
                   .arg(pageId(p));
        for (int i = 1; i < kItems; ++i)
            xml += QStringLiteral("<Item Id=\"%1\" DisplayName=\"Setting %2\" ControlType=\"SpinBox\"/>").arg(itemId(p, i)).arg(i);
        xml += QStringLiteral("</Group></Page>");
    }
    xml += QStringLiteral("</Pages></Root>");
    return xml.toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!benchscanner::initEditorProgram(home.path(), benchscanner::copyTree))
        return 1;
    QByteArray zip;
    ZDZip::compressToMemory({{"barcodesetting/pages/SymBench.xml", pageFile()}, {"i18n/en.xml", "<language/>"}}, zip);
    QDir(ZDConfig::instance()->dataPath(QStringLiteral("models")) + QStringLiteral("/SYMBENCH")).removeRecursively();

    scannertest::OpenScanner camera;
    const bool started = camera.start(
        QStringLiteral("SYMBENCH1"), {},
        [&](devtest::SimScanner &s) {
            for (int p = 0; p < kPages; ++p) {
                s.set(pageId(p), "1", "0-1", "1");
                for (int i = 1; i < kItems; ++i)
                    s.set(itemId(p, i), QByteArray::number(i), "0-100", "0");
            }
            s.device()->changeModel([&](zdsim::SimDeviceModel &m) {
                m.account.user = QStringLiteral("u");
                m.account.password = QStringLiteral("p");
                m.account.loginReply = R"({"resId":"SYMBENCH","level":1})";
                m.answersResource = true;
                m.resourcePackage = zip;
            });
        },
        {{QStringLiteral("VXI SUPPORT"), QStringLiteral("1")}});
    if (!started) {
        std::fprintf(stderr, "the simulated camera did not log in\n");
        return 1;
    }
    auto frame = std::make_unique<MainFrame>();
    frame->showPanel(DeviceEditPanel, camera.scanner.id, VisionEdit);
    if (!VisionEditFrame::instance()) {
        std::fprintf(stderr, "no vision editing frame\n");
        return 1;
    }

    QDomDocument doc;
    doc.setContent(QStringLiteral("<Root><Pages><Page Id=\"P\" DisplayName=\"P\"><Group Id=\"G\" DisplayName=\"G\">"
                                  "<Item Id=\"SYMS\" DisplayName=\"S\" ControlType=\"1D2DEdit\" Xml=\"SymBench\"/>"
                                  "</Group></Page></Pages></Root>"));
    std::vector<double> list;
    std::vector<double> shown;
    std::vector<double> shownEager;
    std::vector<double> load;
    int tiles = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            ZDParamTree values;
            const auto start = benchtiming::Clock::now();
            std::unique_ptr<_tagZDPropertyInfo> info(camera.model->loadPage(QStringLiteral("SymBench"), &values));
            load.push_back(benchtiming::msSince(start));
            if (!info)
                return 1;
        }
        {
            std::unique_ptr<_tagZDPropertyInfo> info(parsePropertyInfo(doc, {}));
            QWidget host;
            ZD1D2DEdit control;
            const auto start = benchtiming::Clock::now();
            control.init(info->findItem(QStringLiteral("SYMS")), &host); // the label, then createWidget
            list.push_back(benchtiming::msSince(start));
            tiles = control.codeWidget() ? control.codeWidget()->items().size() : -1;
        }
        for (const bool tilesAtOnce : {false, true}) {
            std::unique_ptr<_tagZDPropertyInfo> info(parsePropertyInfo(doc, {}));
            QWidget host;
            host.resize(800, 1600);
            ZD1D2DEdit control;
            const auto start = benchtiming::Clock::now();
            control.init(info->findItem(QStringLiteral("SYMS")), &host);
            if (tilesAtOnce)
                control.codeWidget()->items(); // the tiles made before the list shows
            host.show();
            QCoreApplication::processEvents(); // layout requests and the first paint
            (tilesAtOnce ? shownEager : shown).push_back(benchtiming::msSince(start));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("symbology list: %d tiles of %d settings\n", tiles, kItems);
    benchscanner::printRatio("1D2DEdit createWidget vs one loadPage", list, load, "<= 2");
    benchscanner::printRatio("1D2DEdit createWidget and first show vs one loadPage", shown, load, "none");
    benchscanner::printRatio("  the same with the tiles made before the show", shownEager, load, "none");
    frame->showPanel(MainPanel);
    scannertest::logoutAll();
    frame.reset();
    return tiles == kPages ? 0 : 1;
}
