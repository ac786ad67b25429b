/*
 * Reads and writes the vision solution XML with Qt's DOM. Text readers parse once through ZDXml
 * with the nesting limit, then hand the root or a chosen element to the element readers.
 * ZDNodes_FromElement gets an element that is already built, so it counts the element's ancestors
 * and walks its subtree without recursion before reading. Node trees are flattened by a recursive
 * reader that relies on that depth check having passed. It emits one entry per Nodes element in
 * pre-order and keys Node children by their Index. The writer builds an empty Solution frame and
 * imports one workflow's root element into it.
 */
#include "vision/ZDSolutionDocument.h"

#include "ZDXml.h"

#include <QDomNodeList>
#include <QTextStream>

void registerNodeDataType()
{
    // Each type is registered under its plain name, the name that queued signal signatures use.
    qRegisterMetaType<ZDNodeData>("ZDNodeData");
    qRegisterMetaType<ZDToolNode>("ZDToolNode");
    qRegisterMetaType<ZDPropertyValue>("ZDPropertyValue");
}

namespace {

// Whether the element and everything below it stay within the nesting a reader accepts; the
// element itself counts as level `level`. Iterative, so a hostile document cannot exhaust the stack.
bool solDocDepthWithin(const QDomElement &element, int level)
{
    // A start element already over the limit fails at once, before any child is visited.
    if (level > kSolutionMaxDepth)
        return false;
    QDomNode node = element.firstChild();
    // Walk state: node is the current position and depth is its level. For example, a start at
    // level 1 visits its children at 2 and its grandchildren at 3, and any element at 101 fails.
    int depth = level + 1; // the depth of `node`
    while (!node.isNull()) {
        if (node.isElement()) {
            if (depth > kSolutionMaxDepth)
                return false;
            // Only elements are descended into; text, comments and childless elements fall through
            // to the step to the next sibling.
            if (node.hasChildNodes()) {
                node = node.firstChild();
                ++depth;
                continue;
            }
        }
        // With no next sibling, the walk climbs until an ancestor has one, lowering depth at each
        // step. Reaching the start element's level, or the document, means the whole subtree was
        // seen.
        while (node.nextSibling().isNull()) {
            node = node.parentNode();
            --depth;
            if (depth <= level || node.isNull())
                return true;
        }
        node = node.nextSibling();
    }
    return true;
}

// The depth is counted before the document is built: Qt's DOM builds and frees it recursively.
bool solDocParse(const QString &xml, QDomDocument &doc)
{
    // The limit is passed to ZDXml, so every text reader below refuses deeper nesting while
    // parsing, and solDocNodes may then recurse.
    return ZDXml::setContent(doc, xml, nullptr, kSolutionMaxDepth);
}

QString solDocText(const QDomNode &node, int indent)
{
    QString text;
    QTextStream stream(&text);
    // QDomNode::save writes the node and its subtree, indenting each level by indent; flush makes
    // sure the string holds everything before it is returned.
    node.save(stream, indent);
    stream.flush();
    return text;
}

int solDocInt(const QString &text)
{
    // Used for Index and DisplayNo, so "x" and "" both give 0.
    return text.toInt(); // 0 when it does not parse
}

// A Node's or branch Nodes' parameters: the value tree's XML reader (paramsFromXml) applied to
// the element itself, with its results, without writing the element out and parsing it again.
bool solDocReadProperty(const QDomElement &property, ZDParamTree &tree)
{
    // Any other element is refused. After that the read always succeeds, even with nothing usable
    // in it, and it adds to tree without clearing it.
    if (property.tagName() != QLatin1String("Property"))
        return false;
    for (QDomElement page = property.firstChildElement(QStringLiteral("Page")); !page.isNull();
         page = page.nextSiblingElement(QStringLiteral("Page"))) {
        ZDParamGroups groups;
        for (QDomElement group = page.firstChildElement(QStringLiteral("Group")); !group.isNull();
             group = group.nextSiblingElement(QStringLiteral("Group"))) {
            ZDParamMap params;
            for (QDomElement param = group.firstChildElement(QStringLiteral("Param")); !param.isNull();
                 param = param.nextSiblingElement(QStringLiteral("Param"))) {
                // A Param without Id is dropped. Values are kept as their element text in a string
                // QVariant, with Type and Flags copied as written.
                const QString id = param.attribute(QStringLiteral("Id"));
                if (id.isEmpty())
                    continue;
                ZDParamValue v;
                v.value = QVariant(param.text());
                v.type = param.attribute(QStringLiteral("Type"));
                v.flags = param.attribute(QStringLiteral("Flags"));
                params.insert(id, v);
            }
            // Empty groups, and below them empty pages, are left out, so a Page holding only
            // Id-less Params adds no key at all.
            if (!params.isEmpty())
                groups.insert(group.attribute(QStringLiteral("Id")), params);
        }
        if (!groups.isEmpty())
            tree.insert(page.attribute(QStringLiteral("Id")), groups);
    }
    return true;
}

bool solDocNodes(const QDomElement &element, QVector<WorkflowNodeEntry> &entries, const QString &parentUuid,
                 bool withParams)
{
    // A wrong tag or a missing Uuid refuses the element. The caller's entries are then untouched,
    // since nothing is appended until the end.
    if (element.tagName() != QLatin1String("Nodes"))
        return false;
    const QString uuid = element.attribute(QStringLiteral("Uuid"));
    if (uuid.isEmpty())
        return false;

    WorkflowNodeEntry entry;
    entry.uuid = uuid;
    entry.parentUuid = parentUuid;
    QVector<WorkflowNodeEntry> nested;

    // A Nodes element carrying a Method is itself a branch node. With withParams it is kept only
    // when it has a Property child; otherwise entry.node stays default-constructed.
    if (element.hasAttribute(QStringLiteral("Method"))) {
        ZDNodeData branch;
        branch.method = element.attribute(QStringLiteral("Method"));
        branch.uuid = element.attribute(QStringLiteral("Uuid"));
        branch.displayName = element.attribute(QStringLiteral("DisplayName"));
        branch.index = solDocInt(element.attribute(QStringLiteral("Index")));
        if (element.hasAttribute(QStringLiteral("DisplayNo")))
            branch.displayNo = solDocInt(element.attribute(QStringLiteral("DisplayNo")));
        if (element.hasAttribute(QStringLiteral("Type")))
            branch.type = element.attribute(QStringLiteral("Type"));
        if (withParams) {
            const QDomElement property = element.firstChildElement(QStringLiteral("Property"));
            if (!property.isNull() && solDocReadProperty(property, branch.properties))
                entry.node = branch;
        } else {
            // The workflow list reads without parameters: keep the branch's identity as the
            // Node children keep theirs.
            entry.node = branch;
        }
    }

    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        const QDomElement nodeElement = child.toElement();
        if (nodeElement.tagName() != QLatin1String("Node"))
            continue;
        // Node children missing any of the four identity attributes are skipped without failing
        // the whole read.
        if (!nodeElement.hasAttribute(QStringLiteral("Uuid")) || !nodeElement.hasAttribute(QStringLiteral("Method"))
            || !nodeElement.hasAttribute(QStringLiteral("DisplayName"))
            || !nodeElement.hasAttribute(QStringLiteral("Index")))
            continue;
        ZDNodeData node;
        node.method = nodeElement.attribute(QStringLiteral("Method"));
        node.uuid = nodeElement.attribute(QStringLiteral("Uuid"));
        node.displayName = nodeElement.attribute(QStringLiteral("DisplayName"));
        node.index = solDocInt(nodeElement.attribute(QStringLiteral("Index")));
        if (nodeElement.hasAttribute(QStringLiteral("DisplayNo")))
            node.displayNo = solDocInt(nodeElement.attribute(QStringLiteral("DisplayNo")));
        if (nodeElement.hasAttribute(QStringLiteral("Type")))
            node.type = nodeElement.attribute(QStringLiteral("Type"));

        // A Node is stored once per Property child, keyed by Index in a QMap, so a repeated Index
        // or a second Property replaces the earlier node. A Node with no Property is never stored.
        for (QDomNode sub = nodeElement.firstChild(); !sub.isNull(); sub = sub.nextSibling()) {
            if (!sub.isElement())
                continue;
            const QDomElement subElement = sub.toElement();
            const QString tag = subElement.tagName();
            if (tag == QLatin1String("Property")) {
                if (!withParams) {
                    entry.nodes.insert(node.index, node);
                    continue;
                }
                ZDNodeData read = node;
                if (solDocReadProperty(subElement, read.properties))
                    entry.nodes.insert(read.index, read);
            } else if (tag == QLatin1String("Nodes")) {
                // A nested Nodes element takes the enclosing Node's uuid as its parent. Its
                // failure fails the whole read, and the recursion depth is bounded only by the
                // earlier depth check.
                if (!solDocNodes(subElement, nested, node.uuid, withParams))
                    return false;
            }
        }
    }

