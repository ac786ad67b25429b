/*
 * Builds the OCR canvas page by hand: four fixed-size tool buttons over a ZDImageViewWidget, with
 * the canvas's navigation and template signals re-emitted as this widget's own and
 * setROIGraphicsText passed down to the canvas. m_currentImage holds the hashid on show. It gates
 * the tools, and showImage and the 1:1 button read that sample back from the sample store. The
 * tool buttons only restyle themselves and hand the canvas a region-parameter map; the canvas
 * keeps the regions.
 */
#include "training/OCROperWidget.h"

#include "annotation/ZDImageViewWidget.h"
#include "training/project/OCRPicData.h"
#include "training/project/TrainingContext.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {
// Resource folder of the tool button pictures; each picture is looked up as name.png, or as
// name_hover.png when its button is selected.
const QString ButtonFolder = QStringLiteral(":/res/training/toolbutton/");

// Builds the whole style sheet of one tool button: when selected, "icon_toolbutton_rect" gets a
// dark blue background and ButtonFolder + "icon_toolbutton_rect_hover.png"; when unselected, a
// transparent background and the plain .png.
QString toolStyle(const QString &picture, bool selected)
{
    QString style = QStringLiteral("border: none; border-radius: 5px;background-repeat: no-repeat;background-position: center;");
    if (selected)
        style += QStringLiteral("background-color: rgb(12, 52, 132) !important;background-image: url(%1);")
                     .arg(ButtonFolder + picture + QStringLiteral("_hover.png"));
    else
        style += QStringLiteral("background-color: transparent;background-image: url(%1);")
                     .arg(ButtonFolder + picture + QStringLiteral(".png"));
    return style;
}

QToolButton *makeButton(QWidget *parent, const char *name)
{
    auto *button = new QToolButton(parent);
    // The object name is what toolButton() finds: toolButton("toolButtonRect") returns m_rect.
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(25, 25);
    return button;
}

// The sample's first plane as an 8-bit grayscale image; null when the plane cannot hold it.
QImage sampleImage(const QString &hashid)
{
    return OCRPicDataItemsManager::instance()->sampleByHashId(hashid).toImage();
}
} // namespace

OCROperWidget::OCROperWidget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("OCROperWidget"));
    resize(795, 505);
    setWindowTitle(QCoreApplication::translate("OCROperWidget", "Form"));
    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("buttonLayout"));
    m_mouse = makeButton(this, "toolButtonMouse");
    m_rect = makeButton(this, "toolButtonRect");
    m_polygon = makeButton(this, "toolButtonPolygon");
    m_oriSize = makeButton(this, "toolButtonOriSize");
    buttons->addWidget(m_mouse);
    buttons->addWidget(m_rect);
    buttons->addWidget(m_polygon);
    // The expanding spacer pushes the 1:1 button to the far right of the row.
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_oriSize);
    vertical->addLayout(buttons);
    m_imageLayout = new QVBoxLayout;
    m_imageLayout->setObjectName(QStringLiteral("imageLayout"));
    // Stretch 1 gives the image area all the height the button row does not take.
    vertical->addLayout(m_imageLayout, 1);

    m_canvas = new ZDImageViewWidget(this);
    // The canvas gets the task type before any image is shown on it.
    m_canvas->setTaskType(TrainingContext::instance()->trainType());
    m_imageLayout->addWidget(m_canvas);
    m_canvas->clearImage();

    const QString hover = ButtonFolder + QStringLiteral("icon_toolbutton_1_1_hover.png");
    m_oriSize->setStyleSheet(QStringLiteral("QToolButton{background-image: url(%1);background-color: transparent;"
                                            "border: none; border-radius: 5px;background-repeat: no-repeat;"
                                            "background-position: center;}"
                                            "QToolButton:hover {background-color: rgb(230, 230, 230) !important;"
                                            "background-image: url(%2);}"
                                            "QToolButton:pressed {background-color: #0C3484 !important;"
                                            "background-image: url(%2);}")
                                 .arg(ButtonFolder + QStringLiteral("icon_toolbutton_1_1.png"), hover));
    m_oriSize->setAttribute(Qt::WA_StyledBackground);
    m_oriSize->setAutoFillBackground(false);

    // Starts with neither mouse nor rectangle selected; the polygon button is never styled here
    // and stays hidden, though its click is still connected below.
    applyToolStyles(nullptr);
    m_polygon->hide();

    connect(m_mouse, &QToolButton::clicked, this, &OCROperWidget::onToolButtonMouseClicked);
    connect(m_rect, &QToolButton::clicked, this, &OCROperWidget::onToolButtonRectClicked);
    connect(m_polygon, &QToolButton::clicked, this, &OCROperWidget::onToolButtonPolygonClicked);
    connect(m_oriSize, &QToolButton::clicked, this, &OCROperWidget::onToolButtonOriSizeCliecked);
    // Canvas navigation and template requests are re-emitted unchanged for whatever holds this
    // page.
    connect(m_canvas, &ZDImageViewWidget::prevImage, this, &OCROperWidget::prevImage);
    connect(m_canvas, &ZDImageViewWidget::nextImage, this, &OCROperWidget::nextImage);
    connect(m_canvas, &ZDImageViewWidget::showOCRTemplet, this, &OCROperWidget::showOCRTemplet);
    connect(this, &OCROperWidget::setROIGraphicsText, m_canvas, &ZDImageViewWidget::setROIGraphicsText);
}

