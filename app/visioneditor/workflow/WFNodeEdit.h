#pragma once
// The first step of the workflow editor (key 10, element "Nodes"): the workflow's node list with
// Add and Clear above it and the test buttons (once, continuous) below it. It reacts to the
// list's add, remove, move and edit signals, opens the add-tool and branch dialogs and the
// editor that suits an edited node (condition set, loop or tool property panel), relays tests to
// the workflow editor's doTest, and keeps the vision frame's template in step with the workflow's
// benchmark map node. It reaches its editor through `owner`. GUI thread only.

#include "visioneditor/navigation/EditNavFrame.h"
#include "visioneditor/nodes/WFNode.h"
#include "visioneditor/workflow/PropertySettingPanel.h"

class PushButtonEx;
class QPushButton;
class WFEditFrame;
class WFNodeListWidget;

struct WFNodeEditUi
{
    QWidget *widgetEdit = nullptr;
    QWidget *widgetTools = nullptr;
    PushButtonEx *btnAdd = nullptr;
    QPushButton *btnClear = nullptr;
    WFNodeListWidget *listNodes = nullptr;
    QWidget *widgetBtns = nullptr;

    void setupUi(QWidget *page);
};

class WFNodeEdit : public EditNavPage
{
    Q_OBJECT
public:
    explicit WFNodeEdit(QWidget *parent = nullptr);
    ~WFNodeEdit() override;

    int pageKey() const override { return 10; }
    QString elementName() const override { return QStringLiteral("Nodes"); }
    void reserved() override {}
    bool canLeave() override;
    bool loadXml(const QString &xml, const QVariant &param) override;
    bool saveXml(QString &xml, const QVariant &stopAt) override;
    bool isChanged() override { return m_changed; }
    void changesSaved() override { m_changed = false; }

    // The "Nodes" element built straight into `doc`, as saveXml writes it (up to `stopAt`).
    QDomElement nodesElement(QDomDocument &doc, const ZDNodeData &stopAt) const;

    void setButtons(const QStringList &ids);
    // {"" , key, display text} entries: none, the camera image of each camera node
    // ("<uuid>.VX_INPUT_IMAGE") and the image outputs of the other nodes ("<uuid>.<output id>").
    QVariantList imageSources() const;
    QStringList nodeIdsByMethod(const QString &method) const;

    void markChanged();
    void updateTemplateImage();
    void addTool(WFNode *parent);
    void addBranch(WFNode *condition);

    const WFNodeEditUi &ui() const { return *m_ui; }
    WFNodeListWidget *nodeList() const;

signals:
    void nodeChanged();
    void doTestResult(SOLOperation op, bool ret);

public slots:
    void on_btnAdd_clicked();
    void on_btnClear_clicked();
    void OnNodeItemSelectChanged();
    void OnNodeRemove(QString nodeId);
    void OnNodeMove(QString nodeId, WFNodeOperator op);
    void OnNodePropertyValueChanged(QString controlType, QString controlId, QVariant controlValue);
    void OnNodeOperationChanged(SOLOperation op, ZDToolNode toolNode, ZDPropertyValue values);
    void OnNodeOperationChanged(SOLOperation op, ZDToolNode toolNode);
    void OnBtnTestOnceClicked();
    void OnBtnTestClicked(bool checked);
    void onNodeAdd(QString parentNodeId, QVariant addParams);
    void onListChanged();
    void openNodeEditor(ZDToolNode toolNode, ZDPropertyValue values);

private:
    void initUi();
    WFEditFrame *editFrame() const;

    bool m_changed = false;
    WFNodeEditUi *m_ui = nullptr;
};
