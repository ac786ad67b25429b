/*
 * Shows device pictures in a BCodeImageWidget with three floating panels over it (an overlay tool
 * bar, a tips bar and a vertical exposure slider) and, optionally, a BCodeImageWall of received
 * pictures. Pictures arrive as streamed frames (signal_ImageData), from the Get Image and
 * triggered-fetch background tasks, or from local files. Every device picture passes through
 * appendImage, which uses the extension text to find format and size, shows the picture and adds
 * it to the wall; areas are then redrawn and auto-save runs. Decode areas are scaled between
 * device and shown pixels by rates that updatePenRates recomputes and stores as application
 * properties before each conversion. Local decoding runs one file at a time on its own thread,
 * with a generation counter to drop stale results, and BCodeImageView is the outer widget that
 * hosts the private part and lends it to a full-screen window.
 */
#include "scannerview/BCodeImageView.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ChangedCmdInfo.h"
#include "device/CommandTaskTypes.h"
#include "device/ImageExtRecord.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDSplit.h"
#include "scannerview/BCodeImageWall.h"
#include "scannerview/BCodeImageWidget.h"
#include "scannerview/GetImageSettingDlg.h"
#include "scannerview/ImageHelpers.h"
#include "widgets/ButtonsEx.h"
#include "widgets/FullScreenWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/SpinSlider.h"

#include "ZDDeviceKit.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Style of the overlay and the tips bar: a translucent dark rounded panel whose buttons stay flat
// until hovered.
const char *const OverlayStyle =
    ".QWidget{background-color:rgba(57,58,60,200); border-radius:3px;}QAbstractButton{background:none; "
    "border:none;}QAbstractButton:hover{background:rgba(240, 240, 240, 30);}";

// The parts of a picture's extension text: the command, its parameter text and the extra data;
// all empty when the text holds no '#'.
struct ViewExtParts
{
    // Up to the first six characters before the '#'.
    QString command;
    // Characters from index 6 up to the '#'; empty when the '#' comes at index 6 or earlier.
    QString params;
    // Everything after the first '#'.
    QByteArray extra;
};

// Splits at the first '#': "ABCDEFxyz#tail" gives command "ABCDEF", params "xyz" and extra "tail",
// while "AB#c" gives command "AB", no params and extra "c".
ViewExtParts splitViewExt(const QByteArray &ext)
{
    ViewExtParts parts;
    const int hash = ext.indexOf('#');
    if (hash < 0)
        return parts;
    parts.command = QString::fromLatin1(ext.left(qMin(6, hash)));
    if (hash > 6)
        parts.params = QString::fromLatin1(ext.mid(6, hash - 6));
    parts.extra = ext.mid(hash + 1);
    return parts;
}

// A read-only grey picture over the frame's bytes that keeps them alive (a shared reference, no
// copy): a pixmap made from it needs no copy of its own, which cost each live frame a fresh
// megabyte. Bytes the array does not own itself (raw data) are copied first.
QImage greyImageOver(const QByteArray &bytes, int width, int height)
{
    // The heap copy shares the frame's bytes and lives as long as the image; the cleanup function
    // passed below deletes it when the last image sharing the buffer is gone.
    auto *kept = new QByteArray(bytes);
    // detach gives the copy bytes of its own when it does not own them, so the image never points
    // at memory it cannot keep alive.
    if (kept->capacity() < kept->size())
        kept->detach();
    // One byte per pixel and a stride equal to the width. Since the image is built over const
    // data, Qt copies it on any write instead of changing the frame's bytes.
    return QImage(reinterpret_cast<const uchar *>(kept->constData()), width, height, width, QImage::Format_Grayscale8,
                  [](void *info) { delete static_cast<QByteArray *>(info); }, kept);
}

// "W" and "H" of a size text such as "1280W800H"; 0 for a missing or unreadable part.
QSize viewSizeOf(const QString &text)
{
    // Values missing from the text leave w and h at their starting 0, and negative ones are raised
    // to 0: "1280W800H" gives 1280 × 800.
    ZDSplit split(text);
    int w = 0, h = 0;
    split.intValue(QStringLiteral("W"), w);
    split.intValue(QStringLiteral("H"), h);
    return QSize(qMax(0, w), qMax(0, h));
}

// No decode input beyond this many pixels: the exchange sends them in small timed chunks, and a
// size from a file header or a device must not decide an allocation by itself.
const qint64 MaxDecodePixels = qint64(1) << 26;

bool decodeSizeFits(int width, int height)
{
    // The product is taken in 64 bits, so 50000 × 50000 = 2500000000 is refused against the limit
    // of 67108864 pixels instead of wrapping; a zero or negative side is refused too.
    return width > 0 && height > 0 && qint64(width) * height <= MaxDecodePixels;
}

// Grey bytes of a picture, rows top first without padding: (28 b + 151 g + 77 r) >> 8 of each
// pixel, whatever the width or the pixel format of the file.
QByteArray greyFromScanLines(const QImage &source)
{
    // The size is checked before the conversion, so an oversized picture never gets a converted
    // copy.
    if (!decodeSizeFits(source.width(), source.height()))
        return QByteArray();
    // Converting to ARGB32 gives one QRgb per pixel whatever the source format, so a single loop
    // serves every file.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return QByteArray();
    const int width = image.width();
    // At most 2^26 bytes, which fits an int.
    QByteArray out(int(qint64(width) * image.height()), Qt::Uninitialized);
    uchar *to = reinterpret_cast<uchar *>(out.data());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            *to++ = uchar((28 * qBlue(line[x]) + 151 * qGreen(line[x]) + 77 * qRed(line[x])) >> 8);
    }
    return out;
}

// The palette indices of an 8-bit picture, rows top first without padding; empty for other
// pixel formats.
QByteArray indicesFromScanLines(const QImage &image)
{
    // Only 8-bit formats carry one index byte per pixel; other formats, or too large a picture,
    // give empty bytes.
    if ((image.format() != QImage::Format_Indexed8 && image.format() != QImage::Format_Grayscale8)
        || !decodeSizeFits(image.width(), image.height()))
        return QByteArray();
    const int width = image.width();
    QByteArray out(int(qint64(width) * image.height()), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y)
        memcpy(out.data() + qint64(y) * width, image.constScanLine(y), size_t(width));
    return out;
}

// The Y plane of the planar 4:2:0 conversion, for an even width and height; empty otherwise.
QByteArray yPlaneFromScanLines(const QImage &source)
{
    const int width = source.width(), height = source.height();
    // Even sides are needed because the U and V planes hold one sample per 2 × 2 block.
    if (width % 2 != 0 || height % 2 != 0 || !decodeSizeFits(width, height))
        return QByteArray();
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        return QByteArray();
    const qint64 count = qint64(width) * height;
    QByteArray bgr(int(count * 3), Qt::Uninitialized);
    uchar *to = reinterpret_cast<uchar *>(bgr.data());
    // RGB888 keeps each pixel's bytes as red, green, blue; the loop writes them reversed into the
    // buffer rgbToI420 reads.
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < width; ++x, line += 3) {
            *to++ = line[2];
            *to++ = line[1];
            *to++ = line[0];
        }
    }
    QByteArray yPlane(int(count), Qt::Uninitialized);
    // A 640 × 480 picture needs a 307200-byte Y plane and 76800 bytes each for U and V. Only the Y
    // plane is returned, and a nonzero return from the conversion gives empty bytes.
    QByteArray u(int(count / 4), Qt::Uninitialized), v(int(count / 4), Qt::Uninitialized);
    if (rgbToI420(width, height, reinterpret_cast<const uchar *>(bgr.constData()), reinterpret_cast<uchar *>(yPlane.data()),
                  reinterpret_cast<uchar *>(u.data()), reinterpret_cast<uchar *>(v.data()), 1)
        != 0)
        return QByteArray();
    return yPlane;
}

QByteArray encodePicture(const QImage &image, const char *format)
{
    // Encodes into memory; a null picture, a buffer that does not open or a failed save each give
    // empty bytes.
    QByteArray out;
    QBuffer buffer(&out);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format))
        return QByteArray();
    return out;
}

