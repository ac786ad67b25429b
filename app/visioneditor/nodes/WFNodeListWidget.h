#pragma once
// The rows of one workflow: a flat list with one row per node, nesting shown by indents and by
// hiding the rows of collapsed containers. Creates, places, moves and removes rows, keeping the
// rows in the depth-first order of the node tree; reads and writes the workflow's "Nodes"
// element; builds the input and region options of a node from the rows above it. GUI thread.

#include "visioneditor/nodes/WFNode.h"

#include <QDomDocument>
#include <QHash>
#include <QListWidget>
#include <QMap>

class WFNodeListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit WFNodeListWidget(QWidget *parent = nullptr);

    WFNode *addNode(const ZDToolNode &tool, const QString &parentUuid, bool select);
    bool addNodes(const QMap<int, ZDNodeData> &nodes, const QString &parentUuid);
    bool loadNodes(const QString &nodesXml);
    // The same from a document already read (repeated uuids are renamed in it).
    bool loadNodes(QDomDocument &doc);
    bool toXml(QString &out, const ZDNodeData &stopAt);
    QStringList removeNode(WFNode *node);
    void clearNodes();
    bool moveNode(WFNode *node, WFNodeOperator op);
    bool moveRow(WFNode *node, int row);
    void checkNodes(const QList<WFNode *> &nodes);
    bool checkNodesFrom(WFNode *node, bool all);

    QVariantList inputOptions(const QString &nodeUuid, const QString &typesPipe) const;
    QVariantList roiOptions(const QString &nodeUuid, bool withKitRoi) const;
    QList<WFNode *> predecessors(const QString &nodeUuid) const;
    QMap<QString, int> methodCounts() const;
    QList<WFNode *> nodesByMethod(const QString &method) const;
    QList<WFNode *> allNodes() const;
    WFNode *currentNode() const;
    WFNode *findNode(const QString &uuid) const;
    WFNode *previousSibling(WFNode *node) const;
    WFNode *nextSibling(WFNode *node) const;

    WFNode *nodeAt(int row) const;
    int rowOf(const WFNode *node) const;

signals:
    void remove(QString nodeId);
    void move(QString nodeId, WFNodeOperator op);
    void add(QString parentNodeId, QVariant addParams = QVariant());
    void editNode(ZDToolNode toolNode, ZDPropertyValue values);
    void listChanged();

private:
    WFNode *createRow(const QString &method);
    void recreateRow(WFNode *node, int row);
    int nextDisplayNumber() const;
    void forget(WFNode *node);
    // The rows of the nodes loadNodes made, appended in the tree's depth-first order.
    void placeLoadedRows();
    // After loadNodes gave nodes fresh uuids (new -> old): their operations' references follow.
    void followRenamedConditions(const QHash<QString, QString> &renamed);

    // Object name (uuid) -> row and back, kept by every rename, so lookups need not walk the
    // rows. addNode keeps the uuids unique.
    QHash<QString, WFNode *> m_byUuid;
    QHash<WFNode *, QString> m_uuidOf;
    // While loadNodes builds the tree: nodes get no row yet; the top-level ones in order.
    bool m_loading = false;
    QList<WFNode *> m_loadedTop;
};
