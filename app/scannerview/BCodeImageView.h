#pragma once
// The live image view of a connected scanner: the newest picture in the barcode image scene with
// the device's decode areas and decode marks, and a floating tool bar (save, automatic saving,
// actual size, full screen, image settings, play/stop, get image, trigger) rebuilt whenever the
// run state changes. BCodeImageView is the public widget; BCodeImageViewPrivate does the work and
// reaches the device only through a guarded pointer to its command model. GUI thread; pictures
// fetched on the command thread come back through task callbacks or queued signals.

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "scannerview/BCodeImageWall.h"
class BCodeImageWidget;
class FullScreenWidget;
class QAbstractButton;
class QVBoxLayout;
class SliderEx;
class ZDDeviceCommand;
class ZDDeviceConnector;

class BCodeImageViewPrivate : public QWidget
{
    Q_OBJECT
public:
    explicit BCodeImageViewPrivate(QWidget *parent = nullptr);
    ~BCodeImageViewPrivate() override;

    void setupPanels(bool withToolBar, BCodeImageWall *wall);
    BCodeImageWall *wall() const { return m_wall; }
    bool setCommand(QPointer<ZDDeviceCommand> command);
    QPointer<ZDDeviceCommand> command() const { return m_command; }
    void updateToolBar();
    void positionOverlay();
    void updateTipsBar();

    // The device's raw pixel layout: 0 grey, 1 YUV 4:2:0 semi-planar, else the range's number.
    int imageFormat() const;
    // One fetch on the command thread; "result" "1"/"0", "imageData", "imageDataExt".
    static QMap<QString, QByteArray> fetchImageTask(QPointer<ZDDeviceCommand> command);
    static QMap<QString, QByteArray> fetchTriggeredImageTask(QPointer<ZDDeviceCommand> command);
    // The Get image button: a waiting dialog and one fetch on the command thread.
    void getImage();
    void onImageFetched(QPointer<ZDDeviceCommand> command, QMap<QString, QByteArray> result);

    // Decode areas between the shown picture and the device's full picture.
    void updatePenRates();
    QString convertRoiText(const QString &text, bool toDevice);
    QRect toDeviceRect(const QRect &rect);
    bool ensureAreaHoldsPoint(const QRect &deviceRect, QString *text) const;
    void refreshROIs();
    // Sends the scene's areas of the current mode to the device, as a user edit does.
    void pushROIs();
    // The maximum area count the device allows in the multiple-area mode (0: no limit).
    int maxAreaCount() const;

    void createExposureBar();
    void sendExposureValue();
    void showExposureBar(bool show);
    void layoutExposureBar();

    BCodeImageWidget *imageWidget() const { return m_imageWidget; }
    QWidget *overlay() const { return m_overlay; }
    QWidget *toolBar() const { return m_toolBar; }
    QWidget *tipsBar() const { return m_tipsBar; }
    QWidget *exposureBar() const { return m_exposureBar; }
    SliderEx *exposureSlider() const { return m_exposureSlider; }
    bool isMonitoring() const { return m_bMonitor; }
    bool isFullScreen() const { return m_bFullScreen; }
    bool isToolBarExpanded() const { return m_bToolBarExpanded; }
    bool isAutoSave() const { return m_bAutoSave; }
    int currentImageWidth() const { return m_currImageWidth; }
    int currentImageHeight() const { return m_currImageHeight; }
    void setCurrentImageSize(int width, int height)
    {
        m_currImageWidth = width;
        m_currImageHeight = height;
    }
    // The tool-bar button with that object name (the icon name), or null.
    QAbstractButton *toolButton(const QString &name) const;

signals:
    void fullScreenRequested(bool state);
    void OnSignalBarcodeImageWidgetPlay(bool bPlay);
    void decodeResult(QString imageFile, bool decodeRes, QByteArray decodeData, int decodeTime);

public slots:
    void appendImage(QByteArray img_data, QByteArray ext_data);
    void showImage(QByteArray byteDataImage, QByteArray byteDataExt, QByteArray imageFile = QByteArray());
    void showImageFromWall(QByteArray byteDataImage, QByteArray byteDataExt, QByteArray imageFile = QByteArray());
    void fullScreenStateChanged(bool state);
    void OnSlotBarcodeImageWidgetMonitor(bool bMonitor, bool bMonitorFlag);

protected slots:
    void OnCmdChanged(QStringList cmds, bool bEmitValueChanged);
    void OnCmdValueChanged(QVariantMap changed_cmds, bool bBlockSignals);
    void OnROIChanged(QString toolId, QVariant infos);
    void OnImageReceived(bool bResult, QByteArray img_data, QByteArray ext_data);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void resetROIs();
    void setToolBarExpanded(bool expanded);
    void play();
    void stop();
    int cadMode() const;
    QSize deviceImageSize() const;
    QWidget *addToolButton(const QString &icon, const QString &tipKey);

    QPointer<BCodeImageWall> m_wall;
    BCodeImageWidget *m_imageWidget = nullptr;
    QWidget *m_overlay = nullptr;
    QWidget *m_toolBar = nullptr;
    bool m_bToolBarExpanded = true;
    QWidget *m_tipsBar = nullptr;
    bool m_bTipsEnabled = true;
    QWidget *m_btnContract = nullptr;
    QWidget *m_btnExpand = nullptr;
    bool m_bMonitorFlag = false;
    bool m_bMonitor = false;
    QWidget *m_btnPlay = nullptr;
    QWidget *m_btnStop = nullptr;
    bool m_bFullScreen = false;
    bool m_bAutoSave = false;
    QPointer<ZDDeviceCommand> m_command;
    int m_currImageWidth = 0;
    int m_currImageHeight = 0;
    QStringList m_decodeFiles;
    int m_decodeIndex = 0;
    QWidget *m_exposureBar = nullptr;
    SliderEx *m_exposureSlider = nullptr;
    bool m_roiConnected = false;
};

class BCodeImageView : public QWidget
{
    Q_OBJECT
public:
    explicit BCodeImageView(QWidget *parent = nullptr);
    ~BCodeImageView() override;

    void setupView(bool withWall, bool withToolBar);
    bool setDevice(QPointer<ZDDeviceConnector> connector);
    void loadDeviceImageSettings();
    void clearImages();
    int viewWidth() const;
    void setImageEnabled(bool enabled);

    BCodeImageViewPrivate *privatePart() const { return d; }
    FullScreenWidget *fullScreenWindow() const { return m_fullScreen; }
    BCodeImageWall *wall() const { return m_wall; }

signals:
    void OnSignalBarcodeImageViewPlay(bool bPlay);
    void OnSignalBarcodeImageWidgetMonitor(bool bMonitor, bool bMonitorFlag);
    void decodeResult(QString imageFile, bool decodeRes, QByteArray decodeData, int decodeTime);

public slots:
    void appendImage(QByteArray img_data, QByteArray ext_data);
    void OnSlotBarcodeImageViewMonitor(bool bMonitor, bool bMonitorFlag);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void OnFullScreenRequested(bool state);

private:
    BCodeImageWall *m_wall = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    BCodeImageViewPrivate *d = nullptr;
    FullScreenWidget *m_fullScreen = nullptr;
};