int viewTruncate(double value)
{
    // A rate of 0 makes a division infinite, and NaN can come from 0/0: both give 0. Other values
    // are cut toward zero and held to the int range, so -3.7 gives -3 and 1e12 gives 2147483647.
    if (!std::isfinite(value))
        return 0;
    return int(qBound(double(std::numeric_limits<int>::min()), std::trunc(value),
                      double(std::numeric_limits<int>::max())));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// BCodeImageViewPrivate

BCodeImageViewPrivate::BCodeImageViewPrivate(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_imageWidget = new BCodeImageWidget(this);
    layout->addWidget(m_imageWidget);
    // The image widget hands over a list of picture files, and decodeStart turns it into the local
    // decoding queue.
    connect(m_imageWidget, &BCodeImageWidget::decodeImage, this, &BCodeImageViewPrivate::decodeStart);
}

BCodeImageViewPrivate::~BCodeImageViewPrivate()
{
    qDebug() << "BCodeImageViewPrivate::~BCodeImageViewPrivate";
    delete m_exposureBar;
    delete m_overlay;
}

// Can be called again. The overlay is built only once and only when a tool bar is wanted, the tips
// bar once in any case, and each call rewires the wall and clears the picture, its marks and the
// wall.
void BCodeImageViewPrivate::setupPanels(bool withToolBar, BCodeImageWall *wall)
{
    if (withToolBar && !m_overlay) {
        m_overlay = new QWidget(this);
        m_overlay->setFixedHeight(50);
        m_overlay->setStyleSheet(QLatin1String(OverlayStyle));
        auto *frame = new QHBoxLayout(m_overlay);
        frame->setContentsMargins(5, 0, 5, 0);
        frame->setSpacing(6);
        frame->setAlignment(Qt::AlignLeft);
        m_btnContract = createPlayToolButton(m_overlay, QStringLiteral("contract0.png"), QStringLiteral("contract1.png"),
                                             QStringLiteral("contract1.png"), translateText(QStringLiteral("#IDS_Contract")));
        m_btnContract->setObjectName(QStringLiteral("contract"));
        m_btnExpand = createPlayToolButton(m_overlay, QStringLiteral("expand0.png"), QStringLiteral("expand1.png"),
                                           QStringLiteral("expand1.png"), translateText(QStringLiteral("#IDS_Expand")));
        m_btnExpand->setObjectName(QStringLiteral("expand"));
        frame->addWidget(m_btnContract);
        frame->addWidget(m_btnExpand);
        // Only one of the two buttons shows at a time; setToolBarExpanded swaps them.
        m_btnExpand->hide();
        // Made without a parent; adding it to the frame's layout makes it a child of the overlay.
        m_toolBar = new QWidget;
        m_toolBar->setStyleSheet(QStringLiteral(
            ".QWidget{background-color:transparent;border:1px solid #ffffff; border-width:0px 0px 0px 1px; "
            "border-radius:0px;}QAbstractButton:checked{background:rgba(240, 240, 240, 30);}"));
        auto *bar = new QHBoxLayout(m_toolBar);
        bar->setContentsMargins(8, 0, 0, 0);
        bar->setSpacing(6);
        // The tool bar's buttons are added later by updateToolBar, which setCommand calls.
        frame->addWidget(m_toolBar);
        connect(static_cast<QAbstractButton *>(m_btnExpand), &QAbstractButton::clicked, this,
                [this] { setToolBarExpanded(true); });
        connect(static_cast<QAbstractButton *>(m_btnContract), &QAbstractButton::clicked, this,
                [this] { setToolBarExpanded(false); });
        positionOverlay();
        m_overlay->show();
    }
    if (!m_tipsBar) {
        m_tipsBar = new QWidget(this);
        m_tipsBar->setFixedHeight(30);
        m_tipsBar->setStyleSheet(QLatin1String(OverlayStyle));
        auto *tips = new QHBoxLayout(m_tipsBar);
        tips->setContentsMargins(5, 0, 5, 0);
        tips->setSpacing(3);
        tips->setAlignment(Qt::AlignLeft);
        auto *label = new QLabel(translateText(QStringLiteral("#IDS_ZORIVI_MOVING_TIPS")), m_tipsBar);
        label->setStyleSheet(QStringLiteral(
            "QLabel{color:white;background-color:transparent;border-width: 0px 0px 0px 0px;border-radius:0px;}"));
        auto *close = new ToolButtonEx(m_tipsBar);
        close->setObjectName(QStringLiteral("tipsClose"));
        close->setFixedSize(24, 24);
        close->setIconSize(QSize(16, 16));
        close->setCursor(Qt::PointingHandCursor);
        close->setToolTip(translateText(QStringLiteral("#IDS_CLOSECOM")));
        const QString dir = QStringLiteral(":/res/play/");
        close->normalIcon = ZDConfig::instance()->imagePath(QStringLiteral("close0.png"), dir);
        close->hoverIcon = ZDConfig::instance()->imagePath(QStringLiteral("close1.png"), dir);
        close->checkedIcon = ZDConfig::instance()->imagePath(QStringLiteral("close1.png"), dir);
        close->disabledIcon = ZDConfig::instance()->imagePath(QStringLiteral("close0.png"), dir);
        close->refreshIcon();
        tips->addWidget(label);
        tips->addWidget(close);
        // Closing turns the tips off; updateTipsBar shows them only while m_bTipsEnabled is set.
        connect(close, &QAbstractButton::clicked, this, [this] {
            m_bTipsEnabled = false;
            m_tipsBar->hide();
        });
        m_tipsBar->adjustSize();
        m_tipsBar->hide();
    }
    updateTipsBar();
    // On a new wall, every connection from the old one to this object is dropped first, so its
    // clicks no longer change the picture.
    if (wall != m_wall) {
        if (m_wall)
            disconnect(m_wall, nullptr, this, nullptr);
        m_wall = wall;
        if (m_wall)
            connect(m_wall, &BCodeImageWall::imageClicked, this, &BCodeImageViewPrivate::showImageFromWall);
    }
    m_imageWidget->clearImage();
    m_imageWidget->clearMarks();
    if (m_wall)
        m_wall->clear();
}

// The tool bar shows only when expanded and holding at least one button; the overlay is then
// resized and placed again.
void BCodeImageViewPrivate::setToolBarExpanded(bool expanded)
{
    m_bToolBarExpanded = expanded;
    m_btnContract->setVisible(expanded);
    m_btnExpand->setVisible(!expanded);
    m_toolBar->setVisible(expanded && m_toolBar->layout()->count() > 0);
    positionOverlay();
}

// Collapsed, the overlay is 50 wide; expanded, it is 46 per button plus 58, so 6 buttons give 334.
// Up to 100 pixels it sits 10 pixels from the top right corner, and wider it is centred: in an
// 800-wide view the collapsed overlay goes to x 740 and the 334-wide one to x 233.
void BCodeImageViewPrivate::positionOverlay()
{
    if (!m_overlay || !m_toolBar)
        return;
    int width = 50;
    if (m_bToolBarExpanded)
        width = 46 * m_toolBar->layout()->count() + 58;
    m_overlay->setFixedWidth(width);
    const QRect r = rect();
    const int x = width <= 100 ? r.right() + 1 - width - 10 : r.left() + (r.width() - width) / 2;
    m_overlay->move(x, 10);
    m_overlay->raise();
}

// A null command is refused. A new command has its three signals connected after the old one is
// disconnected, while the same command keeps its connections. Either way the current size returns
// to the device's full size, and the tool bar and exposure bar are brought up to date.
bool BCodeImageViewPrivate::setCommand(QPointer<ZDDeviceCommand> command)
{
    if (!command)
        return false;
    if (command != m_command) {
        if (m_command)
            disconnect(m_command, nullptr, this, nullptr);
        m_command = command;
        connect(m_command, &ZDDeviceCommand::cmdChanged, this, &BCodeImageViewPrivate::OnCmdChanged);
        connect(m_command, &ZDDeviceCommand::cmdValueChanged, this, &BCodeImageViewPrivate::OnCmdValueChanged);
        connect(m_command, &ZDDeviceCommand::signal_ImageData, this, &BCodeImageViewPrivate::OnImageReceived);
    }
    const QSize full = deviceImageSize();
    m_currImageWidth = full.width();
    m_currImageHeight = full.height();
    updateToolBar();
    createExposureBar();
    return true;
}

QSize BCodeImageViewPrivate::deviceImageSize() const
{
    // No command gives QSize's invalid -1 × -1, which the rate and clamp checks treat as unknown.
    if (!m_command)
        return QSize();
    return viewSizeOf(m_command->defaultValueString(QStringLiteral("IMGGWH")));
}

int BCodeImageViewPrivate::cadMode() const
{
    // CADENA's current value selects the decode-area mode; no command or unreadable text gives 0,
    // for which no area editing is set up.
    return m_command ? m_command->cmdValueString(QStringLiteral("CADENA")).trimmed().toInt() : 0;
}

QWidget *BCodeImageViewPrivate::addToolButton(const QString &icon, const QString &tipKey)
{
    // Icon files follow "<name>0.png" for normal and "<name>1.png" for hover and checked; the
    // object name is the bare icon name, which toolButton searches for.
    ToolButtonEx *button = createPlayToolButton(m_toolBar, icon + QLatin1String("0.png"), icon + QLatin1String("1.png"),
                                                icon + QLatin1String("1.png"), translateText(tipKey));
    button->setObjectName(icon);
    m_toolBar->layout()->addWidget(button);
    return button;
}

QAbstractButton *BCodeImageViewPrivate::toolButton(const QString &name) const
{
    // Null when there is no tool bar or no button with that object name.
    if (!m_toolBar)
        return nullptr;
    QLayout *layout = m_toolBar->layout();
    for (int i = 0; i < layout->count(); ++i) {
        auto *button = qobject_cast<QAbstractButton *>(layout->itemAt(i)->widget());
        if (button && button->objectName() == name)
            return button;
    }
    return nullptr;
}

void BCodeImageViewPrivate::updateToolBar()
{
    if (!m_command || !m_toolBar)
        return;
    // The buttons go later rather than at once: the click that asks for the rebuild is still being
    // delivered to one of them.
    QLayout *layout = m_toolBar->layout();
    // Taking item 0 until the layout is empty removes every item; each item object is deleted at
    // once, while its widget is only hidden and left for deleteLater.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These pointed at buttons now on their way out; they are set again below only when a play or
    // stop button is made.
    m_btnPlay = nullptr;
    m_btnStop = nullptr;
    // Each rebuild also reloads the areas and their editing mode, as scan and area mode may have
    // changed.
    resetROIs();

    // Save, image settings and Get Image exist only while not monitoring; during monitoring the
    // stop button replaces play.
    if (!m_bMonitor) {
        auto *b = static_cast<QAbstractButton *>(addToolButton(QStringLiteral("save"), QStringLiteral("#IDS_SaveImage")));
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (m_wall)
                m_wall->saveCheckedImageAs(imageFormat());
        });
    }
    auto *autoSave = static_cast<QAbstractButton *>(addToolButton(QStringLiteral("autosave"), QStringLiteral("#IDS_Auto_Save")));
    autoSave->setCheckable(true);
    // The button is new on each rebuild, so its checked state comes from m_bAutoSave, which the
    // toggle keeps up to date.
    autoSave->setChecked(m_bAutoSave);
    connect(autoSave, &QAbstractButton::toggled, this, [this](bool checked) { m_bAutoSave = checked; });

    auto *fit = static_cast<QAbstractButton *>(addToolButton(QStringLiteral("showfit"), QStringLiteral("#IDS_ShowImage_Original")));
    fit->setCheckable(true);
    connect(fit, &QAbstractButton::toggled, this, [this](bool checked) { m_imageWidget->zoom(checked ? 4 : 0); });

    if (!m_bFullScreen) {
        auto *b = static_cast<QAbstractButton *>(addToolButton(QStringLiteral("fullscreen"), QStringLiteral("#IDS_ShowImage_Fullscreen")));
        // The click rebuilds the tool bar that holds this very button, which is why old buttons go
        // through deleteLater.
        connect(b, &QAbstractButton::clicked, this, [this] {
            m_bFullScreen = true;
            emit fullScreenRequested(true);
            updateToolBar();
        });
    } else {
        auto *b = static_cast<QAbstractButton *>(addToolButton(QStringLiteral("exitfullscreen"), QStringLiteral("#IDS_Exit_Fullscreen")));
        connect(b, &QAbstractButton::clicked, this, [this] {
            m_bFullScreen = false;
            emit fullScreenRequested(false);
            updateToolBar();
        });
    }
    if (!m_bMonitor) {
        auto *b = static_cast<QAbstractButton *>(addToolButton(QStringLiteral("imagesettings"), QStringLiteral("#IDS_ImageSettings")));
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (!m_command)
                return;
            // A modal dialog on the stack; exec returns only when it closes.
            GetImageSettingDlg dlg(m_command);
            dlg.exec();
        });
    }
    // Streaming needs a non-empty SCNMTR default and image support. Then there is either a play
    // button (idle) or a stop button (monitoring), never both.
    const bool canStream = !m_command->defaultValue(QStringLiteral("SCNMTR")).isEmpty() && m_command->isImageSupported();
    if (canStream && !m_bMonitor) {
        m_btnPlay = addToolButton(QStringLiteral("play"), QStringLiteral("#IDS_Play"));
        connect(static_cast<QAbstractButton *>(m_btnPlay), &QAbstractButton::clicked, this, &BCodeImageViewPrivate::play);
    }
    if (canStream && m_bMonitor) {
        m_btnStop = addToolButton(QStringLiteral("stop"), QStringLiteral("#IDS_Stop"));
        connect(static_cast<QAbstractButton *>(m_btnStop), &QAbstractButton::clicked, this, &BCodeImageViewPrivate::stop);
    }
    if (!m_bMonitor) {
        auto *b = static_cast<QAbstractButton *>(addToolButton(QStringLiteral("getimg"), QStringLiteral("#IDS_GetImage")));
        connect(b, &QAbstractButton::clicked, this, &BCodeImageViewPrivate::getImage);
    }
    static const QStringList triggerModes = {QStringLiteral("0"),  QStringLiteral("1"),  QStringLiteral("4"),
                                             QStringLiteral("7"),  QStringLiteral("12"), QStringLiteral("17"),
                                             QStringLiteral("18"), QStringLiteral("19")};
    // A trigger button appears only when the trimmed current SCNMOD value is one of the listed
    // modes; its click queues SCNTRG with "1".
    if (triggerModes.contains(m_command->currentValueString(QStringLiteral("SCNMOD")).trimmed())) {
        auto *b = static_cast<QAbstractButton *>(addToolButton(QStringLiteral("trg"), QStringLiteral("#IDS_Trigger")));
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (m_command)
                m_command->queueCmdTextWithCallback(QStringLiteral("SCNTRG"), QByteArray("1"), QLatin1Char('@'), 0,
                                                    nullptr, QPointer<QObject>(), QVariant(), false);
        });
    }
    // The button count has changed, so the tool bar's visibility, the overlay's width and the tips
    // bar are re-evaluated.
    m_toolBar->setVisible(m_bToolBarExpanded && layout->count() > 0);
    positionOverlay();
    updateTipsBar();
}

