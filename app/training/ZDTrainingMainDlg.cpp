#include "training/ZDTrainingMainDlg.h"

#include "annotation/ROIGraphicsStore.h"
#include "base/ZDI18nUtil.h"
#include "training/ImageOperWidget.h"
#include "training/ImageTreeWidget.h"
#include "training/ZDDataAugmentationDlg.h"
#include "training/ProjectSaveNotice.h"
#include "training/ZDParamSettingDlg.h"
#include "training/project/LabelColors.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"
#include "training/project/TrainingTaskTypes.h"
#include "training/service/TrainDetailDialog.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ModalGuard.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaType>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
int openWindows = 0;
ZDTrainingMainDlg *openedWindow = nullptr;
}

ZDTrainingMainDlg::ZDTrainingMainDlg(QWidget *parent) : NDialogEx(parent)
{
    if (openWindows++ > 0)
        qWarning() << "ZDTrainingMainDlg: a second wizard window - its opener did not ask isOpen()";
    else
        openedWindow = this;
    qRegisterMetaType<QList<QString>>("QList<QString>");

    initFrame();
    contentWidget->setStyleSheet(QStringLiteral("background-color: rgb(217, 217, 217);"));
    setResizable(true);
    setMinMaxButtonsVisible(true, true);
    setMinMaxButtonsEnabled(true, true);
    setMinimumSize(qMin(screenWidth(), 1380), qMin(screenHeight(), 680));
    resize(fitSizeToScreen(QSize(1400, 900), 0, 0));
    setAttribute(Qt::WA_DeleteOnClose);

    TrainingContext *context = TrainingContext::instance();
    // The type text is no key, so the title reads: type text, a blank, project name.
    setTitle(translateText(translateText(QLatin1Char('#') + TrainingTaskTypes::instance()->textOf(context->trainType())
                                         + QLatin1Char(' ') + context->projectName())));

    auto *mainLayout = new QHBoxLayout;
    mainLayout->setContentsMargins(10, 10, 0, 10);

    auto *left = new QWidget(contentWidget);
    left->setObjectName(QStringLiteral("leftPanel"));
    left->setAutoFillBackground(true);
    left->setStyleSheet(QStringLiteral("background-color: rgb(240, 240, 240); border-radius: 3px;"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(10, 0, 10, 0);
    leftLayout->setSpacing(15);
    m_imageTree = new ImageTreeWidget(0, this);
    leftLayout->addWidget(m_imageTree);
    leftLayout->setStretch(0, 1);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(10, 10, 10, 0);
    right->setSpacing(10);

    auto *bar = new QWidget(contentWidget);
    bar->setObjectName(QStringLiteral("stepBar"));
    bar->setFixedHeight(50);
    bar->setStyleSheet(QStringLiteral("background-color: rgb(240, 240, 240);border-radius: 10px;"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(20, 0, 20, 0);
    barLayout->setSpacing(20);
    auto step = [&](const char *name, const char *key) {
        auto *b = new QPushButton(translateText(QString::fromLatin1(key)), bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setStyleSheet(GrayButtonStyle);
        QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(0);
        b->setSizePolicy(policy);
        b->setMinimumSize(90, 30);
        b->setMaximumSize(90, 30);
        barLayout->addWidget(b);
        return b;
    };
    m_annotationButton = step("annotationButton", "#ID_IMAGE_ANNOTATION");
    m_augmentationButton = step("augmentationButton", "#ID_DATA_AUGMENTATION");
    m_paramButton = step("paramButton", "#ID_PARAM_SETTING");
    m_trainButton = step("trainButton", "#ID_START_TRAINING");
    barLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    right->addWidget(bar);

    auto *content = new QWidget(contentWidget);
    content->setObjectName(QStringLiteral("contentPanel"));
    content->setAutoFillBackground(true);
    content->setStyleSheet(QStringLiteral("background-color: rgb(240, 240, 240); border-radius: 3px;"));
    m_contentLayout = new QVBoxLayout(content);
    m_annotationPage = new ImageOperWidget(content);
    m_contentLayout->addWidget(m_annotationPage);
    m_trainDetailPage = new TrainDetailDialog(this);
    m_trainDetailPage->hide();
    right->addWidget(content);

    mainLayout->addWidget(left, 2);
    mainLayout->addLayout(right, 12);
    contentWidget->setLayout(mainLayout);

    m_stepButtons = {m_annotationButton, m_augmentationButton, m_paramButton, m_trainButton};
    m_annotationButton->hide();
    m_trainButton->show();
    setCurrentStep(m_annotationButton);

    connect(m_annotationButton, &QPushButton::clicked, this, [this] { onAnnotationClicked(); });
    connect(m_augmentationButton, &QPushButton::clicked, this, [this] { onAugmentationClicked(); });
    connect(m_paramButton, &QPushButton::clicked, this, [this] { onParamSettingClicked(); });
    connect(m_trainButton, &QPushButton::clicked, this, [this] { onStartTrainingClicked(); });

    ImageTreeWidget *tree = m_imageTree;
    ImageOperWidget *page = m_annotationPage;
    connect(tree, &ImageTreeWidget::selectImageFile, page, &ImageOperWidget::showImage);
    connect(tree, &ImageTreeWidget::changeImageLabel, page, &ImageOperWidget::changeImageLabel);
    connect(page, &ImageOperWidget::showMarkIcon, tree, &ImageTreeWidget::showMarkIcon);
    connect(tree, &ImageTreeWidget::removedFiles, page, &ImageOperWidget::isRemoveFile);
    connect(tree, qOverload<QStringList>(&ImageTreeWidget::saveSettingImageLabel), page,
            &ImageOperWidget::saveSettingImageLabelSlot);
    connect(tree, qOverload<QString>(&ImageTreeWidget::saveSettingImageLabel), page,
            qOverload<QString>(&ImageOperWidget::saveSettingSlot));
    connect(page, &ImageOperWidget::setImageLabel, tree, &ImageTreeWidget::showImageLabel);
    connect(m_trainDetailPage, &TrainDetailDialog::enableAllButton, this, [this](bool enable) { setStepButtonsEnabled(enable); });
    connect(page, &ImageOperWidget::prevImage, tree, &ImageTreeWidget::prevImage);
    connect(page, &ImageOperWidget::nextImage, tree, &ImageTreeWidget::nextImage);
}

ZDTrainingMainDlg::~ZDTrainingMainDlg()
{
    --openWindows;
    if (openedWindow == this)
        openedWindow = nullptr;
}

bool ZDTrainingMainDlg::isOpen() { return openWindows > 0; }

ZDTrainingMainDlg *ZDTrainingMainDlg::openWindow() { return openedWindow; }

void ZDTrainingMainDlg::setCurrentStep(QPushButton *button)
{
    for (QPushButton *b : m_stepButtons)
        b->setEnabled(b != button);
}

void ZDTrainingMainDlg::setStepButtonsEnabled(bool enable)
{
    if (enable) {
        setCurrentStep(m_trainButton);
        return;
    }
    for (QPushButton *b : m_stepButtons)
        b->setEnabled(false);
}

void ZDTrainingMainDlg::onAnnotationClicked()
{
    m_contentLayout->removeWidget(m_trainDetailPage);
    m_contentLayout->addWidget(m_annotationPage);
    m_annotationPage->show();
    m_trainDetailPage->hide();
    m_imageTree->setEnabled(true);
    setCurrentStep(m_annotationButton);
    m_annotationButton->hide();
    m_trainButton->show();
}

void ZDTrainingMainDlg::onStartTrainingClicked()
{
    m_annotationPage->saveSettingSlot();
    if (TrainingImageList::instance()->trainingImagePaths().isEmpty()) {
        showToast(translateText(QStringLiteral("#IDS_No_Labeled_Image")), 3000, 12, -1, -1);
        return;
    }
    m_contentLayout->removeWidget(m_annotationPage);
    m_contentLayout->addWidget(m_trainDetailPage);
    m_annotationPage->hide();
    m_trainDetailPage->resetProgress();
    m_trainDetailPage->show();
    m_imageTree->setEnabled(false);
    setCurrentStep(m_trainButton);
    m_annotationButton->show();
    m_trainButton->hide();
}

void ZDTrainingMainDlg::onAugmentationClicked()
{
    if (TrainingImageList::instance()->size() == 0)
        return;
    m_annotationPage->saveSettingSlot();
    if (!m_augmentationDlg) {
        m_augmentationDlg = new ZDDataAugmentationDlg(this);
        m_augmentationDlg->setWhatsThis(QStringLiteral("DataAugmentationDialog"));
    }
    m_augmentationDlg->loadImages();
    // The window may go while the dialog is open (the program quits); its child, the dialog,
    // goes along (the program's close of the window has written the results list first).
    if (!execModalFor(this, m_augmentationDlg))
        return;
    m_augmentationDlg->saveResultImageList();
}

void ZDTrainingMainDlg::onParamSettingClicked()
{
    // On the heap, the window's child: it goes along when the window goes while it is open.
    auto *dialog = new ZDParamSettingDlg(this);
    if (execModalFor(this, dialog))
        delete dialog;
}

void ZDTrainingMainDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // Not QDialog's handler: Escape must not close the window.
    QWidget::keyPressEvent(event);
}

bool ZDTrainingMainDlg::confirmLeavingRun()
{
    if (m_released || !m_trainDetailPage->isTraining())
        return true;
    // Asked for the program's quit, the wizard may be minimised: its question is seen with it.
    bringToFront(this);
    // Yes or no only: the window that would show the run goes away.
    return NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                    translateText(QStringLiteral("#IDS_Training_Close_While_Running")),
                                    translateText(QStringLiteral("#IDS_YES|NO")), 350, this)
        == 1;
}

bool ZDTrainingMainDlg::confirmLosingUnsaved(bool *saved)
{
    if (m_released)
        return true;
    // What the close saves, saved now: a file that cannot be written (a full disk) is asked about
    // while its work is still here, to be saved by a later close once the cause is mended.
    saveProject();
    // Named as the user knows them: an image's own files by the image, the others by their names.
    const QStringList unwritten = trainingfile::unwrittenStoreNames();
    if (saved)
        *saved = unwritten.isEmpty();
    if (unwritten.isEmpty())
        return true;
    // The question names them; a toast after it would only repeat it.
    projectsave::dropUnshown();
    constexpr int kNamed = 8;
    QString files = unwritten.mid(0, kNamed).join(QStringLiteral(", "));
    if (unwritten.size() > kNamed)
        files += QStringLiteral(", ...");
    bringToFront(this);
    return NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                    fileFailureText(QStringLiteral("#IDS_Save_Failed"), files).toHtmlEscaped()
                                        + QStringLiteral("<br>")
                                        + translateText(QStringLiteral("#IDS_Training_Close_Unsaved")),
                                    translateText(QStringLiteral("#IDS_YES|NO")), 350, this)
        == 1;
}

bool ZDTrainingMainDlg::confirmClosing(bool *saved)
{
    return confirmLeavingRun() && confirmLosingUnsaved(saved);
}

void ZDTrainingMainDlg::saveProject()
{
    m_annotationPage->saveSettingSlot();
    // A close while the augmentation dialog is open (the program quits) ends it without its
    // own save of the results list.
    if (m_augmentationDlg && m_augmentationDlg->isVisible())
        m_augmentationDlg->saveResultImageList();
    TrainingImageList::instance()->save();
    // What earlier saves could not write (images left, "hislabel", "param", the augmentation and
    // LabelMe files), written from what the stores hold: once the cause is mended, this close
    // lands it.
    trainingfile::writeUnwrittenStoreFiles();
}

void ZDTrainingMainDlg::saveAndRelease(bool saved)
{
    if (m_released)
        return;
    m_released = true;
    // The run's calls first: none of them may outlive the window or keep polling the service.
    m_trainDetailPage->abandonRun();
    if (!saved)
        saveProject();
    // The regions and label lists are freed by the event loop after the close (nothing refers to
    // them any more).
    ROIGraphicsStore::instance()->releaseAll();
    ROILabelStore::instance()->releaseAll();
    TrainingImageList::instance()->clear();
    LabelColorList::instance()->clear();
    // What failed was told; with the stores let go, the next project's failures are told anew.
    trainingfile::forgetStoreFailures();
}

bool ZDTrainingMainDlg::confirmQuit()
{
    ZDTrainingMainDlg *window = openWindow();
    // Whatever is saved here, the close at the program's end saves again: the quit may yet be
    // called off, and the work goes on.
    return !window || window->confirmClosing(nullptr);
}

void ZDTrainingMainDlg::closeOpenWindow()
{
    if (ZDTrainingMainDlg *window = openWindow()) {
        window->close();
        delete window;
    }
}

bool ZDTrainingMainDlg::onClose()
{
    bool saved = false;
    if (!confirmClosing(&saved))
        return false;
    saveAndRelease(saved);
    return true;
}

void ZDTrainingMainDlg::closeEvent(QCloseEvent *event)
{
    // The window system's close asks like the close button. A close by the program (quitting)
    // cannot be refused: it gives the run up and saves all the same.
    bool saved = false;
    if (event->spontaneous() && !confirmClosing(&saved)) {
        event->ignore();
        return;
    }
    saveAndRelease(saved);
    NDialogEx::closeEvent(event);
}
