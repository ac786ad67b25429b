// Property description reader: loadPropertyInfo of a generated description of 5 000 items
// (10 pages of 50 groups of 10 items, with StringList children, Triggers attributes and
// elements and other attributes) against a bare QDomDocument::setContent of the same file
// followed by a walk that reads every attribute and text; then paramsToXml + paramsFromXml of
// a 5 000-parameter tree against a bare DOM parse and walk of the same XML text.
// Median of 5 runs each, all in this run; figures are ratios against the baselines.

#include "controls/ZDControlsMnt.h"
#include "controls/ZDParamTree.h"
#include "controls/ZDPropertyReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 5;

QString generateDescription()
{
    QString xml;
    QTextStream out(&xml);
    out << "<Root Method=\"Bench\"><Pages>\n";
    int n = 0;
    for (int p = 0; p < 10; ++p) {
        out << QStringLiteral("<Page Id=\"P%1\" DisplayName=\"#IDS_Page%1\" MaxWidth=\"600\">\n").arg(p);
        for (int g = 0; g < 50; ++g) {
            out << QStringLiteral("<Group Id=\"G%1_%2\" DisplayName=\"Group %2\" Layout=\"FLayout\" "
                                  "Triggers=\"I%3=1|2;I%4!=0\">\n")
                       .arg(p).arg(g).arg(n).arg(n + 1);
            for (int i = 0; i < 10; ++i, ++n) {
                out << QStringLiteral("<Item Id=\"I%1\" DisplayName=\"Item %1\" ControlType=\"%2\" Default=\"1\" "
                                      "Limit=\"0-100_0:Auto\" MinWidth=\"80\" Reboot=\"0\" ToolTip=\"tip %1\" "
                                      "Triggers=\"I%3=1\">\n")
                           .arg(n).arg(i % 2 ? "ComboBox" : "SpinBox").arg(qMax(0, n - 1));
                out << "<StringList><String UserData=\"0\">Off</String><String UserData=\"1\">On</String>"
                       "<String UserData=\"2\">Auto</String></StringList>\n";
                out << QStringLiteral("<Triggers><Trigger Link=\"I%1\" Flag=\"1\">0</Trigger></Triggers>\n").arg(n + 2);
                out << "</Item>\n";
            }
            out << "</Group>\n";
        }
        out << "</Page>\n";
    }
    out << "</Pages><Buttons>OK|Cancel</Buttons></Root>\n";
    return xml;
}

// Reads every attribute and every text node below `node`; returns a checksum so the walk
// cannot be optimised away.
int walk(const QDomNode &node)
{
    int sum = 0;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement()) {
            const QDomNamedNodeMap attributes = child.attributes();
            for (int i = 0; i < attributes.size(); ++i) {
                const QDomAttr a = attributes.item(i).toAttr();
                sum += a.name().size() + a.value().size();
            }
            sum += walk(child);
        } else if (child.isText()) {
            sum += child.nodeValue().size();
        }
    }
    return sum;
}

double medianMs(const std::function<void()> &body)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        body();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[kRuns / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // the description's destructor writes a debug line; keep it out of the timings
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    ZDControlCreator::instance()->registerControl("SpinBox", nullptr, nullptr, "int");

    QTemporaryDir dir;
    const QString file = dir.filePath("description.xml");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(generateDescription().toUtf8());
    }

    int items = 0;
    const double reader = medianMs([&] {
        _tagZDPropertyInfo *info = loadPropertyInfo(file);
        items = 0;
        for (const auto *page : info->pages)
            for (const auto *group : page->groups)
                items += group->items.size();
        delete info;
    });
    int checksum = 0;
    const double bare = medianMs([&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        QDomDocument document;
        document.setContent(&f, false);
        checksum = walk(document);
    });
    std::printf("description reader, %d items (%lld bytes):\n", items, (long long)QFileInfo(file).size());
    std::printf("  bare DOM parse + walk   %8.1f ms   1.00 (baseline, checksum %d)\n", bare, checksum);
    std::printf("  loadPropertyInfo        %8.1f ms   %.2f x baseline (goal: within 2)\n", reader, reader / bare);

    ZDParamTree tree;
    for (int i = 0; i < 5000; ++i)
        tree[QStringLiteral("P%1").arg(i / 500)][QStringLiteral("G%1").arg(i / 10)].insert(
            QStringLiteral("I%1").arg(i), ZDParamValue{QStringLiteral("value %1").arg(i), i % 3 ? "int" : "JSON", "", false});
    QString xml;
    const double write = medianMs([&] { paramsToXml(tree, xml); });
    const double read = medianMs([&] {
        ZDParamTree back;
        paramsFromXml(xml, back);
    });
    const double bareXml = medianMs([&] {
        QDomDocument document;
        document.setContent(xml, false);
        checksum = walk(document);
    });
    std::printf("parameter tree, 5000 parameters (%d characters of XML):\n", xml.size());
    std::printf("  bare DOM parse + walk   %8.1f ms   1.00 (baseline)\n", bareXml);
    std::printf("  paramsToXml             %8.1f ms   %.2f x baseline\n", write, write / bareXml);
    std::printf("  paramsFromXml           %8.1f ms   %.2f x baseline\n", read, read / bareXml);
    return 0;
}