void BCodeImageViewPrivate::play()
{
    if (!m_command)
        return;
    // The flag changes before the rebuild so the tool bar already offers stop when polling starts.
    m_bMonitor = true;
    updateToolBar();
    m_command->startImagePolling();
    emit OnSignalBarcodeImageWidgetPlay(true);
}

void BCodeImageViewPrivate::stop()
{
    if (!m_command)
        return;
    // The reverse of play: the tool bar returns to play before polling stops.
    m_bMonitor = false;
    updateToolBar();
    m_command->stopImagePolling();
    emit OnSignalBarcodeImageWidgetPlay(false);
}

// Comes from the full-screen window's own state change. Re-emitting it lets BCodeImageView take
// the private part back or leave it there, and the rebuilt tool bar shows the matching button.
void BCodeImageViewPrivate::fullScreenStateChanged(bool state)
{
    m_bFullScreen = state;
    emit fullScreenRequested(state);
    updateToolBar();
}

// The exposure bar appears only while monitoring with the flag set, on a device that knows EXPLUM,
// and when EXPLEN's current value is empty or 1.
void BCodeImageViewPrivate::OnSlotBarcodeImageWidgetMonitor(bool bMonitor, bool bMonitorFlag)
{
    m_bMonitorFlag = bMonitorFlag;
    m_bMonitor = bMonitor;
    updateToolBar();
    const QString enabled = m_command ? m_command->currentValueString(QStringLiteral("EXPLEN")).trimmed() : QString();
    const bool show = bMonitor && bMonitorFlag && m_command && m_command->isCmdSupported(QStringLiteral("EXPLUM"))
                      && (enabled.isEmpty() || enabled == QLatin1String("1"));
    showExposureBar(show);
}

void BCodeImageViewPrivate::OnCmdChanged(QStringList, bool) {}

void BCodeImageViewPrivate::OnCmdValueChanged(QVariantMap changed_cmds, bool)
{
    if (!m_command)
        return;
    // Exposure changes matter only while the monitor flag is set. EXPLEN wins: when it and EXPLUM
    // change together, only the bar's visibility is updated here, and showExposureBar reads EXPLUM
    // itself.
    if (m_bMonitorFlag) {
        if (changed_cmds.contains(QStringLiteral("EXPLEN"))) {
            showExposureBar(changed_cmds.value(QStringLiteral("EXPLEN")).toString().trimmed().toInt() == 1);
        } else if (changed_cmds.contains(QStringLiteral("EXPLUM")) && m_exposureSlider) {
            const QSignalBlocker block(m_exposureSlider);
            m_exposureSlider->setValue(changed_cmds.value(QStringLiteral("EXPLUM")).toString().trimmed().toInt());
        }
    }
    // A change of scan mode, area mode or ZORIVI rebuilds the tool bar, which also resets the
    // areas.
    if (changed_cmds.contains(QStringLiteral("SCNMOD")) || changed_cmds.contains(QStringLiteral("CADENA"))
        || changed_cmds.contains(QStringLiteral("ZORIVI")))
        updateToolBar();
    const int mode = cadMode();
    // The four edge commands of each editable rectangle mode; a change to any of them for the
    // current mode redraws the areas. Modes not listed, such as 3, give an empty list.
    static const QMap<int, QStringList> areaCmds = {
        {1, {QStringLiteral("CADTOP"), QStringLiteral("CADBOT"), QStringLiteral("CADLEF"), QStringLiteral("CADRIG")}},
        {5, {QStringLiteral("CADDTP"), QStringLiteral("CADDBT"), QStringLiteral("CADDLF"), QStringLiteral("CADDRG")}},
        {6, {QStringLiteral("CADATP"), QStringLiteral("CADABT"), QStringLiteral("CADALF"), QStringLiteral("CADARG")}}};
    const QStringList cmds = areaCmds.value(mode);
    for (const QString &cmd : cmds) {
        if (changed_cmds.contains(cmd)) {
            refreshROIs();
            break;
        }
    }
}

