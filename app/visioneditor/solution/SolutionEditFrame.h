#pragma once
// The solution editor beside the vision image: a step frame with the workflow page (key 0,
// "Workflows") and the solution output page (key 1, "Outputs"), and a popup stack whose first
// page is the editor itself (the workflow editor opens over it). It fetches the camera's current
// solution (SOLDAT), hands each top-level element to the page that owns it, shows Save / Don't
// change while a page holds unsaved changes, joins the pages' elements into a new document to
// save (SOLSAV) or export, and reloads on request.
//
// At most one editor exists: the constructor sets the process-wide pointer, the destructor clears
// it. GUI thread only; camera calls wait in local event loops, after which the editor checks a
// guarded pointer to itself.

#include "visioneditor/navigation/EditNavFrame.h"

#include <QPointer>

class PushButtonEx;
class QPushButton;
class QStackedWidget;
class WorkflowManage;
class OutputConfig;
class WFEditFrame;
class ZDDeviceResource;

struct SolutionEditFrameUi
{
    QStackedWidget *stackedWidget = nullptr;
    QWidget *pageEdit = nullptr;
    QWidget *widgetEdit = nullptr;
    QWidget *widgetTop = nullptr;
    QWidget *widgetTitle = nullptr;
    QPushButton *btnWorkflowManage = nullptr;
    QPushButton *btnOutputConfig = nullptr;
    QWidget *widgetTools = nullptr;
    QPushButton *btnResultDisplay = nullptr;
    QPushButton *btnExport = nullptr;
    QWidget *widgetCenter = nullptr;
    QStackedWidget *stackedWidgetEdit = nullptr;
    QWidget *widgetBottom = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnSave = nullptr;

    void setupUi(QWidget *frame);
};

class SolutionEditFrame : public EditNavFrame
{
    Q_OBJECT
public:
    explicit SolutionEditFrame(QWidget *parent = nullptr);
    ~SolutionEditFrame() override;

    static SolutionEditFrame *instance();

    bool setConnector(QPointer<ZDDeviceConnector> connector);
    bool fetchSolution();
    bool loadSolution(const QString &xml);
    // -1 a page is not valid (it told the user), 0 a page could not write its element, 1 built.
    int buildSolutionXml(QString &xml);
    // -1 not valid, 0 failed, 1 saved.
    int saveSolution(const QString &solutionId);
    void refreshTriggerIds();
    QPointer<ZDDeviceResource> deviceResource() const;

    void onPageChanged(EditNavPage *page) override;

    QString solutionName() const { return m_solutionName; }
    const SolutionEditFrameUi &ui() const { return *m_ui; }
    WorkflowManage *workflowPage() const;
    OutputConfig *outputPage() const;
    // The open workflow editor's camera-node solution text; empty without one.
    QString cameraSolutionText() const;
    // The open workflow editor, or null.
    WFEditFrame *workflowEditor() const;
    // Changes not yet saved to the camera: the pages' or the open workflow editor's.
    bool hasUnsavedEdits();
    // Saves them as the save buttons do: the workflow editor's, whose save saves the solution,
    // else the solution's own. True when nothing unsaved is left. It runs on the way out (the
    // panel is deleted right after), so what the save says is told over the main window.
    bool saveEdits();

public slots:
    void doSaveSolution();
    void doExportSolution();
    void doRestoreSolution();
    void checkSolutionChanged();
    void OnChangePageBtnClicked();
    void OnResultDisplayBtnClicked();

private:
    QString m_solutionName;
    SolutionEditFrameUi *m_ui = nullptr;
    // The last save to the camera failed: the workflow list may hold a workflow's edited element
    // that the camera lacks, which the list does not count as a change (it compares no elements).
    bool m_saveFailed = false;
    // A save runs inside saveEdits: the frame is about to go.
    bool m_savingToLeave = false;
    // The outcome of a save: over this frame, or over the main window while leaving.
    void tellSaveResult(const char *key);
};
