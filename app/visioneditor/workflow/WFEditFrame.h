#pragma once
// The workflow editor: a step frame over one workflow of the solution with two pages, the node
// list (key 10, "Nodes") and the workflow outputs (key 11, "Outputs"). It splits the workflow's
// "Workflow" element among its pages and the image scene's regions, puts it back together on
// save, and builds the one-workflow test solution its pages' tests send (TSTONE, TSTSTX, TSTSTP).
// The workflow page opens it as the solution editor's popup panel "WFEditFrame" and learns the
// end of an edit from editFinished (0 back, 1 saved).
//
// GUI thread. A test waits in the device call's local event loop, in which the frame may be
// destroyed: after each call the frame checks a guarded pointer to itself.

#include "visioneditor/navigation/EditNavFrame.h"
#include "visioneditor/workflow/PropertySettingPanel.h"
#include "vision/ZDSolutionDocument.h"

class QDomDocument;
class QDomElement;
class QLabel;
class QPushButton;

struct WFEditFrameUi
{
    QStackedWidget *stackedWidget = nullptr;
    QWidget *pageEdit = nullptr;
    QWidget *widgetEdit = nullptr;
    QWidget *widgetNav = nullptr;
    QWidget *widgetTitle = nullptr;
    QPushButton *btnBack = nullptr;
    QLabel *labWFName = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnOK = nullptr;
    QWidget *widgetNavBtns = nullptr;
    QPushButton *btnNodeEdit = nullptr;
    QPushButton *btnOutputConfig = nullptr;
    QStackedWidget *stackedWidgetEdit = nullptr;

    void setupUi(QWidget *frame);
};

class WFEditFrame : public EditNavFrame
{
    Q_OBJECT
public:
    explicit WFEditFrame(QWidget *parent = nullptr);
    ~WFEditFrame() override;

    void setWorkflow(QPointer<ZDDeviceConnector> connector, const WorkflowInfo &info);
    WorkflowInfo workflow() const { return m_workflow; }
    const WFEditFrameUi &ui() const { return *m_ui; }

    // Runs test operation 1 (once), 2 (start) or 3 (stop) on the camera with the workflow cut
    // after `node` (whole for an empty uuid); a failed stop is retried up to three times.
    bool doTest(SOLOperation op, const ZDNodeData &node);
    // The one-workflow solution document of a test; empty on failure.
    QString saveNodeToSolution(const ZDNodeData &node);
    // The "Workflow" element: ROIs (when drawn), then each page's element; a node test stops
    // after the node page.
    bool saveWorkflow(QString &xml, const ZDNodeData &node);
    // The test solution up to the first camera node; empty without one.
    QString cameraSolutionText();
    // What the save button does, after an open property panel stored what it shows (its OK);
    // true when the workflow element was written. Unsaved edits are `pagesChanged` (opening a
    // node's editor counts as one).
    bool saveEdits();

    void onPageChanged(EditNavPage *page) override;

signals:
    void editFinished(int ret);

public slots:
    void on_btnBack_clicked();
    void on_btnSave_clicked();
    void OnChangePageBtnClicked();
    void checkWorkflowChanged();

private:
    void initUi();
    bool loadWorkflow(const WorkflowInfo &w);
    // The "Workflow" element in `doc` (not appended); false when a page cannot write its own.
    bool buildWorkflowElement(QDomDocument &doc, const ZDNodeData &node, QDomElement &root);
    void setChangedFlag(bool changed);

    WorkflowInfo m_workflow;
    WFEditFrameUi *m_ui = nullptr;
    // The shared image view shows this editor's regions (set by loading the workflow).
    bool m_regionsShown = false;
};