QToolButton *OCROperWidget::toolButton(const QString &name) const { return findChild<QToolButton *>(name); }

// Restyles mouse and rectangle together, so only the one passed in looks selected; nullptr or
// m_polygon leaves both unselected.
void OCROperWidget::applyToolStyles(QToolButton *selected)
{
    m_mouse->setStyleSheet(toolStyle(QStringLiteral("icon_toolbutton_mouse"), selected == m_mouse));
    m_rect->setStyleSheet(toolStyle(QStringLiteral("icon_toolbutton_rect"), selected == m_rect));
    for (QToolButton *b : {m_mouse, m_rect}) {
        b->setAttribute(Qt::WA_StyledBackground);
        b->setAutoFillBackground(false);
    }
}

// With no sample shown the click does nothing, not even the restyle. Otherwise the canvas gets a
// fresh parameter map on each click, and only roiShape differs between the tools.
void OCROperWidget::chooseTool(QToolButton *button, const QString &shape)
{
    if (m_currentImage.isEmpty())
        return;
    applyToolStyles(button);
    QVariantMap params;
    params.insert(QStringLiteral("changedId"), QStringLiteral("vxROI"));
    params.insert(QStringLiteral("inheritVisible"), false);
    params.insert(QStringLiteral("maxCount"), 0);
    params.insert(QStringLiteral("roiMutex"), true);
    params.insert(QStringLiteral("roiType"), QStringLiteral("ROI"));
    params.insert(QStringLiteral("roiShape"), shape);
    params.insert(QStringLiteral("roiText"), QString());
    m_canvas->setROIParams(params);
}

void OCROperWidget::onToolButtonMouseClicked() { chooseTool(m_mouse, QStringLiteral("#")); }
void OCROperWidget::onToolButtonRectClicked() { chooseTool(m_rect, QStringLiteral("rect")); }
void OCROperWidget::onToolButtonPolygonClicked() { chooseTool(m_polygon, QStringLiteral("polygon")); }

// Reloads the current sample from the store and calls zoom(0), the same steps showImage takes for
// a new sample, but without saving or loading regions.
void OCROperWidget::onToolButtonOriSizeCliecked()
{
    m_canvas->setImage(sampleImage(m_currentImage));
    m_canvas->zoom(0);
}

void OCROperWidget::showImage(QString imageUuid)
{
    // Choosing the sample already shown is a no-op, so its regions are neither saved nor reloaded.
    if (imageUuid == m_currentImage)
        return;
    if (!imageUuid.isEmpty()) {
        m_currentImage = imageUuid;
        const QImage image = sampleImage(imageUuid);
        // saveROIs runs before setFileName, while the canvas still carries the previous sample's
        // name; loadROIs runs only after the new hashid is set on the canvas.
        m_canvas->saveROIs();
        m_canvas->setImage(image);
        m_canvas->setFileName(imageUuid);
        m_canvas->zoom(0);
        m_canvas->loadROIs();
        return;
    }
    // An empty id clears the canvas without saving its regions first.
    m_currentImage.clear();
    m_canvas->clearImage();
    m_canvas->setImage(QImage());
}