// ---- exposure

void BCodeImageViewPrivate::createExposureBar()
{
    // Built once per view and only with a command; a later command change keeps the first slider
    // range.
    if (m_exposureBar || !m_command)
        return;
    m_exposureBar = new QWidget(this);
    m_exposureBar->setObjectName(QStringLiteral("exposureBar"));
    m_exposureBar->setFixedWidth(20);
    auto *layout = new QVBoxLayout(m_exposureBar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_exposureSlider = new SliderEx(m_exposureBar);
    m_exposureSlider->setOrientation(Qt::Vertical);
    QList<int> numbers;
    // Every number in the EXPLUM default, across '|' groups and '-' ranges, is collected, and the
    // slider spans the first to the last: "1-50|60-100" gives 1 to 100. Fewer than two numbers
    // leave the slider's own range.
    const QStringList ranges = m_command->defaultValueString(QStringLiteral("EXPLUM")).split(QLatin1Char('|'));
    for (const QString &range : ranges) {
        for (const QString &part : range.split(QLatin1Char('-'))) {
            bool ok = false;
            const int n = part.trimmed().toInt(&ok);
            if (ok)
                numbers << n;
        }
    }
    if (numbers.size() >= 2)
        m_exposureSlider->setRange(numbers.first(), numbers.last());
    m_exposureSlider->setSingleStep(1);
    // Starts at the current EXPLUM value; unreadable text gives 0, which setValue holds inside the
    // range.
    m_exposureSlider->setValue(m_command->cmdValueString(QStringLiteral("EXPLUM")).trimmed().toInt());
    layout->addWidget(m_exposureSlider);
    m_exposureBar->setAttribute(Qt::WA_TranslucentBackground);
    m_exposureBar->setWindowOpacity(0.5);
    m_exposureBar->hide();
    // The value is sent only when the handle is released, not on each step of a drag.
    connect(m_exposureSlider, &QSlider::sliderReleased, this, &BCodeImageViewPrivate::sendExposureValue);
}

void BCodeImageViewPrivate::sendExposureValue()
{
    if (!m_command || !m_exposureSlider)
        return;
    // A one-entry change list in the form setCmdValues takes, with display details filled in by
    // the command itself.
    ChangedCmdInfo info;
    info.cmd = QStringLiteral("EXPLUM");
    info.value = QString::number(m_exposureSlider->value());
    QVector<ChangedCmdInfo> cmds{info};
    m_command->fillCmdDisplayInfo(cmds);
    _struResultUserDatas ud;
    m_command->setCmdValues(cmds, ud, nullptr, false);
}

void BCodeImageViewPrivate::showExposureBar(bool show)
{
    if (!m_exposureBar)
        return;
    // Hiding needs no layout; showing first places the bar and brings the slider to the device's
    // current value.
    if (!show) {
        m_exposureBar->hide();
        return;
    }
    layoutExposureBar();
    if (m_command) {
        const QSignalBlocker block(m_exposureSlider);
        m_exposureSlider->setValue(m_command->cmdValueString(QStringLiteral("EXPLUM")).trimmed().toInt());
    }
    m_exposureBar->show();
    m_exposureBar->raise();
}

void BCodeImageViewPrivate::layoutExposureBar()
{
    if (!m_exposureBar)
        return;
    // The bar spans the height less 60 pixels, starting 30 from the top at the right edge: a
    // 500-high view gives a 440-high bar from y 30 to 470. A view lower than 60 gives height 0.
    m_exposureBar->setFixedHeight(qMax(0, height() - 60));
    m_exposureBar->move(rect().right() + 1 - m_exposureBar->width(), rect().top() + 30);
}

void BCodeImageViewPrivate::resizeEvent(QResizeEvent *event)
{
    // The three panels float outside any layout, so each is placed again on every resize.
    positionOverlay();
    updateTipsBar();
    layoutExposureBar();
    QWidget::resizeEvent(event);
}

// ---- pictures

int BCodeImageViewPrivate::imageFormat() const
{
    if (!m_command)
        return 0;
    // IMGFMT's range text: empty, MONO or 0 give 0; YUV420 or 1 give 1, which selects the I420
    // paths for received and loaded pictures. Any other text is read as a number, with non-numeric
    // text giving 0.
    const QString text = m_command->rangeValueString(QStringLiteral("IMGFMT")).trimmed();
    if (text.isEmpty() || text == QLatin1String("MONO") || text == QLatin1String("0"))
        return 0;
    if (text == QLatin1String("YUV420") || text == QLatin1String("1"))
        return 1;
    return text.toInt();
}

// Fetches one picture, triggered or not, into the map the task callback reads: "result" is "1" or
// "0", and the picture and extension bytes stay empty on failure or without a device.
static QMap<QString, QByteArray> viewFetch(QPointer<ZDDeviceCommand> command, bool triggered)
{
    QMap<QString, QByteArray> result;
    QByteArray image, ext;
    const bool ok = command && command->getImage(image, ext, triggered);
    result.insert(QStringLiteral("result"), ok ? QByteArray("1") : QByteArray("0"));
    result.insert(QStringLiteral("imageData"), image);
    result.insert(QStringLiteral("imageDataExt"), ext);
    return result;
}

// Task entry points that differ only in the triggered flag given to getImage.
QMap<QString, QByteArray> BCodeImageViewPrivate::fetchImageTask(QPointer<ZDDeviceCommand> command)
{
    return viewFetch(command, false);
}

QMap<QString, QByteArray> BCodeImageViewPrivate::fetchTriggeredImageTask(QPointer<ZDDeviceCommand> command)
{
    return viewFetch(command, true);
}

void BCodeImageViewPrivate::getImage()
{
    if (!m_command)
        return;
    // The dialog shows before the task is queued, and every path of the callback closes it.
    showWaitingDlg(translateText(QStringLiteral("#IDS_GetImage_ing")));
    // The answer may come up to a minute later, after the view has gone: the dialog still closes.
    QPointer<BCodeImageViewPrivate> self(this);
    m_command->addTask(&BCodeImageViewPrivate::fetchImageTask,
                       [self](QPointer<ZDDeviceCommand> command, QMap<QString, QByteArray> result) {
                           // With the view alive, onImageFetched closes the dialog itself; without
                           // it, the callback does.
                           if (self)
                               self->onImageFetched(command, result);
                           else
                               closeWaitingDlg();
                       });
}

void BCodeImageViewPrivate::onImageFetched(QPointer<ZDDeviceCommand>, QMap<QString, QByteArray> result)
{
    // A missing or zero result shows nothing. An empty picture still passes through appendImage
    // but skips the area redraw and auto-save.
    if (result.contains(QStringLiteral("result")) && result.value(QStringLiteral("result")).toInt() != 0) {
        const QByteArray image = result.value(QStringLiteral("imageData"));
        appendImage(image, result.value(QStringLiteral("imageDataExt")));
        if (!image.isEmpty()) {
            refreshROIs();
            autoSaveImage();
        }
    }
    closeWaitingDlg();
}

void BCodeImageViewPrivate::OnImageReceived(bool bResult, QByteArray img_data, QByteArray ext_data)
{
    // Streamed frames: a failed one, or one arriving without a device, is dropped.
    if (!m_command || !bResult)
        return;
    appendImage(img_data, ext_data);
    // An empty frame adds nothing to the wall: saving now would write the previous picture again.
    if (!img_data.isEmpty()) {
        refreshROIs();
        autoSaveImage();
    }
}

// ---- saving

void BCodeImageViewPrivate::makeImageFilePath(QString *path, int *quality, QString code)
{
    // The folder comes from local settings, gets a trailing '/' and is created when missing. An
    // empty or uncreatable folder shows a toast and returns without touching path or quality, so
    // the caller keeps the values it passed in.
    ZDSettings *settings = ZDSettings::instance();
    const QString type = settings->localSetting(QStringLiteral("imageFileType"));
    QString folder = settings->localSetting(QStringLiteral("imagePath"));
    // No folder set is no folder: the name would otherwise land in the file system's root.
    const bool named = !folder.trimmed().isEmpty();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!named || (!QDir(folder).exists() && !QDir().mkpath(folder))) {
        showToast(translateText(QStringLiteral("#IDS_Create_Dir_Error")) + QLatin1Char(':') + folder, 3000, 12);
        return;
    }
    const quint32 v = QRandomGenerator::global()->generate();
    // Scales a random 32-bit value into 100000000 to 999999999: v = 2^31 gives 450000000 +
    // 100000000 = 550000000. The 64-bit product keeps 4294967295 × 900000000 from overflowing.
    const qint64 number = (qint64(v) * 900000000) / (qint64(1) << 32) + 100000000;
    // The name so far: folder, date and time to the second, '_' and the random number.
    QString name = folder
                   + QStringLiteral("%1_%2").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")))
                         .arg(number);
    if (!code.isEmpty()) {
        // A long folder leaves less room; past 240 characters the code still gets 50, which keeps
        // the file name within the 255 bytes a name may have.
        int limit = qMin(50, 240 - name.length());
        if (limit < 0)
            limit = 50;
        if (code.length() > limit) {
            // A cut that would keep a high surrogate without its partner keeps one character less,
            // so no half character ends the name.
            if (limit > 0 && code.at(limit - 1).isHighSurrogate())
                --limit;
            code.truncate(limit);
        }
        // Decoded data is device data: no control character, and no '/' that would make folders.
        for (QChar &c : code)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/'))
                c = QLatin1Char('#');
        name += QStringLiteral("_barcode_") + code;
    }
    *quality = -1;
    if (type == QLatin1String("0")) {
        name += QStringLiteral(".jpg");
        // Quality setting 0 to 4 picks from this table, and any other index gives 60. Types other
        // than 0 keep quality -1, and a type outside 0 to 3 gets no extension.
        static const int qualities[] = {30, 60, 90, 60, 100};
        const int index = settings->localSettingInt(QStringLiteral("imageQuality"));
        *quality = index >= 0 && index < 5 ? qualities[index] : 60;
    } else if (type == QLatin1String("1")) {
        name += QStringLiteral(".bmp");
    } else if (type == QLatin1String("2")) {
        name += QStringLiteral(".png");
    } else if (type == QLatin1String("3")) {
        name += QStringLiteral(".tiff");
    }
    *path = name;
    qDebug() << "fileName=" << *path << "quality=" << *quality;
}

