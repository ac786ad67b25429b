// The workflow node list on generated workflows of 50, 200 and 1000 nodes (a third and more of
// them inside loops, conditions and branches), offscreen, without a camera (no toolkit behind the
// rows):
//  (1) loadNodes of the workflow's "Nodes" text into an empty list, against a bare QListWidget
//      filled with the same number of rows, each an item widget holding a label and four tool
//      buttons with the rows' style sheets;
//  (2) toXml of the loaded list, against a bare QDom build of the same tree (the same elements,
//      attributes and Property children) written with the same indent.
// Also t(1000)/t(200) of loadNodes and of the bare list. Median of 5 runs each, all in this run;
// figures are ratios against the baselines. Sizes may be given as arguments (one size to profile).

#include "base/ValueHelpers.h"
#include "visioneditor/nodes/WFNodeListWidget.h"
#include "widgets/StyleConstants.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 5;

double medianMs(const std::function<void()> &prepare, const std::function<void()> &f)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

ZDToolNode tool(const QString &method, const QString &name, int no = -1)
{
    ZDToolNode t;
    t.method = method;
    t.displayName = name;
    t.displayNo = no;
    return t;
}

// Blocks of eight nodes: three tools, a loop with a tool, a condition with an IF holding a tool;
// three of every eight inside a container, the rest top-level.
void generate(WFNodeListWidget &list, int nodes)
{
    int made = 0;
    while (made < nodes) {
        list.setCurrentItem(nullptr);
        for (int i = 0; i < 3 && made < nodes; ++i, ++made)
            list.addNode(tool(QStringLiteral("vxBlob"), QStringLiteral("Blob")), QString(), false);
        if (made < nodes) {
            WFNode *loop = list.addNode(tool(QStringLiteral("vxLoopNode"), QStringLiteral("Loop")), QString(), false);
            ++made;
            if (made < nodes && list.addNode(tool(QStringLiteral("vxBlob"), QStringLiteral("Blob")), loop->uuid(), false))
                ++made;
        }
        if (made < nodes) {
            WFNode *cond = list.addNode(tool(QStringLiteral("vxConditionNode"), QStringLiteral("Cond")), QString(), false);
            ++made;
            if (made < nodes) {
                WFNode *branch = list.addNode(tool(QStringLiteral("vxBranchNode"), QStringLiteral("IF"), 0), cond->uuid(), false);
                ++made;
                if (made < nodes && list.addNode(tool(QStringLiteral("vxBlob"), QStringLiteral("Blob")), branch->uuid(), false))
                    ++made;
            }
        }
    }
}

void bareRows(QListWidget &list, int rows)
{
    for (int i = 0; i < rows; ++i) {
        auto *item = new QListWidgetItem;
        item->setSizeHint(QSize(120, 80));
        list.addItem(item);
        auto *row = new QWidget(&list);
        row->setFixedHeight(80);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(9, 6, 9, 9);
        auto *label = new QLabel(QStringLiteral("Blob %1").arg(i + 1), row);
        label->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; padding-left:3px;"));
        layout->addWidget(label, 1);
        for (int b = 0; b < 4; ++b) {
            auto *button = new QToolButton(row);
            button->setFixedSize(24, 24);
            button->setStyleSheet(IconStateButtonStyle.arg(QStringLiteral(":/res/images/wf_edit.svg"),
                                                           QStringLiteral(":/res/images/wf_edit_hover.svg"),
                                                           QStringLiteral(":/res/images/wf_edit_disable.svg")));
            layout->addWidget(button);
        }
        list.setItemWidget(item, row);
    }
}

