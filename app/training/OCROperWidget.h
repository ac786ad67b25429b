#pragma once
// The canvas page of the OCR annotation dialog: a small tool bar (mouse, rectangle, 1:1) over the
// annotation canvas, which shows one camera sample at a time. Each sample's regions stay in the
// region store, keyed by its hashid, while the user moves between samples. GUI thread only.
#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;
class ZDImageViewWidget;

class OCROperWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OCROperWidget(QWidget *parent = nullptr);

    QString currentImage() const { return m_currentImage; }
    ZDImageViewWidget *canvas() const { return m_canvas; }
    QToolButton *toolButton(const QString &name) const;

signals:
    void prevImage();
    void nextImage();
    void showOCRTemplet(QString uuid);
    void setROIGraphicsText(QString uuid, QString text);

public slots:
    void showImage(QString imageUuid);

private slots:
    void onToolButtonMouseClicked();
    void onToolButtonRectClicked();
    void onToolButtonPolygonClicked();
    void onToolButtonOriSizeCliecked();

private:
    void applyToolStyles(QToolButton *selected);
    void chooseTool(QToolButton *button, const QString &shape);

    ZDImageViewWidget *m_canvas = nullptr;
    QVBoxLayout *m_imageLayout = nullptr;
    QToolButton *m_mouse = nullptr;
    QToolButton *m_rect = nullptr;
    QToolButton *m_polygon = nullptr;
    QToolButton *m_oriSize = nullptr;
    QString m_currentImage;
};