bool BCodeImageViewPrivate::imageSpaceAllows(const QString &path) const
{
    ZDSettings *settings = ZDSettings::instance();
    // A reserve setting of 100 needs free space above 101 as imageFreeSpaceCall reports it. Below
    // that, saving goes on only when imageStrategy is nonzero and the application's
    // noSpaceAnddontSaveImage property is not set.
    const qint64 reserve = settings->localSettingInt(QStringLiteral("miniFreeReservedSpace")) + 1;
    if (imageFreeSpaceCall()(path) > reserve)
        return true;
    return settings->localSettingInt(QStringLiteral("imageStrategy")) != 0
           && !qApp->property("noSpaceAnddontSaveImage").toBool();
}

void BCodeImageViewPrivate::saveImageFile(const QString &path, int quality)
{
    const bool allowed = imageSpaceAllows(path);
    // The mark shows the path, or the disk-full text when saving is refused. The wall records the
    // same text, and only an allowed save writes the checked picture in the device's image format.
    const QString shown = allowed ? path : translateText(QStringLiteral("#IDS_DiskFullForImage_Warming"));
    m_imageWidget->addMark(MarkRecord{QStringLiteral("IMGTGT"), QStringLiteral("string"), shown.toUtf8(), true});
    if (!m_wall)
        return;
    m_wall->setLatestFilePath(shown);
    if (allowed)
        m_wall->saveCheckedImage(path, quality, imageFormat());
}

void BCodeImageViewPrivate::autoSaveImage()
{
    // Only with the auto-save button on; the name carries no decoded code.
    if (!m_bAutoSave)
        return;
    QString path;
    int quality = -1;
    makeImageFilePath(&path, &quality, QString());
    saveImageFile(path, quality);
}

void BCodeImageViewPrivate::autoGetAndSaveImage()
{
    if (!m_command)
        return;
    // Needs the autoSaveImage setting at "1" and a device that knows IMGTGT; the fetch used is the
    // triggered one.
    if (ZDSettings::instance()->localSetting(QStringLiteral("autoSaveImage")) != QLatin1String("1")
        || !m_command->isCmdSupported(QStringLiteral("IMGTGT")))
        return;
    // The picture may come after the view has gone: then it goes to no one.
    QPointer<BCodeImageViewPrivate> self(this);
    m_command->addTask(&BCodeImageViewPrivate::fetchTriggeredImageTask,
                       [self](QPointer<ZDDeviceCommand> command, QMap<QString, QByteArray> result) {
                           if (self)
                               self->onAutoImageFetched(command, result);
                       });
}

void BCodeImageViewPrivate::onAutoImageFetched(QPointer<ZDDeviceCommand>, QMap<QString, QByteArray> result)
{
    // Runs only for a successful result; a failed one is dropped without showing anything.
    if (!result.contains(QStringLiteral("result")) || result.value(QStringLiteral("result")).toInt() == 0)
        return;
    const QByteArray image = result.value(QStringLiteral("imageData"));
    const QByteArray ext = result.value(QStringLiteral("imageDataExt"));
    qDebug() << "byteDataExt=" << ext;
    // The current areas go to the device before the picture is shown.
    pushROIs();
    appendImage(image, ext);
    const QList<QByteArray> parts = ext.split('#');
    // Without a '#', the picture is shown but not saved.
    if (parts.size() < 2)
        return;
    // The parameters follow the first six characters of the part before '#', and the character
    // just before the first 'T' is the level. Params starting "2T" give level 2, a 'T' in first
    // place gives 0, and a non-digit reads as 0.
    const QByteArray params = parts.at(0).mid(6);
    const int t = params.indexOf('T');
    if (t < 0)
        return;
    const int level = t > 0 ? QByteArray(1, params.at(t - 1)).toInt() : 0;
    ImageExtRecordSet records;
    parseImageExtRecords(level, parts.at(1).constData(), parts.at(1).size(), &records);
    QString code;
    // With imageNameHasCode at "1" and at least one record, the first record's text is read as hex
    // bytes and then as UTF-8 for the file name.
    if (ZDSettings::instance()->localSetting(QStringLiteral("imageNameHasCode")) == QLatin1String("1") && records.count > 0)
        code = QString::fromUtf8(QByteArray::fromHex(records.records[0].text.toLatin1()));
    QString path;
    int quality = -1;
    makeImageFilePath(&path, &quality, code);
    saveImageFile(path, quality);
}

// ---- local decoding

DecodeWorker::DecodeWorker(QPointer<ZDDeviceCommand> command, QByteArray image, int width, int height)
    : m_image(image)
    , m_width(width)
    , m_height(height)
{
    // The device id is copied here, on the creating thread, so doDecode on the worker thread uses
    // only its own members.
    if (command && command->connector())
        m_deviceId = command->connector()->deviceId();
}

void DecodeWorker::doDecode()
{
    QByteArray result;
    int count = 0;
    bool ok = false;
    // No device id means no decode; any failure clears the result and count, so the emitted signal
    // carries empty data and 0.
    if (!m_deviceId.isEmpty()) {
        QString id = m_deviceId;
        ok = ZDDeviceKit::Instance()->decodeImage(id, m_image, m_width, m_height, result, &count);
    }
    if (!ok) {
        result.clear();
        count = 0;
    }
    // Exactly one result per worker, which the connections in decodeImage rely on to delete it and
    // stop its thread.
    emit decodeResult(ok, result, count);
}

void BCodeImageViewPrivate::decodeStart(QStringList imageFileList)
{
    // Replaces the queue and bumps the generation; a running decode is not stopped.
    m_decodeFiles = imageFileList;
    m_decodeIndex = 0;
    ++m_decodeGeneration;
    // While a decode runs the device takes no second one: the new queue starts at its result.
    decodeImage();
}

