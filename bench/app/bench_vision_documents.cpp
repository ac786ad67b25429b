// Vision solution documents: ZDNodes_FromXml (with parameters) and ZDWorkflow_GetNodes on
// generated workflows of 10, 100 and 500 nodes with 30 parameters each, against a bare
// QDomDocument::setContent of the same text followed by a walk that reads every attribute and
// text; then building and parsing a 5 MB SOLSAV named-field block against copying its bytes.
// Median of 5 runs each, all in this run; figures are ratios against the baselines.

#include "base/NamedFieldBlock.h"
#include "vision/ZDSolutionDocument.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Number of timed runs per measurement; medianMs sorts them and takes index kRuns / 2, so an odd
// count gives a true middle (index 2 of 5).
constexpr int kRuns = 5;

// Builds one workflow whose single Nodes element holds the given number of Node elements, each
// with 30 Param elements in one Property/Page/Group. Every fifth parameter (p % 5 == 0) gets a
// Type attribute, so 6 of the 30 do. Method cycles through seven values by n % 7, and each Param's
// text is n * 100 + p, so node 2, param 3 reads 203.
QString workflowText(int nodes)
{
    QString xml;
    QTextStream out(&xml);
    out << "<Workflow Uuid=\"wf\" DisplayName=\"Bench\" TriggerId=\"1\" NeedFullResult=\"1\">\n<Nodes Uuid=\"master\">\n";
    for (int n = 0; n < nodes; ++n) {
        out << QStringLiteral("<Node Uuid=\"node-%1\" Method=\"vxTool%2\" DisplayName=\"Tool %1\" Index=\"%1\" DisplayNo=\"%1\">\n")
                   .arg(n).arg(n % 7);
        out << "<Property><Page Id=\"P\"><Group Id=\"G\">\n";
        for (int p = 0; p < 30; ++p)
            out << QStringLiteral("<Param Id=\"param%1\"%2>%3</Param>\n")
                       .arg(p).arg(p % 5 == 0 ? QStringLiteral(" Type=\"point\"") : QString()).arg(n * 100 + p);
        out << "</Group></Page></Property>\n</Node>\n";
    }
    out << "</Nodes>\n<ROIs/>\n</Workflow>\n";
    return xml;
}

// Recursive depth-first walk that adds up the lengths of every attribute value and text node below
// node. Nodes that are neither elements nor text are skipped. The sum goes into g_sink, so every
// read is used.
int walk(const QDomNode &node)
{
    int n = 0;
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.isElement()) {
            const QDomNamedNodeMap attrs = c.attributes();
            for (int i = 0; i < attrs.count(); ++i)
                n += attrs.item(i).nodeValue().size();
            n += walk(c);
        } else if (c.isText()) {
            n += c.nodeValue().size();
        }
    }
    return n;
}

// Times f kRuns times, each with its own QElapsedTimer in nanoseconds converted to milliseconds.
// It then sorts the times and returns the middle one, the third fastest of 5.
double medianMs(const std::function<void()> &f)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Each timed lambda adds its result here; the volatile store keeps the parse, walk or copy from
// being dropped as unused.
volatile int g_sink = 0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("vision documents: median of %d runs, ratio against a bare DOM parse and walk\n", kRuns);
    for (int nodes : {10, 100, 500}) {
        const QString xml = workflowText(nodes);
        QString nodesXml;
        // The Nodes element's text is extracted once, outside any timer. bareNodes parses exactly
        // this text, so ZDNodes_FromXml is set against a DOM parse of the same input, while
        // ZDWorkflow_GetNodes is set against the whole document.
        ZDXml_GetChildElement(xml, QStringLiteral("Nodes"), nodesXml);
        const double bare = medianMs([&] {
            QDomDocument doc;
            doc.setContent(xml);
            g_sink = g_sink + walk(doc);
        });
        const double bareNodes = medianMs([&] {
            QDomDocument doc;
            doc.setContent(nodesXml);
            g_sink = g_sink + walk(doc);
        });
        const double fromXml = medianMs([&] {
            QVector<WorkflowNodeEntry> entries;
            // A failed call or a node count other than the generated one only prints; the run's
            // time still counts toward the median.
            if (!ZDNodes_FromXml(nodesXml, entries, QString(), true) || entries.at(0).nodes.size() != nodes)
                std::printf("  wrong result\n");
        });
        const double getNodes = medianMs([&] {
            QVector<WorkflowNodeEntry> entries;
            if (!ZDWorkflow_GetNodes(xml, entries, false) || entries.at(0).nodes.size() != nodes)
                std::printf("  wrong result\n");
        });
        // KB is the UTF-8 size of the whole workflow; a ratio above 1 means slower than its DOM
        // baseline.
        std::printf("%4d nodes x 30 parameters (%6.0f KB): ZDNodes_FromXml %.2f x (%.2f ms vs %.2f ms), "
                    "ZDWorkflow_GetNodes %.2f x (%.2f ms vs %.2f ms)\n",
                    nodes, double(xml.toUtf8().size()) / 1024, fromXml / bareNodes, fromXml, bareNodes,
                    getNodes / bare, getNodes, bare);
    }

    // A 5 MB document in a SOLSAV block and back.
    QString big;
    // Whole 500-node workflows are appended until the string reaches 5 MiB of characters, so it
    // can overshoot by up to one workflow. The text is all ASCII, so bigUtf8 has the same number
    // of bytes.
    while (big.size() < 5 * 1024 * 1024)
        big += workflowText(500);
    const QByteArray bigUtf8 = big.toUtf8();
    const double copy = medianMs([&] {
        const QByteArray b(bigUtf8.constData(), bigUtf8.size()); // a real copy, not a shared one
        g_sink = g_sink + b.size();
    });
    const double build = medianMs([&] {
        QByteArray block;
        appendNamedTextField(block, QStringLiteral("solId"), QStringLiteral("sol1"));
        appendNamedTextField(block, QStringLiteral("solData"), big);
        g_sink = g_sink + block.size();
    });
    // Built once outside the timer, so the parse figure holds only parseNamedFields and the UTF-8
    // decode of solData.
    QByteArray block;
    appendNamedTextField(block, QStringLiteral("solId"), QStringLiteral("sol1"));
    appendNamedTextField(block, QStringLiteral("solData"), big);
    const double parse = medianMs([&] {
        const QMap<QString, QByteArray> fields = parseNamedFields(block);
        // Decoding to QString and taking its size makes the conversion part of the timed work; a
        // missing field would give an empty array and add 0.
        g_sink = g_sink + QString::fromUtf8(fields.value(QStringLiteral("solData"))).size();
    });
    // The MB figure is the built block's size, with both fields, not the size of big alone.
    std::printf("SOLSAV block of %.1f MB: build %.2f ms, parse and decode %.2f ms (copying the bytes: %.2f ms)\n",
                double(block.size()) / (1024 * 1024), build, parse, copy);
    return 0;
}