    // Pre-order: this element's entry comes first, then all nested entries in document order. For
    // example, Nodes A with a Node holding Nodes B gives [A, B], and B.parentUuid is that Node's
    // uuid.
    entries.append(entry);
    entries.append(nested);
    return true;
}

} // namespace

bool ZDSolution_IsValid(const QDomDocument &doc)
{
    const QDomElement root = doc.documentElement();
    // Only an exact "1.0" counts. An empty document has a null root whose tag is empty, so it is
    // invalid.
    return root.tagName() == QLatin1String("Solution") && root.hasAttribute(QStringLiteral("ZDVision"))
        && root.attribute(QStringLiteral("ZDVision")) == QLatin1String("1.0");
}

void ZDSolution_MakeEmpty(QDomDocument &doc)
{
    // Expects an empty document, since it appends the declaration and the root after whatever is
    // already there.
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("Solution"));
    root.setAttribute(QStringLiteral("ZDVision"), QStringLiteral("1.0"));
    doc.appendChild(root);
}

bool ZDSolution_Make(const WorkflowInfo &workflow, QString &text)
{
    // Checked before any DOM work, so text stays untouched on refusal.
    if (workflow.uuid.isEmpty() || workflow.xml.isEmpty())
        return false;
    QDomDocument doc;
    ZDSolution_MakeEmpty(doc);
    QDomElement workflows = doc.createElement(QStringLiteral("Workflows"));
    doc.documentElement().appendChild(workflows);

    QDomDocument source;
    if (!ZDXml::setContent(source, workflow.xml))
        return false;
    // The workflow root is the element workflow.xml holds. Its DisplayName, TriggerId and
    // NeedFullResult (as 1 or 0) are overwritten from the struct before a deep copy is imported.
    QDomElement element = source.documentElement();
    element.setAttribute(QStringLiteral("DisplayName"), workflow.displayName);
    element.setAttribute(QStringLiteral("TriggerId"), workflow.triggerId);
    element.setAttribute(QStringLiteral("NeedFullResult"), workflow.needFullResult ? 1 : 0);
    workflows.appendChild(doc.importNode(element, true));
    // One space of indent per level.
    text = doc.toString(1);
    return true;
}

