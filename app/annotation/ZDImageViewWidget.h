#pragma once
// The embeddable annotation canvas: one scene, one view and one image item (which owns the region
// kit and the result marks). It gives the pages a small interface (show an image, choose the task
// type and the creation parameters, load and store the current image's regions, select or remove
// a region, zoom), binds the keys (Ctrl held for multiple selection, Delete, Ctrl+C, Ctrl+V,
// Ctrl+A, Ctrl+D) and re-emits the item's signals under the same names. GUI thread only.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QImage;
class QShortcut;
class ZDGraphicsImageItem;
class ZDGraphicsImageView;

class ZDImageViewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZDImageViewWidget(QWidget *parent = nullptr);
    ~ZDImageViewWidget() override;

    void clearImage();
    void clearROIs();
    // These four do nothing while no file name is set.
    void removeROI(const QString &id);
    void selectROI(const QString &id);
    void loadROIs();
    void saveROIs();
    // The name of the image shown: the region store's key, also given to the item and the kit.
    void setFileName(const QString &name);
    bool setTaskType(const QString &type);
    bool setROIParams(const QVariant &params);
    void setImage(const QImage &image);
    // The widget's name becomes the path (the item and the kit keep theirs); the file is shown
    // when it can be read.
    void loadImage(const QString &path);
    void zoom(int code);

    QString fileName() const { return m_fileName; }
    ZDGraphicsImageItem *imageItem() const { return m_item; }
    ZDGraphicsImageView *imageView() const { return m_view; }

signals:
    void scaleChanged(qreal scaleValue);
    void mouseClickEvent(QPointF pt);
    void mouseDClickEvent(QPointF pt);
    void hoverMoveEvent(QPointF pt, QColor color);
    void roiChanged(QString nodeId, QString changedId);
    void closed();
    void forwardOper();
    void backwardOper();
    void cleanAllROI();
    void showMarkIconSignal(QString filepath, bool isShow);
    void addImageROILabel(QString uuid);
    void addImageROILabels(QStringList roiTextList, QStringList uuidList);
    void removeImageROILabel(QString uuid);
    void removeImageROILabels(QStringList uuidList);
    void forwardROILabel();
    void backwardROILabel();
    void cleanAllROILabel();
    void setROIGraphicsText(QString uuid, QString text);
    void scrollToROILabel(QString uuid);
    void scrollToROILabels(QStringList uuidList);
    void showOCRTemplet(QString uuid);
    void prevImage();
    void nextImage();

public slots:
    void showMarkIcon(bool isShow);

private slots:
    void copyGraphicses();
    void parseGraphicses();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    ZDGraphicsImageView *m_view = nullptr;
    ZDGraphicsImageItem *m_item = nullptr;
    QString m_fileName;
    QShortcut *m_copyShortcut = nullptr;
    QShortcut *m_pasteShortcut = nullptr;
    QShortcut *m_prevShortcut = nullptr;
    QShortcut *m_nextShortcut = nullptr;
};
