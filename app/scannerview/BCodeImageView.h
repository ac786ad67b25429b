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
#include <QVector>
#include <QRect>
#include <QStringList>
#include <QThread>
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

// Sends one decode input to the device and reports the answer, on a thread of its own. The
// connection's id is read in the GUI thread when the worker is made, and the device kit is
// reached by it: nothing the GUI thread owns is touched while the decode runs, and a connection
// gone meanwhile gives false, no data and 0.
class DecodeWorker : public QObject
{
    Q_OBJECT
public:
    DecodeWorker(QPointer<ZDDeviceCommand> command, QByteArray image, int width, int height);

public slots:
    void doDecode();

signals:
    void decodeResult(bool decodeRes, QByteArray decodeData, int decodeTime);

private:
    QString m_deviceId;
    QByteArray m_image;
    int m_width = 0;
    int m_height = 0;
};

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

    // Saving: the automatic file name (folder, time, random number, the decoded data cleaned of
    // control characters and '/'), and the space guard of the automatic paths.
    void makeImageFilePath(QString *path, int *quality, QString code);
    bool imageSpaceAllows(const QString &path) const;
    void autoSaveImage();
    void autoGetAndSaveImage();
    void onAutoImageFetched(QPointer<ZDDeviceCommand> command, QMap<QString, QByteArray> result);

    // Local decoding: the decode input of an image file (shown and added to the wall on the way).
    QByteArray loadImageForDecode(QString file, int *width, int *height);
    QThread *decodeThread() const { return m_decodeThread; }
    int decodeIndex() const { return m_decodeIndex; }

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
    // The same for a picture whose bytes the caller has decoded already.
    void showDecodedImage(const QImage &picture, const QByteArray &byteDataExt, const QByteArray &imageFile,
                          bool keepsBytes = false);
    void showImageFromWall(QByteArray byteDataImage, QByteArray byteDataExt, QByteArray imageFile = QByteArray());
    void fullScreenStateChanged(bool state);
    void OnSlotBarcodeImageWidgetMonitor(bool bMonitor, bool bMonitorFlag);
    void decodeImage();
    void decodeStart(QStringList imageFileList);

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
    void saveImageFile(const QString &path, int quality);
    void onDecodeResult(const QString &file, quint64 generation, bool ok, const QByteArray &data, int time);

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
    // A decode runs; the queue's generation tells a result of a replaced queue from the current one.
    bool m_decodeRunning = false;
    quint64 m_decodeGeneration = 0;
    QPointer<QThread> m_decodeThread;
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
    // The editor's request for one triggered picture, saved when the local settings ask for it.
    void autoGetAndSaveImage();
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