void BCodeImageViewPrivate::decodeImage()
{
    // One decode at a time; an index outside the queue ends it.
    if (m_decodeRunning || m_decodeIndex < 0 || m_decodeIndex >= m_decodeFiles.size())
        return;
    const QString file = m_decodeFiles.at(m_decodeIndex);
    int width = 0, height = 0;
    const QByteArray input = loadImageForDecode(file, &width, &height);
    // The file is loaded and shown before the dialog opens. Empty bytes from an unreadable file
    // still start a worker, and its result moves the queue on.
    showWaitingDlg(translateText(QStringLiteral("#IDS_LoadImage_ing")));
    auto *thread = new QThread;
    auto *worker = new DecodeWorker(m_command, input, width, height);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &DecodeWorker::doDecode);
    // The result may come after the view has gone: the waiting dialog closes all the same.
    QPointer<BCodeImageViewPrivate> self(this);
    const quint64 generation = m_decodeGeneration;
    // The receiver is qApp, not this view, so the connection outlives the view. The result is
    // delivered queued to the GUI thread, where the dialog closes before self is checked.
    connect(worker, &DecodeWorker::decodeResult, qApp, [self, file, generation](bool ok, QByteArray data, int time) {
        closeWaitingDlg();
        if (self)
            self->onDecodeResult(file, generation, ok, data, time);
    });
    // One result per worker: it goes after it, its end stops the thread, and the thread goes then.
    connect(worker, &DecodeWorker::decodeResult, worker, &QObject::deleteLater);
    // Direct, so quit is called on the worker thread during the worker's deletion; the thread's
    // finished signal then schedules its own deletion.
    connect(worker, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Set before start, so a decodeStart arriving before the result only queues.
    m_decodeRunning = true;
    m_decodeThread = thread;
    thread->start();
}

void BCodeImageViewPrivate::onDecodeResult(const QString &file, quint64 generation, bool ok, const QByteArray &data,
                                           int time)
{
    // Example: a queue of three at index 1 is replaced, and decodeStart sets index 0 and a new
    // generation but finds a decode running. The old result then keeps index 0, and decodeImage
    // starts the new queue's first file.
    m_decodeRunning = false;
    emit decodeResult(file, ok, data, time);
    // A result of a replaced queue does not move the new queue on.
    if (generation == m_decodeGeneration)
        ++m_decodeIndex;
    decodeImage();
}

// Turns a picture file into the bytes the device decodes, and shows it. An 8-bit BMP gives palette
// indices, a 24- or 32-bit BMP at the device size gives a Y plane or grey bytes, and any other
// size gives a grey device-size canvas. Non-BMP or unreadable files give empty bytes.
QByteArray BCodeImageViewPrivate::loadImageForDecode(QString file, int *width, int *height)
{
    // The format is decided from the content, not from the file suffix.
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return QByteArray();
    const QByteArray format = reader.format();
    const QImage picture = reader.read();
    if (picture.isNull())
        return QByteArray();
    const int pw = picture.width(), ph = picture.height();
    // Without a device that knows IMGGWH nothing is returned, and width and height stay untouched.
    if (!m_command || !m_command->isCmdSupported(QStringLiteral("IMGGWH")))
        return QByteArray();
    const QSize device = deviceImageSize();
    const int deviceFormat = imageFormat();
    *width = pw;
    *height = ph;
    // Width and height are already set to the picture's size; only BMP files go on.
    if (format != "bmp")
        return QByteArray();
    const int depth = imageBitDepth(file);
    qDebug() << "bitDepth=" << depth;

    // The picture goes to the scene and the wall as the file it came from.
    const auto show = [&](const QByteArray &encoded, bool removeAreas) {
        showImage(encoded, QByteArray(), file.toUtf8());
        if (removeAreas)
            m_imageWidget->setROIs(QString());
        if (m_wall && !encoded.isEmpty()) {
            m_wall->addImage(QStringLiteral("2"), encoded, QByteArray(), QByteArray());
            m_wall->setLatestFilePath(file);
        }
    };
    // 8-bit BMP: the view gets the picture re-encoded, and the device gets its palette indices at
    // the picture's own size.
    if (depth == 8) {
        const QByteArray bmp = encodeBmp(picture);
        if (bmp.isEmpty())
            return QByteArray();
        show(bmp, true);
        return indicesFromScanLines(picture);
    }
    // Only 24- and 32-bit pictures go on; any other depth gives no bytes.
    if (depth != 24 && depth != 32)
        return QByteArray();
    // Same size as the device: the file's own format is kept for the view.
    if (pw == device.width() && ph == device.height()) {
        const QByteArray encoded = encodePicture(picture, format.constData());
        if (encoded.isEmpty())
            return QByteArray();
        show(encoded, true);
        // The device reads exactly width x height bytes: a YUV device gets the Y plane, and the
        // grey picture when the size is odd.
        if (depth == 24 && deviceFormat == 1) {
            const QByteArray y = yPlaneFromScanLines(picture);
            if (!y.isEmpty())
                return y;
        }
        return greyFromScanLines(picture);
    }
    // Any other size: the picture is centred on a canvas of the device's size, that size must pass
    // the decode limit, and the device reads the grey bytes of the whole canvas. A 640 × 480 file
    // for a 1280 × 800 device gives 1024000 bytes.
    if (!decodeSizeFits(device.width(), device.height()))
        return QByteArray();
    const QPixmap canvas = centerPixmap(QPixmap::fromImage(picture), device.width(), device.height());
    const QImage canvasImage = canvas.toImage();
    const QByteArray encoded = encodePicture(canvasImage, format.constData());
    if (encoded.isEmpty())
        return QByteArray();
    show(encoded, false);
    *width = device.width();
    *height = device.height();
    return greyFromScanLines(canvasImage);
}

void BCodeImageViewPrivate::appendImage(QByteArray img_data, QByteArray ext_data)
{
    // Format F "0" marks raw device bytes whose size comes from the image settings; any other
    // format is a picture file decoded as it is.
    const ViewExtParts parts = splitViewExt(ext_data);
    const ZDSplit params(parts.params);
    const QString format = params.value(QStringLiteral("F"));
    QByteArray picture = img_data;
    QImage greyImage;
    int width = 0, height = 0;
    if (format == QLatin1String("0") && m_command) {
        const ImageSettings settings = m_command->imageSettings();
        width = settings.imageWidth;
        height = settings.imageHeight;
        m_imageWidget->setROIVisible(true);
        // R "1" halves and R "2" quarters the settings size, so 1280 × 800 with R 1 gives 640 ×
        // 400. An IMGBGT picture instead takes its size from the extension's extra text and hides
        // the areas.
        if (parts.command != QLatin1String("IMGBGT")) {
            const QString r = params.value(QStringLiteral("R"));
            if (r == QLatin1String("1")) {
                width /= 2;
                height /= 2;
            } else if (r == QLatin1String("2")) {
                width /= 4;
                height /= 4;
            }
        } else {
            m_imageWidget->setROIVisible(false);
            const QSize size = viewSizeOf(QString::fromLatin1(parts.extra));
            width = size.width();
            height = size.height();
        }
        // On a YUV device the I420 bytes become a BMP; a failed conversion leaves the picture
        // empty, and nothing is shown.
        if (imageFormat() == 1) {
            QByteArray bmp;
            picture = i420ToBmp(img_data, width, (height / 2) * 3, &bmp) ? bmp : QByteArray();
        } else if (width > 0 && height > 0 && qint64(img_data.size()) == qint64(width) * height) {
            // The picture read in place from the grey bytes: the BMP decoded again gave an
            // indexed image, whose conversion for the screen cost several times the rest. The
            // BMP file itself is written only when the wall is asked for it.
            greyImage = greyImageOver(img_data, width, height);
        }
    }
    if (picture.isEmpty())
        return;
    // Decoded once for the view and the wall: decoding each picture twice was a large part of a
    // frame's time.
    const QImage decoded = greyImage.isNull() ? QImage::fromData(picture) : greyImage;
    if (m_imageWidget)
        showDecodedImage(decoded, ext_data, QByteArray(), true);
    if (!m_wall)
        return;
    // Grey frames give the wall the raw bytes and their size. Other pictures go as encoded files
    // with their format, with raw bytes kept only for format "0".
    if (!greyImage.isNull())
        m_wall->addGreyFrame(ext_data, img_data, width, height, decoded);
    else
        m_wall->addImage(format, picture, ext_data, format == QLatin1String("0") ? img_data : QByteArray(), decoded);
}

// The marks of a picture: its decode records and the file it was read from.
static MarkRecordMap markRecordsFor(const QByteArray &byteDataExt, const QByteArray &imageFile)
{
    // At most two IMGTGT records: the extension as a data stream and the file name as a string.
    // With both empty, the map is empty.
    QVector<MarkRecord> list;
    if (!byteDataExt.isEmpty())
        list << MarkRecord{QStringLiteral("IMGTGT"), QStringLiteral("dataStream"), byteDataExt, true};
    if (!imageFile.isEmpty())
        list << MarkRecord{QStringLiteral("IMGTGT"), QStringLiteral("string"), imageFile, true};
    MarkRecordMap marks;
    if (!list.isEmpty())
        marks.insert(QStringLiteral("IMGTGT"), list);
    return marks;
}