bool ZDWorkflow_FromElement(const QDomElement &element, WorkflowInfo &workflow)
{
    if (element.tagName() != QLatin1String("Workflow"))
        return false;
    // Absent attributes leave the caller's values, so a uuid already set can pass the check, while
    // a present but empty Uuid fails.
    if (element.hasAttribute(QStringLiteral("Uuid")))
        workflow.uuid = element.attribute(QStringLiteral("Uuid"));
    if (workflow.uuid.isEmpty())
        return false;
    if (element.hasAttribute(QStringLiteral("DisplayName")))
        workflow.displayName = element.attribute(QStringLiteral("DisplayName"));
    if (element.hasAttribute(QStringLiteral("TriggerId")))
        workflow.triggerId = element.attribute(QStringLiteral("TriggerId"));
    // Only the text "1" gives true; "true" or "0" give false, and an absent attribute keeps the
    // earlier value.
    if (element.hasAttribute(QStringLiteral("NeedFullResult")))
        workflow.needFullResult = element.attribute(QStringLiteral("NeedFullResult")) == QLatin1String("1");
    return true;
}

bool ZDWorkflow_FromXml(const QString &xml, WorkflowInfo &workflow)
{
    QDomDocument doc;
    if (!solDocParse(xml, doc) || !ZDWorkflow_FromElement(doc.documentElement(), workflow))
        return false;
    // The given text is kept verbatim as the workflow's xml, not written out again.
    workflow.xml = xml;
    return true;
}

