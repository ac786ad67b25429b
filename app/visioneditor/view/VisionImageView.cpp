/*
 * Builds the vision image panel: VisionImageView lays out an optional VisionImageWall on the left
 * and a container that holds VisionImageViewPrivate, which stacks the image widget above a
 * read-out bar and floats a tool strip over them. Pictures arrive through appendImage, showImage
 * or showExtInfo, all forwarded to the private part. appendImage also feeds the wall, and a click
 * on a wall slot returns its bytes through imageClicked to showImage. setupView must run before
 * setDevice, because the tool buttons need the strip that setupBars creates. Full-screen requests
 * travel from the private part to the view, which lends the private part to a FullScreenWidget and
 * later re-adds it to its own container.
 */
#include "visioneditor/view/VisionImageView.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "visioneditor/view/VisionImageWall.h"
#include "visioneditor/view/VisionSettings.h"
#include "visionview/VisionImageWidget.h"
#include "visionview/VisionMarkKit.h"
#include "widgets/ButtonsEx.h"
#include "widgets/FullScreenWidget.h"
#include "widgets/GuiHelpers.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <mutex>

// The tool strip's pictures (":/res/play/") live in the scanner view's resource library.
static void initPlayPictures()
{
    // The once flag registers the resource library a single time, however many panels are built.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(scannerview_output); });
}

// ---------------------------------------------------------------------------------------------
// VisionImageViewPrivate

VisionImageViewPrivate::VisionImageViewPrivate(QWidget *parent)
    : QWidget(parent)
{
    // The resources are registered before any strip button loads its picture.
    initPlayPictures();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The image widget is the column's first entry, so the read-out bar that setupBars appends
    // sits below it.
    m_imageWidget = new VisionImageWidget(this);
    m_imageWidget->setStyleSheet(QStringLiteral("border:none;"));
    column->addWidget(m_imageWidget);
}

VisionImageViewPrivate::~VisionImageViewPrivate()
{
    qDebug() << "VisionImageViewPrivate::~VisionImageViewPrivate";
    // Deleting a child removes it from this widget's children, so the base destructor does not
    // delete it a second time.
    delete m_toolBar;
    m_toolBar = nullptr;
}

QAbstractButton *VisionImageViewPrivate::expandButton() const
{
    return m_expandButton;
}

QAbstractButton *VisionImageViewPrivate::contractButton() const
{
    return m_contractButton;
}