void BCodeImageViewPrivate::showImage(QByteArray byteDataImage, QByteArray byteDataExt, QByteArray imageFile)
{
    // Nothing is shown without the widget or bytes. The current size is set before updatePenRates
    // so later area conversions scale to this picture, and an unreadable header gives size 0 and
    // rates of 1.
    if (!m_imageWidget || byteDataImage.isEmpty())
        return;
    const MarkRecordMap marks = markRecordsFor(byteDataExt, imageFile);
    // The header is enough for the size; the scene decodes the picture once.
    QBuffer buffer(&byteDataImage);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.canRead() ? reader.size() : QSize();
    m_currImageWidth = size.isValid() ? size.width() : 0;
    m_currImageHeight = size.isValid() ? size.height() : 0;
    updatePenRates();
    m_imageWidget->setImage(byteDataImage, marks);
}

void BCodeImageViewPrivate::showDecodedImage(const QImage &picture, const QByteArray &byteDataExt,
                                             const QByteArray &imageFile, bool keepsBytes)
{
    // Works like showImage but with an already decoded picture; a null one gives size 0 and rates
    // of 1.
    m_currImageWidth = picture.isNull() ? 0 : picture.width();
    m_currImageHeight = picture.isNull() ? 0 : picture.height();
    updatePenRates();
    m_imageWidget->setImage(picture, markRecordsFor(byteDataExt, imageFile), keepsBytes);
}

void BCodeImageViewPrivate::showImageFromWall(QByteArray byteDataImage, QByteArray byteDataExt, QByteArray imageFile)
{
    // A wall click shows the stored picture, then redraws the areas scaled to it.
    showImage(byteDataImage, byteDataExt, imageFile);
    refreshROIs();
}

// ---- decode areas

void BCodeImageViewPrivate::updatePenRates()
{
    // Each rate is shown size over device size: a 1280 × 800 device shown at 640 × 400 gives 0.5
    // and 0.5. An unknown size on either side, or equal sizes, give 1.
    const QSize device = deviceImageSize();
    qDebug() << "devWidth=" << device.width() << "devHeight=" << device.height();
    qDebug() << "m_currImageWidth=" << m_currImageWidth << "m_currImageHeight=" << m_currImageHeight;
    // Without a known device or shown size there is nothing to scale by.
    double rateW = 1.0, rateH = 1.0;
    if (device.width() > 0 && m_currImageWidth > 0 && m_currImageWidth != device.width())
        rateW = double(m_currImageWidth) / device.width();
    if (device.height() > 0 && m_currImageHeight > 0 && m_currImageHeight != device.height())
        rateH = double(m_currImageHeight) / device.height();
    qDebug() << "rateW=" << rateW << "rateH=" << rateH;
    // Kept as application properties, which convertRoiText and toDeviceRect read back right after
    // calling this.
    qApp->setProperty("penWidthRate", rateW);
    qApp->setProperty("penHeighRate", rateH);
}