bool ZDWorkflows_FromElement(const QDomElement &element, QVector<WorkflowInfo> &workflows)
{
    if (element.tagName() != QLatin1String("Workflows"))
        return false;
    // Workflows that fail to read are skipped. The read still succeeds even if none were found,
    // and it appends to workflows without clearing it.
    for (QDomElement child = element.firstChildElement(QStringLiteral("Workflow")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Workflow"))) {
        WorkflowInfo workflow;
        if (!ZDWorkflow_FromElement(child, workflow))
            continue;
        // Each stored xml is the child element written out with indent 4, so its layout may differ
        // from the source text.
        workflow.xml = solDocText(child, 4);
        workflows.append(workflow);
    }
    return true;
}

bool ZDWorkflows_FromXml(const QString &xml, QVector<WorkflowInfo> &workflows)
{
    QDomDocument doc;
    return solDocParse(xml, doc) && ZDWorkflows_FromElement(doc.documentElement(), workflows);
}

bool ZDNodes_FromElement(const QDomElement &element, QVector<WorkflowNodeEntry> &entries,
                         const QString &parentUuid, bool withParams)
{
    // An element handed in may sit deep already: count its ancestors.
    int level = 1;
    // The document node is not an element, so the loop stops there; a root element gets level 1,
    // its child level 2, and so on.
    for (QDomNode up = element.parentNode(); !up.isNull() && up.isElement(); up = up.parentNode())
        ++level;
    // An element from a document built elsewhere may not have passed a parse-time limit, so its
    // subtree is checked here before the recursive read.
    if (!solDocDepthWithin(element, level))
        return false;
    return solDocNodes(element, entries, parentUuid, withParams);
}

bool ZDNodes_FromXml(const QString &xml, QVector<WorkflowNodeEntry> &entries, const QString &parentUuid,
                     bool withParams)
{
    QDomDocument doc;
    // The root element itself must be the Nodes element.
    return solDocParse(xml, doc) && solDocNodes(doc.documentElement(), entries, parentUuid, withParams);
}

bool ZDWorkflow_GetNodes(const QString &workflowXml, QVector<WorkflowNodeEntry> &entries, bool withParams)
{
    // One parse: the workflow's first direct "Nodes" child is what cutting it out and reading
    // it again would give.
    QDomDocument doc;
    if (!solDocParse(workflowXml, doc))
        return false;
    WorkflowInfo workflow;
    // The root must be a Workflow with a Uuid. The WorkflowInfo filled here serves only as that
    // check and is discarded.
    if (!ZDWorkflow_FromElement(doc.documentElement(), workflow))
        return false;
    QDomElement nodes;
    // Only direct children are searched. A workflow without a Nodes child returns false, and the
    // outermost entry gets an empty parentUuid.
    for (QDomNode child = doc.documentElement().firstChild(); !child.isNull(); child = child.nextSibling())
        if (child.isElement() && child.toElement().tagName() == QLatin1String("Nodes")) {
            nodes = child.toElement();
            break;
        }
    return !nodes.isNull() && solDocNodes(nodes, entries, QString(), withParams);
}

bool ZDXml_GetChildElement(const QString &xml, const QString &tagName, QString &text)
{
    QDomDocument doc;
    if (!solDocParse(xml, doc))
        return false;
    // childNodes also holds text and comment nodes, so each one is tested for an element with the
    // wanted tag.
    const QDomNodeList children = doc.documentElement().childNodes();
    if (children.isEmpty())
        return false;
    for (int i = 0; i < children.size(); ++i) {
        const QDomNode child = children.at(i);
        if (child.isElement() && child.toElement().tagName() == tagName) {
            // Appended to text, not assigned; only the first match is taken.
            text += solDocText(child, 4);
            return true;
        }
    }
    // Also false when the root has children but none with that tag.
    return false;
}
