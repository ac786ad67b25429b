#pragma once
// The training wizard window: the project's image tree on the left and, on the right, four step
// buttons above either the annotation page or the training page. Augmentation and parameters are
// modal dialogs in between. Closing saves the image on screen and the image list, writes again
// every project file an earlier save could not write, and empties the project stores; during a
// training run the close button asks first, and a close gives the run up
// (TrainDetailDialog::abandonRun); a file of the project that cannot be written is asked about
// too, so its work can stay while the cause is mended. One window in the whole program: the
// project stores it uses are process-wide, so every opener asks isOpen() first. GUI thread only.
#include "widgets/NDialogEx.h"

#include <QList>

class ImageOperWidget;
class ImageTreeWidget;
class QKeyEvent;
class QPushButton;
class QVBoxLayout;
class TrainDetailDialog;
class ZDDataAugmentationDlg;

class ZDTrainingMainDlg : public NDialogEx
{
    Q_OBJECT
public:
    // Builds the window for the project the training context holds.
    explicit ZDTrainingMainDlg(QWidget *parent = nullptr);
    ~ZDTrainingMainDlg() override;

    // A wizard window exists. A second one, or the OCR annotation (which shares the task type and
    // the region store with it), must not start while this is true.
    static bool isOpen();
    // The wizard window, null when none is open.
    static ZDTrainingMainDlg *openWindow();
    // For quitting the program (the shell's quit questions): true when no wizard is open, or when
    // no run is going (or the user agrees to give it up) and the project's files are written (or
    // the user agrees to lose what was not); a minimised wizard is shown for the questions.
    // Nothing is given up here: closeOpenWindow does that as the program ends.
    static bool confirmQuit();
    // Closes and deletes an open wizard without a question (the program is ending): the run is
    // given up, the image and the image list are saved.
    static void closeOpenWindow();

    // The close button: during a training run it asks whether to give the run up, and when a file
    // of the project cannot be written whether to lose what it holds; "no" keeps the window open.
    bool onClose() override;

    ImageOperWidget *annotationPage() const { return m_annotationPage; }
    ImageTreeWidget *imageTree() const { return m_imageTree; }
    TrainDetailDialog *trainDetailPage() const { return m_trainDetailPage; }
    ZDDataAugmentationDlg *augmentationDlg() const { return m_augmentationDlg; }
    QList<QPushButton *> stepButtons() const { return m_stepButtons; }
    QPushButton *annotationButton() const { return m_annotationButton; }
    QPushButton *augmentationButton() const { return m_augmentationButton; }
    QPushButton *paramButton() const { return m_paramButton; }
    QPushButton *trainButton() const { return m_trainButton; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setCurrentStep(QPushButton *button);
    void setStepButtonsEnabled(bool enable);
    void onAnnotationClicked();
    void onAugmentationClicked();
    void onParamSettingClicked();
    void onStartTrainingClicked();
    void saveProject();
    // `saved`: the question before it saved everything just now.
    void saveAndRelease(bool saved = false);
    bool confirmLeavingRun();
    // Saves what the close saves; when a project file stays unwritten, asks whether to close
    // all the same (naming the images and files). True to close; *saved, when given, tells
    // whether nothing stayed unwritten.
    bool confirmLosingUnsaved(bool *saved);
    bool confirmClosing(bool *saved);

    ImageOperWidget *m_annotationPage = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    ImageTreeWidget *m_imageTree = nullptr;
    ZDDataAugmentationDlg *m_augmentationDlg = nullptr;
    TrainDetailDialog *m_trainDetailPage = nullptr;
    QList<QPushButton *> m_stepButtons;
    QPushButton *m_annotationButton = nullptr;
    QPushButton *m_augmentationButton = nullptr;
    QPushButton *m_paramButton = nullptr;
    QPushButton *m_trainButton = nullptr;
    bool m_released = false;
};