QString BCodeImageViewPrivate::convertRoiText(const QString &text, bool toDevice)
{
    // Area text is "<count>S" followed by records "<i>I<l>L<t>T<r>R<b>B". Toward the view each
    // coordinate is multiplied by the rate, toward the device divided by it. With rate 0.5 toward
    // the view, "1S0I100L50T300R200B" becomes "1S0I50L25T150R100B". Empty text, no 'S' or a count
    // below 1 give empty text.
    if (text.isEmpty())
        return QString();
    qDebug() << "roiData=" << text;
    updatePenRates();
    const double rateW = qApp->property("penWidthRate").toDouble();
    const double rateH = qApp->property("penHeighRate").toDouble();
    const int s = text.indexOf(QLatin1Char('S'));
    if (s < 0)
        return QString();
    const int count = text.left(s).toInt();
    if (count < 1)
        return QString();
    const QSize device = deviceImageSize();
    // Case-insensitive, so lower-case letters match as well.
    static const QRegularExpression re(QStringLiteral("(?<index>\\d+)I(?<left>\\d+)L(?<top>\\d+)T(?<right>\\d+)R(?<bottom>\\d+)B"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QString rest = text.mid(s + 1);
    QString records;
    int made = 0;
    int offset = 0;
    const auto scale = [toDevice](const QString &v, double rate) {
        const double n = v.toDouble();
        return viewTruncate(toDevice ? n / rate : n * rate);
    };
    // Stops after count records or at the first failed match. Records are renumbered from 0, while
    // the header keeps the count as given.
    while (made < count) {
        const QRegularExpressionMatch m = re.match(rest, offset);
        if (!m.hasMatch())
            break;
        const int left = scale(m.captured(QStringLiteral("left")), rateW);
        const int top = scale(m.captured(QStringLiteral("top")), rateH);
        int right = scale(m.captured(QStringLiteral("right")), rateW);
        int bottom = scale(m.captured(QStringLiteral("bottom")), rateH);
        // Only a known device size can cut the edges.
        if (device.width() > 0)
            right = qMin(right, device.width() - 1);
        if (device.height() > 0)
            bottom = qMin(bottom, device.height() - 1);
        records += QStringLiteral("%1I%2L%3T%4R%5B").arg(made).arg(left).arg(top).arg(right).arg(bottom);
        qDebug() << "right=" << right << "bottom=" << bottom;
        ++made;
        offset += m.capturedLength();
    }
    const QString result = QStringLiteral("%1S").arg(count) + records;
    qDebug() << "roiString=" << result;
    return result;
}

QRect BCodeImageViewPrivate::toDeviceRect(const QRect &rect)
{
    // Rates of 0.5 turn QRect(10, 20, 100, 50) into QRect(20, 40, 200, 100).
    updatePenRates();
    const double rateW = qApp->property("penWidthRate").toDouble();
    const double rateH = qApp->property("penHeighRate").toDouble();
    return QRect(viewTruncate(rect.x() / rateW), viewTruncate(rect.y() / rateH), viewTruncate(rect.width() / rateW),
                 viewTruncate(rect.height() / rateH));
}

bool BCodeImageViewPrivate::ensureAreaHoldsPoint(const QRect &deviceRect, QString *text) const
{
    // Without a command the point is (0, 0).
    const QPoint point = m_command ? QPoint(m_command->aimingX(), m_command->aimingY()) : QPoint();
    qDebug() << "inRect=" << deviceRect << "point=" << point;
    // The device measures an area to left + width, so that edge counts as inside.
    const qint64 left = deviceRect.x(), top = deviceRect.y();
    if (left <= point.x() && point.x() <= left + deviceRect.width() && top <= point.y()
        && point.y() <= top + deviceRect.height())
        return true;
    // The area is widened to the smallest rectangle that also holds the point: area (100, 100, 50
    // × 50) and point (200, 120) give "1S0I100L100T200R149B", in device coordinates.
    const QRect united = deviceRect.united(QRect(point, QSize(1, 1)));
    if (text)
        *text = QStringLiteral("1S0I%1L%2T%3R%4B").arg(united.left()).arg(united.top()).arg(united.right()).arg(united.bottom());
    return false;
}

int BCodeImageViewPrivate::maxAreaCount() const
{
    if (!m_command)
        return 0;
    const QString def = QString::fromLatin1(m_command->defaultValue(QStringLiteral("ZORIVI")));
    // The maximum is the number after the last '-' before 'S' in the ZORIVI default, so a default
    // starting "1-8S" gives 8. No 'S' or no dash gives 10.
    const int s = def.indexOf(QLatin1Char('S'));
    const QString head = s < 0 ? QString() : def.left(s);
    const int dash = head.lastIndexOf(QLatin1Char('-'));
    if (s < 0 || dash < 0)
        return 10;
    bool ok = false;
    const qlonglong n = head.mid(dash + 1).toLongLong(&ok);
    // A device may announce a count no editor can fill: that is no limit rather than a hang.
    if (!ok || n < 0 || n > 1024)
        return 0;
    return int(n);
}

void BCodeImageViewPrivate::resetROIs()
{
    // The roiChanged connection is dropped before the areas are reloaded, and made again only for
    // the editable modes 1, 3, 5 and 6; m_roiConnected keeps it from being made twice.
    if (m_roiConnected) {
        disconnect(m_imageWidget, &BCodeImageWidget::roiChanged, this, &BCodeImageViewPrivate::OnROIChanged);
        m_roiConnected = false;
    }
    if (!m_command)
        return;
    const int mode = cadMode();
    const QString text = m_command->getROIData(mode);
    qDebug() << "roiData=" << text;
    m_imageWidget->clearROIs();
    const QString shown = convertRoiText(text, false);
    if (!shown.isEmpty())
        m_imageWidget->setROIs(shown);
    if (mode == 1 || mode == 3 || mode == 5 || mode == 6) {
        connect(m_imageWidget, &BCodeImageWidget::roiChanged, this, &BCodeImageViewPrivate::OnROIChanged);
        m_roiConnected = true;
        QVariantMap settings;
        settings.insert(QStringLiteral("toolId"), mode);
        settings.insert(QStringLiteral("roiType"), QStringLiteral("ROI"));
        settings.insert(QStringLiteral("roiShape"), QStringLiteral("rect"));
        settings.insert(QStringLiteral("enable"), 1);
        // Mode 3 allows up to maxAreaCount areas, and the rectangle modes allow one each.
        settings.insert(QStringLiteral("maxCount"), mode == 3 ? maxAreaCount() : 1);
        m_imageWidget->editROI(settings);
    }
}

void BCodeImageViewPrivate::refreshROIs()
{
    // Redraws the device's areas for the current mode; an empty conversion leaves what is already
    // drawn.
    if (!m_command)
        return;
    const QString shown = convertRoiText(m_command->getROIData(cadMode()), false);
    if (!shown.isEmpty())
        m_imageWidget->setROIs(shown);
}

void BCodeImageViewPrivate::OnROIChanged(QString toolId, QVariant infos)
{
    if (!m_command)
        return;
    QVariant value = m_imageWidget->roiData();
    qDebug() << "BCodeImageViewPrivate::OnROIChanged..." << toolId << infos << value;
    const int mode = cadMode();
    // Mode 6: the rectangle, in device coordinates, must hold the aiming point. When it does not,
    // the drawn area is replaced by the widened one, and the device is sent the converted
    // rectangle.
    if (mode == 6) {
        const QRect device = toDeviceRect(value.toRect());
        QString text;
        if (!ensureAreaHoldsPoint(device, &text)) {
            const QString shown = convertRoiText(text, false);
            if (!shown.isEmpty())
                m_imageWidget->setROIs(shown);
        }
        value = device;
    } else if (mode == 5) {
        value = toDeviceRect(value.toRect());
    } else if (mode == 3) {
        value = convertRoiText(value.toString(), true);
    }
    // toolId is read as an int; pushROIs passes the area mode.
    m_command->setROIData(toolId.toInt(), value);
}

void BCodeImageViewPrivate::pushROIs()
{
    if (!m_command)
        return;
    // Sends the currently drawn areas as if the user had just changed them.
    OnROIChanged(QString::number(cadMode()), QVariant());
}

void BCodeImageViewPrivate::updateTipsBar()
{
    if (!m_command || !m_tipsBar)
        return;
    // The tips show only in area mode 3 and only until closed, 10 pixels from the bottom right
    // corner.
    if (cadMode() == 3 && m_bTipsEnabled) {
        m_tipsBar->adjustSize();
        const QRect r = rect();
        m_tipsBar->move(r.right() + 1 - m_tipsBar->width() - 10, r.bottom() + 1 - m_tipsBar->height() - 10);
        m_tipsBar->show();
        m_tipsBar->raise();
    } else {
        m_tipsBar->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// BCodeImageView

BCodeImageView::BCodeImageView(QWidget *parent)
    : QWidget(parent)
{
    // The wall, when made, is inserted at index 0 of this layout, left of the content column that
    // holds the private part.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto *content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    layout->addWidget(content);
    d = new BCodeImageViewPrivate(this);
    // The private part's signals are forwarded: full-screen requests, play state and decode
    // results come out to this view, and monitor requests go in.
    connect(d, &BCodeImageViewPrivate::fullScreenRequested, this, &BCodeImageView::OnFullScreenRequested);
    connect(d, &BCodeImageViewPrivate::OnSignalBarcodeImageWidgetPlay, this, &BCodeImageView::OnSignalBarcodeImageViewPlay);
    connect(d, &BCodeImageViewPrivate::decodeResult, this, &BCodeImageView::decodeResult);
    connect(this, &BCodeImageView::OnSignalBarcodeImageWidgetMonitor, d,
            &BCodeImageViewPrivate::OnSlotBarcodeImageWidgetMonitor);
    m_contentLayout->addWidget(d);
}

BCodeImageView::~BCodeImageView()
{
    qDebug() << "BCodeImageView::~BCodeImageView";
    // The private part may be lent to the full-screen window: take it back so it dies with us.
    if (m_fullScreen && d && d->parentWidget() != m_contentLayout->parentWidget())
        d->setParent(this);
    delete m_fullScreen;
}

void BCodeImageView::setupView(bool withWall, bool withToolBar)
{
    // The wall is made once, black, and a quarter of the view's height wide: a height of 800 gives
    // 200.
    if (withWall && !m_wall) {
        m_wall = new BCodeImageWall(this);
        m_wall->setStyleSheet(m_wall->styleSheet() + QStringLiteral("background-color:rgb(0, 0, 0);"));
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, m_wall);
        m_wall->setFixedWidth(height() / 4);
    }
    // Panels and wall wiring are passed to the private part each time, then everything shown is
    // cleared.
    d->setupPanels(withToolBar, m_wall);
    clearImages();
}

bool BCodeImageView::setDevice(QPointer<ZDDeviceConnector> connector)
{
    if (!connector)
        return false;
    // False without a connector; otherwise whatever setCommand returns for its command.
    return d->setCommand(connector->deviceCommand());
}

void BCodeImageView::loadDeviceImageSettings()
{
    QPointer<ZDDeviceCommand> command = d->command();
    if (!command || !command->isCmdSupported(QStringLiteral("IMGGWH")))
        return;
    QSize size = viewSizeOf(command->defaultValueString(QStringLiteral("IMGGWH")));
    const QStringList parts = ZDSettings::instance()
                                  ->value(QStringLiteral("cmd"), QStringLiteral("IMGGET"), QStringLiteral("0,0,0,0,0"))
                                  .toString()
                                  .split(QLatin1Char(','));
    // The second field of the stored IMGGET setting reduces the size: 1 halves it and 2 quarters
    // it, so 1280 × 800 with "0,2,0,0,0" gives 320 × 200.
    if (parts.size() >= 2) {
        const int r = parts.at(1).trimmed().toInt();
        if (r == 1)
            size /= 2;
        else if (r == 2)
            size = QSize(size.width() / 4, size.height() / 4);
    }
    d->setCurrentImageSize(size.width(), size.height());
    if (size.width() > 0 && size.height() > 0) {
        // A black picture of that size fills the view before any real picture arrives; an empty
        // size sets none.
        QImage black(size, QImage::Format_RGB32);
        black.fill(Qt::black);
        d->imageWidget()->setImage(black);
    }
    // The area text is read here only for the log; refreshROIs reads it again to draw.
    const QString text = command->getROIData(command->cmdValueString(QStringLiteral("CADENA")).trimmed().toInt());
    qDebug() << "device areas" << text << d->convertRoiText(text, false);
    d->refreshROIs();
}

void BCodeImageView::autoGetAndSaveImage()
{
    d->autoGetAndSaveImage();
}

void BCodeImageView::clearImages()
{
    d->imageWidget()->clearImage();
    d->imageWidget()->clearMarks();
    if (m_wall)
        m_wall->clear();
}

int BCodeImageView::viewWidth() const
{
    // 0 without a wall or while it is hidden.
    return m_wall && m_wall->isVisible() ? m_wall->width() : 0;
}

void BCodeImageView::resizeEvent(QResizeEvent *event)
{
    // The wall keeps a quarter of the new height.
    if (m_wall)
        m_wall->setFixedWidth(event->size().height() / 4);
    QWidget::resizeEvent(event);
}

void BCodeImageView::setImageEnabled(bool enabled)
{
    d->setEnabled(enabled);
}

void BCodeImageView::appendImage(QByteArray img_data, QByteArray ext_data)
{
    d->appendImage(img_data, ext_data);
}

void BCodeImageView::OnSlotBarcodeImageViewMonitor(bool bMonitor, bool bMonitorFlag)
{
    emit OnSignalBarcodeImageWidgetMonitor(bMonitor, bMonitorFlag);
}

void BCodeImageView::OnFullScreenRequested(bool state)
{
    if (state) {
        // A second request while in full screen does nothing. The FullScreenWidget is given the
        // private part, and its state changes go back through fullScreenStateChanged.
        if (m_fullScreen)
            return;
        m_fullScreen = new FullScreenWidget(d, nullptr);
        connect(m_fullScreen, &FullScreenWidget::stateChanged, d, &BCodeImageViewPrivate::fullScreenStateChanged);
        return;
    }
    if (!m_fullScreen)
        return;
    // Adding to the content layout takes the private part back from the window. The pointer is
    // cleared before the window is deleted, so the destructor and later requests see none.
    m_contentLayout->addWidget(d);
    d->show();
    FullScreenWidget *window = m_fullScreen;
    m_fullScreen = nullptr;
    delete window;
}
