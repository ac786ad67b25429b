#pragma once
// One row of a workflow's node list: the base row WFNode (identity, parameter values, the
// tool's inputs and outputs, the tree links the list keeps consistent, the virtual interface of
// the node kinds, the OK/NG badge) and the tool row WFNodeNormal with its image-source and
// position-correction indicators. Rows are owned by the list; parent and children links are
// plain pointers. GUI thread.

#include "vision/ZDNodeData.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QVariant>
#include <QVector>
#include <QWidget>

class QLabel;
class QListWidgetItem;
class QSpacerItem;
class QToolButton;
class StateButton;
class ZDVisionTools;

// Operation codes of the move signal and bits of a row's operations mask.
enum WFNodeOperator {
    WFNodeOpDelete = 1,  // the node may be deleted
    WFNodeOpTool = 2,    // set on tool rows
    WFNodeOpMoveUp = 4,
    WFNodeOpMoveDown = 8,
};

Q_DECLARE_METATYPE(WFNodeOperator)

// The methods of the nodes every workflow has; their rows carry no number and stay on clearing.
const QStringList &fixedToolMethods();

// Where container nodes keep their JSON: page, group and parameter of their own values.
extern const QString kNodeSettingPage;  // "ID_Page_Setting"
extern const QString kNodeInputsGroup;  // "vxKitInputs"
extern const QString kNodeConditionsId; // "conditions"

// The toolkit of the device the open solution editor works on; null when any link is gone.
ZDVisionTools *openEditorToolkit();

class WFNode : public QWidget
{
    Q_OBJECT
public:
    explicit WFNode(QListWidget *list);
    ~WFNode() override;

    const ZDToolNode &toolNode() const { return m_toolNode; }
    const ZDPropertyValue &properties() const { return m_properties; }
    QString uuid() const { return m_toolNode.uuid; }
    const QVector<QMap<QString, QString>> &inputs() const { return m_inputs; }
    const QVector<QMap<QString, QString>> &outputs() const { return m_outputs; }

    // Identity; a missing uuid is drawn. The toolkit's defaults and the function's parameter
    // lists come in through the open solution editor when it and its device are alive.
    void setToolNode(const ZDToolNode &tool);
    void setProperties(const ZDPropertyValue &values);
    QString displayText(bool withNumber) const;

    // Option entries {kind, key, display value} as ZDFeatureInfo in a QVariantList.
    QVariantList kitInputValues(const QString &typesPipe) const;
    QVariantList outputOptions(const QString &typesPipe) const;
    QVariantList roiOptions() const;
    bool findProperty(const QString &paramId, ZDParamValue &value, const QString &groupId = QString(),
                      const QString &pageId = QString()) const;

    // Tree links, called on the parent.
    WFNode *parentNode() const { return m_parent; }
    const QList<WFNode *> &children() const { return m_children; }
    bool insertChild(WFNode *child, WFNode *after);
    bool removeChild(WFNode *child);
    bool moveChild(WFNode *child, WFNodeOperator op);
    bool hasChild(WFNode *child) const { return m_children.contains(child); }
    WFNode *lastChild(bool recursive) const;
    bool insertChildRows();
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    void createExpandButton();
    QToolButton *expandButton() const { return m_expandButton; }
    QToolButton *moveUpButton() const { return m_moveUpButton; }
    QToolButton *moveDownButton() const { return m_moveDownButton; }

    QListWidgetItem *item() const { return m_item; }
    void setItem(QListWidgetItem *item) { m_item = item; }

    int result() const { return m_result; }
    void resetResult();
    // Nothing in the editor sets a result; the gallery and tests paint the badge through this.
    void setResultState(int result);

    virtual int nodeKind() const = 0;
    virtual void refresh() = 0;
    virtual QDomElement toXml(QDomDocument &doc, int &index, const ZDNodeData &stopAt, bool &stopped) = 0;
    virtual int operations() const;
    virtual bool checkNode();
    virtual void reservedHook(const QVariant &a, const QVariant &b);
    virtual QVariant reservedValue() const;
    virtual void onSetPropertyValues();
    virtual QDomElement createNodeElement(QDomDocument &doc, int &index, const QString &tagName);
    virtual QDomElement createNodesElement(QDomDocument &doc, int &index, const QString &tagName,
                                           const ZDNodeData &stopAt, bool &stopped);

signals:
    void remove(QString nodeId);
    void move(QString nodeId, WFNodeOperator op);
    void edit(ZDToolNode toolNode, ZDPropertyValue values);
    void add(QString nodeId, QVariant addParams = QVariant());

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    QListWidget *listWidget() const;
    // A 24 x 24 row button dressed with its pictures (no disabled one: the normal one serves).
    QToolButton *rowButton(const QString &toolTipKey, const QString &normal, const QString &hover,
                           const QString &disabled = QString());
    // The container rows' buttons: move up and down (hidden), add, edit and delete.
    // The move up and down buttons, made hidden (the list shows them where a move is possible).
    void createMoveButtons();
    void buildContainerContent(QLabel *title);
    // The container's JSON as its own "conditions" parameter (Type "JSON"), replacing earlier ones.
    void storeConditionsJson(const QString &text);
    // The stored "conditions" text; false when missing or not of Type "JSON".
    bool conditionsJson(QString &text) const;
    // The own properties as "Property" child of element (when they convert).
    void appendOwnProperties(QDomElement &element) const;
    // Appends each child's element (those with content) until the stop node was written.
    void appendChildElements(QDomDocument &doc, QDomElement &element, int &index, const ZDNodeData &stopAt,
                             bool &stopped);

    ZDToolNode m_toolNode;
    ZDPropertyValue m_properties;
    QVector<QMap<QString, QString>> m_inputs;
    QVector<QMap<QString, QString>> m_outputs;
    QStringList m_reserved;
    QSpacerItem *m_indentSpacer = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_frame = nullptr;
    bool m_expanded = true;
    QToolButton *m_expandButton = nullptr;
    QToolButton *m_moveUpButton = nullptr;
    QToolButton *m_moveDownButton = nullptr;
    WFNode *m_parent = nullptr;
    QList<WFNode *> m_children;
    int m_result = -1;
    QListWidgetItem *m_item = nullptr;
    QPointer<QListWidget> m_list;
};

class WFNodeNormal : public WFNode
{
    Q_OBJECT
public:
    explicit WFNodeNormal(QListWidget *list);

    int nodeKind() const override { return 0; }
    void refresh() override;
    QDomElement toXml(QDomDocument &doc, int &index, const ZDNodeData &stopAt, bool &stopped) override;
    int operations() const override;
    void onSetPropertyValues() override;

    QLabel *nameLabel() const { return m_nameLabel; }
    QToolButton *deleteButton() const { return m_deleteButton; }
    QWidget *indicatorWidget() const { return m_indicators; }
    StateButton *imageSourceIndicator() const { return m_imageSource; }
    StateButton *posCorrectIndicator() const { return m_posCorrect; }

private:
    QLabel *m_iconLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QToolButton *m_deleteButton = nullptr;
    QWidget *m_indicators = nullptr;
    StateButton *m_imageSource = nullptr;
    StateButton *m_posCorrect = nullptr;
};