void VisionImageViewPrivate::setupBars(bool withToolBar, VisionImageWall *wall)
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("readoutBar"));
    bar->setFixedHeight(40);
    bar->setStyleSheet(QStringLiteral(".QWidget{background-color:#000000;}"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(5, 0, 5, 0);
    row->setSpacing(5);
    m_messageLabel = new QLabel(bar);
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_readoutLabel = new QLabel(bar);
    m_readoutLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel *label : {m_messageLabel, m_readoutLabel}) {
        label->setStyleSheet(QStringLiteral("font-size:14px; color:#ffffff;"));
        row->addWidget(label);
    }
    // The cast relies on layout() being the column set up in the constructor.
    static_cast<QVBoxLayout *>(layout())->addWidget(bar);

    // The colour format is read once here, and both resetView and showPixelInfo use this copy.
    m_colorFormat = VisionSettings::instance()->colorFormat();
    // Each hover over the image passes an image point and its colour to the read-out label.
    connect(m_imageWidget, &VisionImageWidget::hoverMoveEvent, this, &VisionImageViewPrivate::showPixelInfo);
    connect(m_imageWidget, &VisionImageWidget::msgNotified, this, [this](int type, const QVariant &message) {
        // Only message types 1 and 2 reach the message label; any other type is dropped.
        if (type == 1 || type == 2)
            m_messageLabel->setText(message.toString());
    });

    // Rebinding removes every connection from the old wall to this widget, so the old wall's
    // clicks no longer change the image.
    if (wall != m_wall) {
        if (m_wall)
            disconnect(m_wall, nullptr, this, nullptr);
        m_wall = wall;
        if (m_wall)
            connect(m_wall, &VisionImageWall::imageClicked, this, &VisionImageViewPrivate::showImage);
    }

    // The strip is built only once; later calls with withToolBar set keep the existing strip and
    // buttons.
    if (withToolBar && !m_toolBar) {
        m_toolBar = new QWidget(this);
        m_toolBar->setObjectName(QStringLiteral("toolBar"));
        m_toolBar->setFixedHeight(50);
        m_toolBar->setStyleSheet(QStringLiteral(
            ".QWidget{background-color:rgba(57,58,60,200); border-radius:3px;}QAbstractButton{background:none; "
            "border:none;}QAbstractButton:hover{background:rgba(240, 240, 240, 30);}"));
        auto *strip = new QHBoxLayout(m_toolBar);
        strip->setContentsMargins(5, 0, 5, 0);
        strip->setSpacing(6);
        strip->setAlignment(Qt::AlignLeft);
        m_expandButton = createPlayToolButton(m_toolBar, QStringLiteral("expand0.png"), QStringLiteral("expand1.png"),
                                              QStringLiteral("expand1.png"), translateText(QStringLiteral("#IDS_Expand")));
        m_expandButton->setObjectName(QStringLiteral("expandButton"));
        m_contractButton =
            createPlayToolButton(m_toolBar, QStringLiteral("contract0.png"), QStringLiteral("contract1.png"),
                                 QStringLiteral("contract1.png"), translateText(QStringLiteral("#IDS_Contract")));
        m_contractButton->setObjectName(QStringLiteral("contractButton"));
        m_buttonBox = new QWidget(m_toolBar);
        m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
        m_buttonBox->setStyleSheet(QStringLiteral(
            ".QWidget{background-color:transparent;border:1px solid #ffffff; border-width:0px 0px 0px 1px; "
            "border-radius:0px;}QAbstractButton:checked{background:rgba(240, 240, 240, 30);}"));
        auto *box = new QHBoxLayout(m_buttonBox);
        box->setContentsMargins(8, 0, 0, 0);
        box->setSpacing(6);
        strip->addWidget(m_contractButton);
        strip->addWidget(m_expandButton);
        strip->addWidget(m_buttonBox);
        // m_expanded starts true, so at first only the contract button shows.
        m_expandButton->hide();
        connect(m_expandButton, &QAbstractButton::clicked, this, [this] {
            m_expanded = true;
            m_contractButton->show();
            m_expandButton->hide();
            m_buttonBox->show();
            updateToolBarGeometry();
        });
        connect(m_contractButton, &QAbstractButton::clicked, this, [this] {
            m_expanded = false;
            m_contractButton->hide();
            m_expandButton->show();
            m_buttonBox->hide();
            updateToolBarGeometry();
        });
        // No command is set yet, so this call leaves the strip hidden. With an empty button box
        // its width is 58.
        updateToolBarGeometry();
    }
    resetView();
}

void VisionImageViewPrivate::setCommand(QPointer<ZDDeviceCommand> command)
{
    if (command == m_command)
        return;
    // The old command's connections to this widget are cut; no connection to the new command is
    // made here.
    if (m_command)
        disconnect(m_command, nullptr, this, nullptr);
    m_command = command;
}

void VisionImageViewPrivate::rebuildToolButtons()
{
    // Without a command or a built strip there is nowhere to put buttons, so nothing happens.
    if (!m_command || !m_buttonBox)
        return;
    // Clearing first keeps buttons from piling up when this runs again after a device change or a
    // full-screen toggle.
    clearLayout(m_buttonBox->layout());
    ToolButtonEx *fit = createPlayToolButton(m_buttonBox, QStringLiteral("showfit0.png"), QStringLiteral("showfit1.png"),
                                             QStringLiteral("showfit1.png"),
                                             translateText(QStringLiteral("#IDS_ShowImage_Original")));
    fit->setObjectName(QStringLiteral("btnShowOriginal"));
    fit->setCheckable(true);
    // The checked state picks the zoom argument: 4 when checked, 0 when unchecked.
    connect(fit, &QAbstractButton::clicked, this, [this](bool checked) {
        if (m_imageWidget)
            m_imageWidget->zoom(checked ? 4 : 0);
    });
    ToolButtonEx *save = createPlayToolButton(m_buttonBox, QStringLiteral("save0.png"), QStringLiteral("save1.png"),
                                              QStringLiteral("save1.png"), translateText(QStringLiteral("#IDS_SaveImage")));
    save->setObjectName(QStringLiteral("btnSaveImage"));
    connect(save, &QAbstractButton::clicked, this, [this] {
        if (m_wall)
            m_wall->saveCheckedImage();
    });
    ToolButtonEx *get = createPlayToolButton(m_buttonBox, QStringLiteral("getimg0.png"), QStringLiteral("getimg1.png"),
                                             QStringLiteral("getimg1.png"), translateText(QStringLiteral("#IDS_GetImage")));
    get->setObjectName(QStringLiteral("btnGetImage"));
    // This re-emits updateImage, which VisionImageView forwards as its own signal.
    connect(get, &QAbstractButton::clicked, this, &VisionImageViewPrivate::updateImage);
    for (QWidget *button : {static_cast<QWidget *>(fit), static_cast<QWidget *>(save), static_cast<QWidget *>(get)})
        m_buttonBox->layout()->addWidget(button);
    // The box shows only while the strip is expanded; after this rebuild its layout holds 3
    // buttons.
    m_buttonBox->setVisible(m_expanded && m_buttonBox->layout()->count() > 0);
    updateToolBarGeometry();
}

