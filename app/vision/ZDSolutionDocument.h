#pragma once
// The vision solution document: root "Solution" (ZDVision="1.0") > "Workflows" > "Workflow" >
// "Nodes" > "Node" (> "Property", > nested "Nodes" for branches and loop bodies). Writers of its
// frame and readers of its workflows and node lists. The text comes from the camera and from
// files: readers refuse elements nested deeper than kSolutionMaxDepth (false, outputs unchanged)
// so no walk recurses without bound. Stateless free functions; any thread.

#include "vision/ZDNodeData.h"

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QString>
#include <QVector>

// The deepest element nesting a reader accepts, as the vision kit's XML reader.
constexpr int kSolutionMaxDepth = 100;

struct WorkflowNodeEntry;

struct WorkflowInfo
{
    QString uuid;
    QString displayName;
    QString xml;          // the Workflow element's own text
    QString triggerId;
    bool needFullResult = true;
    QVector<WorkflowNodeEntry> nodes; // left empty by the readers here
};

// One "Nodes" element of a node tree, flattened.
struct WorkflowNodeEntry
{
    QString uuid;
    QString parentUuid;          // the enclosing Node's uuid; the caller's text for the outermost
    ZDNodeData node;             // the branch node the element itself carries, else default
    QMap<int, ZDNodeData> nodes; // its Node children by "Index"
};

bool ZDSolution_IsValid(const QDomDocument &doc);
void ZDSolution_MakeEmpty(QDomDocument &doc);
// A solution of this one workflow; false (text untouched) for an empty uuid or xml or xml that
// does not parse.
bool ZDSolution_Make(const WorkflowInfo &workflow, QString &text);

bool ZDWorkflow_FromElement(const QDomElement &element, WorkflowInfo &workflow);
bool ZDWorkflow_FromXml(const QString &xml, WorkflowInfo &workflow);
bool ZDWorkflows_FromElement(const QDomElement &element, QVector<WorkflowInfo> &workflows);
bool ZDWorkflows_FromXml(const QString &xml, QVector<WorkflowInfo> &workflows);

// Pre-order: this element's entry, then those of the Nodes inside its Node children. A Node is
// recorded only with a "Property" child (whose parameters are read when withParams is set).
bool ZDNodes_FromElement(const QDomElement &element, QVector<WorkflowNodeEntry> &entries,
                         const QString &parentUuid, bool withParams);
bool ZDNodes_FromXml(const QString &xml, QVector<WorkflowNodeEntry> &entries, const QString &parentUuid,
                     bool withParams);
bool ZDWorkflow_GetNodes(const QString &workflowXml, QVector<WorkflowNodeEntry> &entries, bool withParams);

// Appends the root's first direct child element named tagName (indent 4) to text.
bool ZDXml_GetChildElement(const QString &xml, const QString &tagName, QString &text);
