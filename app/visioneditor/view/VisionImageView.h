#pragma once
// The image panel of the vision edit frame: the camera image with its result marks, the image
// wall at its left, a read-out bar under the image (message and pixel value) and a floating tool
// strip (actual size, save image, get image) shown while a device is set. The inner part
// (VisionImageViewPrivate) can be lent to a full-screen window and taken back. GUI thread.

#include <QPointer>
#include <QWidget>

class FullScreenWidget;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class ToolButtonEx;
class VisionImageWall;
class VisionImageWidget;
class ZDDeviceCommand;
class ZDDeviceConnector;

class VisionImageViewPrivate : public QWidget
{
    Q_OBJECT
public:
    explicit VisionImageViewPrivate(QWidget *parent = nullptr);
    ~VisionImageViewPrivate() override;

    void setupBars(bool withToolBar, VisionImageWall *wall);
    void resetView();
    void rebuildToolButtons();
    void updateToolBarGeometry();
    void showPixelInfo(const QPointF &pt, const QColor &color);
    void setCommand(QPointer<ZDDeviceCommand> command);
    QPointer<ZDDeviceCommand> command() const { return m_command; }

    VisionImageWidget *imageWidget() const { return m_imageWidget; }
    QWidget *toolBar() const { return m_toolBar; }
    QWidget *buttonBox() const { return m_buttonBox; }
    QAbstractButton *expandButton() const;
    QAbstractButton *contractButton() const;
    QLabel *messageLabel() const { return m_messageLabel; }
    QLabel *readoutLabel() const { return m_readoutLabel; }
    bool isExpanded() const { return m_expanded; }

public slots:
    void showImage(QByteArray byteDataImage, QByteArray byteDataExt);
    void showExtInfo(QByteArray byteDataExt, int st);
    void appendImage(QString img_type, QByteArray img_data, QByteArray ext_data, int st);
    void fullScreenStateChanged(bool state);

signals:
    void fullScreenRequested(bool state);
    void updateImage();

protected:
    bool event(QEvent *event) override;

private:
    friend class VisionImageView;
    VisionImageWall *m_wall = nullptr;
    VisionImageWidget *m_imageWidget = nullptr;
    QWidget *m_toolBar = nullptr;
    QWidget *m_buttonBox = nullptr;
    bool m_expanded = true;
    ToolButtonEx *m_contractButton = nullptr;
    ToolButtonEx *m_expandButton = nullptr;
    bool m_fullScreen = false;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_readoutLabel = nullptr;
    QString m_colorFormat;
    QPointer<ZDDeviceCommand> m_command;
};

class VisionImageView : public QWidget
{
    Q_OBJECT
public:
    explicit VisionImageView(QWidget *parent = nullptr);
    ~VisionImageView() override;

    void setupView(bool withWall, bool withToolBar);
    void clearView();
    VisionImageWidget *imageWidget() const;
    VisionImageWall *imageWall() const { return m_wall; }
    VisionImageViewPrivate *privatePart() const { return d; }
    FullScreenWidget *fullScreenWindow() const { return m_fullScreen; }
    void setImageWallVisible(bool visible);
    void setDevice(QPointer<ZDDeviceConnector> device);

public slots:
    void appendImage(QString img_type, QByteArray img_data, QByteArray ext_data, int st);
    void showImage(QByteArray byteDataImage, QByteArray byteDataExt);
    void showExtInfo(QByteArray byteDataExt, int st);
    // Lends the image area to a full-screen window (true) or takes it back (false).
    void OnFullScreenRequested(bool state);

signals:
    void updateImage();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    VisionImageWall *m_wall = nullptr;
    QVBoxLayout *m_containerLayout = nullptr;
    VisionImageViewPrivate *d = nullptr;
    FullScreenWidget *m_fullScreen = nullptr;
};
