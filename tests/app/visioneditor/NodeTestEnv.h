#pragma once
// A logged-in simulated camera whose resource package is the node fixture package
// (fixtures/nodepackage), opened in the vision edit frame by the device edit panel, so that the
// open solution editor leads to the package's toolkit; and small helpers over node lists.

#include "VisionCameraFixture.h"

#include "ZDZip.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/DeviceEditClient.h"
#include "vision/ZDVisionTools.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/nodes/WFNodeListWidget.h"
#include "widgets/MainFrameHandle.h"

#include <QDirIterator>
#include <QPointer>

namespace nodetest {

class OverlayWindow : public QWidget, public IMainFrameOverlay
{
public:
    void showWaittingDlg(QString, QString, FunCancelClicked, QObject *) override {}
    void closeWaittingDlg() override {}
};

inline QByteArray fixturePackage()
{
    const QString root = QStringLiteral(NODE_FIXTURES "/nodepackage");
    QList<QPair<QString, QByteArray>> entries;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        entries << qMakePair(path.mid(root.size() + 1), f.readAll());
    }
    QByteArray zip;
    return ZDZip::compressToMemory(entries, zip) ? zip : QByteArray();
}

struct OpenEditor
{
    devtest::SimCamera camera;
    QString id;
    QPointer<ZDDeviceConnector> connector;
    QPointer<DeviceEditClient> panel;
    QPointer<VisionEditFrame> frame;

    bool open(const QString &deviceId)
    {
        id = deviceId;
        connector = camera.openWithCurrentSolution(id, "NODEPKG1", fixturePackage());
        if (!connector)
            return false;
        panel = new DeviceEditClient;
        panel->resize(1400, 800);
        panel->setParam(id, int(VisionEdit));
        frame = qobject_cast<VisionEditFrame *>(panel->frame());
        return frame != nullptr;
    }
    void close()
    {
        delete panel.data();
        ZDLoginedDevicesManage::instance()->disconnectAllDevicesEx();
    }
};

// The package's toolkit record of a method (all fields as the toolkit gives them).
inline ZDToolNode toolOf(const QString &method)
{
    if (ZDVisionTools *tools = openEditorToolkit())
        for (const VisionToolGroup &g : tools->toolGroups())
            for (const ZDToolNode &t : g.tools)
                if (t.method == method)
                    return t;
    ZDToolNode t;
    t.method = method;
    t.displayName = method;
    return t;
}

inline void depthFirst(WFNode *node, QList<WFNode *> &out)
{
    out << node;
    for (WFNode *child : node->children())
        depthFirst(child, out);
}

// True when the rows are the depth-first order of the node tree.
inline bool rowsFollowTree(const WFNodeListWidget &list)
{
    QList<WFNode *> tree;
    for (WFNode *n : list.allNodes())
        if (!n->parentNode())
            depthFirst(n, tree);
    return tree == list.allNodes();
}

inline int depthOf(const WFNode *node)
{
    int d = 0;
    for (const WFNode *p = node->parentNode(); p; p = p->parentNode())
        ++d;
    return d;
}

// "depth:name" per row, e.g. "0:Camera 1:IF".
inline QString shape(const WFNodeListWidget &list)
{
    QStringList out;
    for (WFNode *n : list.allNodes())
        out << QStringLiteral("%1:%2").arg(depthOf(n)).arg(n->displayText(true));
    return out.join(QLatin1Char(' '));
}

} // namespace nodetest
