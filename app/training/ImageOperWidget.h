/*
 * Declares the annotation page as one QWidget subclass. Its public slots take commands from the
 * tool bar buttons and the wizard. Its signals hand canvas operations, mark-icon changes, label
 * changes and image stepping to whatever connects to them. Private slots react to region and label
 * changes on the shown image, and private helpers rebuild, renumber and remove the label rows kept
 * in m_rows. The label list's undo position is the pair m_labelHistory and m_labelHistoryIndex,
 * which the accessors expose for reading together with the rows and the vocabulary.
 */
#pragma once
// The annotation page of the training wizard: one project image on the annotation canvas, the
// tool bar choosing the shape drawn next, and a tab listing the shown image's region labels
// (detection) or its class label (classification). The label list follows the canvas's undo and
// redo; an image's annotations are written when the user leaves it. The wizard joins the page and
// the image tree by signals; the page never calls the tree. GUI thread only.

#include "training/project/ROILabelStore.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWidget>

// Only pointers to these classes appear in the declaration, so forward declarations are enough and
// the full headers stay out of every includer.
class ImageLabels;
class ImageROILabels;
class QFrame;
class QScrollArea;
class QShortcut;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class ZDImageViewWidget;

class ImageOperWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ImageOperWidget(QWidget *parent = nullptr);

    // The accessors are const and change no member. The widget pointers they hand out still allow
    // those widgets themselves to be changed.
    QString currentImage() const { return m_currentImage; }
    ZDImageViewWidget *canvas() const { return m_canvas; }
    ImageLabels *imageLabels() const { return m_imageLabels; }
    QScrollArea *labelPane() const { return m_labelPane; }
    QList<ImageROILabels *> rows() const { return m_rows; }
    ROILabelHistory labelHistory() const { return m_labelHistory; }
    int labelHistoryIndex() const { return m_labelHistoryIndex; }
    QStringList labelVocabulary() const { return m_labelVocabulary; }
    QToolButton *toolButton(const QString &name) const;

signals:
    void forwardOper();
    void backwardOper();
    void cleanAllROI();
    void showMarkIcon(QString filepath, bool isShow);
    void setImageLabel(QString filepath, QString label);
    void setROIGraphicsText(QString uuid, QString text);
    void prevImage();
    void nextImage();

public slots:
    void showImage(QString file, QString label);
    void onToolButtonMouseClicked();
    void onToolButtonLineClicked();
    void onToolButtonRectClicked();
    void onToolButtonCircleClicked();
    void onToolButtonRingClicked();
    void onToolButtonPolygonClicked();
    void onToolButtonArcClicked();
    void onToolButtonForwardClicked();
    void onToolButtonBackwardClicked();
    void onToolButtonCleanClicked();
    void onToolButtonOriSizeCliecked();
    void isRemoveFile(QList<QString> fileList);
    // Two overloads share this name, one with the image file and one without. A connection made by
    // member pointer has to pick one explicitly, for example with qOverload<QString>.
    void saveSettingSlot();
    void saveSettingSlot(QString imageFile);
    void changeImageLabel(QString label);
    void saveSettingImageLabelSlot(QStringList fileList);

private slots:
    void onSetImageLabelSlot(QString label);
    void addImageROILabelSlot(QString uuid);
    void addImageROILabelsSlot(QStringList roiTextList, QStringList uuidList);
    void removeImageROILabelSlot(QString uuid);
    void removeImageROILabelsSlot(QStringList uuidList);
    void deleteImageROILabel(QString uuid);
    void imageLabelTextChanged(QString uuid, QString text);
    void forwardROILabelSlot();
    void backwardROILabelSlot();
    void cleanAllROILabelSlot();
    void scrollToROILabelSlot(QString uuid);
    void scrollToROILabelsSlot(QStringList uuidList);
    void roiLabelFocusIn(ImageROILabels *label);
    void clearLabelListSlot();

private:
    void buildForm();
    bool isDetection() const;
    void selectShapeButton(QToolButton *button);
    void chooseShape(QToolButton *button, const QString &shape);
    void showLabelList();
    void rebuildRows(const ROILabelList &list);
    void deleteAllRows();
    void pushLabelList(const ROILabelList &list);
    ROILabelList currentList() const;
    bool removeRow(const QString &uuid);
    void renumberRows();
    void loadImageLabels(const QString &imagePath);
    void saveAnnotations(const QString &imageFile);
    void scrollToBottom();

    QString m_taskType;
    ZDImageViewWidget *m_canvas = nullptr;
    QScrollArea *m_labelPane = nullptr;
    QWidget *m_labelContainer = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    ImageLabels *m_imageLabels = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QFrame *m_separator = nullptr;
    QList<QToolButton *> m_shapeButtons;
    QToolButton *m_mouse = nullptr, *m_line = nullptr, *m_rect = nullptr, *m_circle = nullptr,
                *m_ring = nullptr, *m_polygon = nullptr, *m_arc = nullptr, *m_backward = nullptr,
                *m_forward = nullptr, *m_clean = nullptr, *m_oriSize = nullptr;
    QList<ImageROILabels *> m_rows;
    QString m_currentImage;
    ROILabelHistory m_labelHistory;
    // Starts at -1, an index that lies before any entry of m_labelHistory.
    int m_labelHistoryIndex = -1;
    QStringList m_labelVocabulary;
    QMutex m_listMutex;
};