void VisionImageViewPrivate::updateToolBarGeometry()
{
    if (!m_toolBar || !m_buttonBox)
        return;
    // The strip shows only while a command is set, so a command that has been destroyed hides it
    // on the next update.
    m_toolBar->setVisible(!m_command.isNull());
    // Expanded with 3 buttons the width is 58 + 46*3 = 196; collapsed it is 50.
    const int width = m_expanded ? 58 + 46 * m_buttonBox->layout()->count() : 50;
    m_toolBar->setFixedWidth(width);
    // The strip floats over the image, placed in this part's own rectangle.
    const QRect g = geometry();
    // A narrow strip sits near the right edge: at width 50, x = g.right() - 60. A wider strip is
    // centred: at width 196 in an 800-wide rectangle, x = g.left() + 302.
    const int x = width <= 100 ? g.right() - width - 10 : g.left() + (g.width() - width) / 2;
    m_toolBar->move(x, 10);
    // Raising keeps the strip painted over the image widget and the bar.
    m_toolBar->raise();
}

void VisionImageViewPrivate::resetView()
{
    if (m_imageWidget)
        m_imageWidget->clearImage();
    if (m_wall)
        m_wall->clearImages();
    // The placeholder uses the same H/S/V or R/G/B layout that showPixelInfo fills in later.
    if (m_readoutLabel)
        m_readoutLabel->setText(QStringLiteral("%1  %2").arg(
            QStringLiteral("X:-  Y:-"),
            m_colorFormat == QLatin1String("HSV") ? QStringLiteral("H:-  S:-  V:-") : QStringLiteral("R:-  G:-  B:-")));
}

void VisionImageViewPrivate::showPixelInfo(const QPointF &pt, const QColor &color)
{
    if (!m_readoutLabel)
        return;
    // toPoint rounds each coordinate: (12.6, 3.2) becomes X:13 Y:3.
    const QPoint p = pt.toPoint();
    const QString position = QStringLiteral("X:%1  Y:%2").arg(p.x()).arg(p.y());
    QString colour;
    if (m_colorFormat == QLatin1String("HSV"))
        colour = QStringLiteral("H:%1  S:%2  V:%3").arg(color.hue()).arg(color.saturation()).arg(color.value());
    else
        colour = QStringLiteral("R:%1  G:%2  B:%3").arg(color.red()).arg(color.green()).arg(color.blue());
    m_readoutLabel->setText(QStringLiteral("%1  %2").arg(position, colour));
}

void VisionImageViewPrivate::showImage(QByteArray byteDataImage, QByteArray byteDataExt)
{
    if (!m_imageWidget)
        return;
    VisionResultMap results;
    // The extra bytes are parsed into a result map, so the marks are drawn together with the new
    // image.
    ZDVisionResultParser(byteDataExt, &results);
    m_imageWidget->setImageData(byteDataImage, results);
}

void VisionImageViewPrivate::showExtInfo(QByteArray byteDataExt, int st)
{
    // st is ignored: only the result marks are replaced, and the shown image stays.
    Q_UNUSED(st)
    if (!m_imageWidget)
        return;
    VisionResultMap results;
    ZDVisionResultParser(byteDataExt, &results);
    m_imageWidget->showResults(results);
}

void VisionImageViewPrivate::appendImage(QString img_type, QByteArray img_data, QByteArray ext_data, int st)
{
    // The image is shown first, so currentImage() already holds the decoded picture the wall
    // reuses for its thumbnail.
    showImage(img_data, ext_data);
    // Empty image bytes are still shown but never reach the wall. Raw bytes go with the record
    // only for type "0".
    if (m_wall && !img_data.isEmpty())
        m_wall->addImage(img_type, img_data, ext_data, st,
                         img_type == QLatin1String("0") ? img_data : QByteArray(),
                         m_imageWidget ? m_imageWidget->currentImage() : QPixmap());
}