// The same tree as bare QDom: every element, attribute and Property child the list writes.
void bareElement(QDomDocument &doc, QDomElement &into, WFNode *node, int &index)
{
    const ZDToolNode &t = node->toolNode();
    const bool branch = t.method == QLatin1String("vxBranchNode");
    QDomElement e = doc.createElement(branch ? QStringLiteral("Nodes") : QStringLiteral("Node"));
    e.setAttribute(QStringLiteral("Index"), QString::number(++index));
    e.setAttribute(QStringLiteral("Method"), t.method);
    e.setAttribute(QStringLiteral("DisplayName"), t.displayName);
    if (t.displayNo >= 0)
        e.setAttribute(QStringLiteral("DisplayNo"), QString::number(t.displayNo));
    e.setAttribute(QStringLiteral("Uuid"), t.uuid);
    QDomElement property = doc.createElement(QStringLiteral("Property"));
    for (auto p = node->properties().cbegin(); p != node->properties().cend(); ++p) {
        QDomElement page = doc.createElement(QStringLiteral("Page"));
        page.setAttribute(QStringLiteral("Id"), p.key());
        for (auto g = p->cbegin(); g != p->cend(); ++g) {
            QDomElement group = doc.createElement(QStringLiteral("Group"));
            group.setAttribute(QStringLiteral("Id"), g.key());
            for (auto v = g->cbegin(); v != g->cend(); ++v) {
                QDomElement param = doc.createElement(QStringLiteral("Param"));
                param.setAttribute(QStringLiteral("Id"), v.key());
                param.setAttribute(QStringLiteral("Type"), v->type);
                param.appendChild(doc.createTextNode(v->value.toString()));
                group.appendChild(param);
            }
            page.appendChild(group);
        }
        property.appendChild(page);
    }
    e.appendChild(property);
    QDomElement body = e;
    if (t.method == QLatin1String("vxLoopNode") && !node->children().isEmpty()) {
        body = doc.createElement(QStringLiteral("Nodes"));
        body.setAttribute(QStringLiteral("Uuid"), t.uuid);
        e.appendChild(body);
    }
    for (WFNode *child : node->children())
        bareElement(doc, body, child, index);
    into.appendChild(e);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initWidgetResources(); // the rows' pictures and style, as in the program
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    std::printf("node list: ratios against the bare baselines, median of %d runs\n", kRuns);
    std::printf("%6s %10s %10s %8s %10s %10s %8s\n", "nodes", "load ms", "bare ms", "ratio", "toXml ms", "bare ms",
                "ratio");
    // Sizes may be given on the command line (for profiling one size); the growth figure needs
    // 200 and 1000.
    std::vector<int> sizes{50, 200, 1000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    double load200 = 0;
    double load1000 = 0;
    double bare200 = 0;
    double bare1000 = 0;
    for (int nodes : sizes) {
        QString xml;
        {
            WFNodeListWidget source;
            generate(source, nodes);
            source.toXml(xml, ZDNodeData());
        }
        std::unique_ptr<WFNodeListWidget> list;
        const double load = medianMs([&] { list = std::make_unique<WFNodeListWidget>(); },
                                     [&] { list->loadNodes(xml); });
        const int rows = list->count();
        std::unique_ptr<QListWidget> bare;
        const double bareLoad = medianMs([&] { bare = std::make_unique<QListWidget>(); }, [&] { bareRows(*bare, rows); });
        QString out;
        const double write = medianMs([] {}, [&] { list->toXml(out, ZDNodeData()); });
        QString bareOut;
        const double bareWrite = medianMs([] {}, [&] {
            QDomDocument doc;
            QDomElement root = doc.createElement(QStringLiteral("Nodes"));
            root.setAttribute(QStringLiteral("Uuid"), QStringLiteral("master"));
            doc.appendChild(root);
            int index = 0;
            for (WFNode *n : list->allNodes())
                if (!n->parentNode())
                    bareElement(doc, root, n, index);
            bareOut = doc.toString(1);
        });
        if (rows != nodes || out.size() < bareOut.size() / 2) {
            std::printf("generated %d rows for %d nodes; outputs %d / %d characters\n", rows, nodes, int(out.size()),
                        int(bareOut.size()));
            return 1;
        }
        std::printf("%6d %10.2f %10.2f %8.2f %10.2f %10.2f %8.2f\n", nodes, load, bareLoad, load / bareLoad, write,
                    bareWrite, write / bareWrite);
        if (nodes == 200) {
            load200 = load;
            bare200 = bareLoad;
        }
        if (nodes == 1000) {
            load1000 = load;
            bare1000 = bareLoad;
        }
        list.reset();
        bare.reset();
        QCoreApplication::processEvents();
    }
    // The bare list's own growth over the same step, for scale: item views are not linear either.
    if (load200 > 0 && load1000 > 0)
        std::printf("loadNodes t(1000)/t(200): %.2f (bare list %.2f)\n", load1000 / load200, bare1000 / bare200);
    return 0;
}