void VisionImageViewPrivate::fullScreenStateChanged(bool state)
{
    m_fullScreen = state;
    // This re-emit reaches VisionImageView::OnFullScreenRequested, which creates the window or
    // takes this part back.
    emit fullScreenRequested(state);
    // The buttons are rebuilt after every change of full-screen state.
    rebuildToolButtons();
}

bool VisionImageViewPrivate::event(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        updateToolBarGeometry();
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------
// VisionImageView

VisionImageView::VisionImageView(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral(".VisionImageView{background-color:#000000;}"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("imageContainer"));
    m_containerLayout = new QVBoxLayout(container);
    m_containerLayout->setContentsMargins(0, 0, 0, 0);
    m_containerLayout->setSpacing(0);
    row->addWidget(container);
    // The private part is a child of the container and its layout's only entry, so the wall
    // inserted at index 0 lands left of it.
    d = new VisionImageViewPrivate(container);
    m_containerLayout->addWidget(d);
    connect(d, &VisionImageViewPrivate::updateImage, this, &VisionImageView::updateImage);
    // Full-screen requests from the private part are handled here, where the container layout is
    // known.
    connect(d, &VisionImageViewPrivate::fullScreenRequested, this, &VisionImageView::OnFullScreenRequested);
}

VisionImageView::~VisionImageView()
{
    qDebug() << "VisionImageView::~VisionImageView";
    if (m_fullScreen) {
        // The window may still hold the inner part: take it back before the window goes.
        m_containerLayout->addWidget(d);
        delete m_fullScreen;
        m_fullScreen = nullptr;
    }
}

void VisionImageView::setupView(bool withWall, bool withToolBar)
{
    // The wall is created once; a later call with withWall false keeps a wall already made.
    if (withWall && !m_wall) {
        m_wall = new VisionImageWall(this);
        m_wall->setObjectName(QStringLiteral("imageWall"));
        m_wall->setStyleSheet(m_wall->styleSheet() + QStringLiteral("background-color:rgb(0, 0, 0);"));
        // Index 0 puts the wall left of the image container.
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, m_wall);
    }
    // m_wall is null when no wall exists, so the private part then binds to no wall.
    d->setupBars(withToolBar, m_wall);
    d->resetView();
}

void VisionImageView::clearView()
{
    d->resetView();
}

VisionImageWidget *VisionImageView::imageWidget() const
{
    return d->imageWidget();
}

void VisionImageView::setImageWallVisible(bool visible)
{
    if (m_wall)
        m_wall->setVisible(visible);
}

void VisionImageView::resizeEvent(QResizeEvent *event)
{
    if (m_wall)
        m_wall->setFixedWidth(event->size().height() / 4);
    QWidget::resizeEvent(event);
}

void VisionImageView::setDevice(QPointer<ZDDeviceConnector> device)
{
    // A null device is ignored, and the previous command and buttons stay.
    if (!device)
        return;
    d->setCommand(device->deviceCommand());
    d->rebuildToolButtons();
}

void VisionImageView::appendImage(QString img_type, QByteArray img_data, QByteArray ext_data, int st)
{
    d->appendImage(img_type, img_data, ext_data, st);
}

void VisionImageView::showImage(QByteArray byteDataImage, QByteArray byteDataExt)
{
    d->showImage(byteDataImage, byteDataExt);
}

void VisionImageView::showExtInfo(QByteArray byteDataExt, int st)
{
    d->showExtInfo(byteDataExt, st);
}

void VisionImageView::OnFullScreenRequested(bool state)
{
    if (state) {
        // A second request while a window exists is ignored.
        if (m_fullScreen)
            return;
        m_fullScreen = new FullScreenWidget(d, nullptr);
        // The window's state changes go back to the private part, which re-emits them here; the
        // null checks on m_fullScreen stop the loop.
        connect(m_fullScreen, &FullScreenWidget::stateChanged, d, &VisionImageViewPrivate::fullScreenStateChanged);
        return;
    }
    if (!m_fullScreen)
        return;
    // addWidget moves the private part back into the container.
    m_containerLayout->addWidget(d);
    // A widget moved to a new parent stays hidden until it is shown, so it is shown here.
    d->show();
    FullScreenWidget *window = m_fullScreen;
    m_fullScreen = nullptr;
    // Deleted later: this may run inside the window's own signal.
    window->deleteLater();
}
