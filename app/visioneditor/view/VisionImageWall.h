#pragma once
// The column of thumbnails at the left of the vision image view: the last four images, newest on
// top, each numbered 01 to 04 and, for run results, marked OK or NG; optionally the top slot shows
// the benchmark (template) image. A click shows a thumbnail's image again; the view's save button
// writes the checked one to a file. Image bytes come from the camera: a picture whose declared
// size is beyond 64 megapixels gets no thumbnail (its record and bytes stay). GUI thread.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

struct VisionWallImage
{
    QString imgType;
    QByteArray imgData;
    QByteArray extData;
    QByteArray rawData;
    QPixmap thumbnail;
    int st = -1; // -1 none, 2 OK, 999 benchmark, other NG
    int width = 0;
    int height = 0;
    QDateTime time = QDateTime::currentDateTime();

    void reset();
};

class VisionWallItem : public QPushButton
{
    Q_OBJECT
public:
    explicit VisionWallItem(QWidget *parent = nullptr);
    ~VisionWallItem() override;

    int number = -1;
    VisionWallImage *image = nullptr; // not owned

    // The label drawn under the thumbnail ("01" … "04", the benchmark text, or empty).
    QString labelText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class VisionImageWall : public QWidget
{
    Q_OBJECT
public:
    // Pictures larger than this get no thumbnail.
    static constexpr qint64 kMaxThumbnailPixels = qint64(64) * 1000 * 1000;

    explicit VisionImageWall(QWidget *parent = nullptr);
    ~VisionImageWall() override;

    // `decoded`: the picture of imgData as the view already decoded it; null: the wall decodes it.
    void addImage(const QString &imgType, const QByteArray &imgData, const QByteArray &extData, int st,
                  const QByteArray &rawData, const QPixmap &decoded = QPixmap());
    void clearImages();
    void setBenchMarkImage(const QString &path);
    void setBenchMarkVisible(bool visible);
    VisionWallImage *benchMarkImage() const { return m_benchMarkImage; }
    bool isBenchMarkShown() const { return m_benchMarkShown; }
    void saveCheckedImage();

    int counter() const { return m_counter; }
    const QList<VisionWallImage *> &images() const { return m_images; }
    // The four slots, top first.
    QList<VisionWallItem *> items() const { return m_items; }

    // The save format for an image type code ("raw", "bmp", "jpeg", "tiff").
    static QString saveFormat(const QString &imgType);
    // Size and thumbnail of image bytes into the record; false when they do not decode.
    static bool makeThumbnail(const QByteArray &bytes, VisionWallImage *record);

signals:
    void imageClicked(QByteArray img_data, QByteArray ext_data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateItems(int checkedIndex);
    VisionWallItem *checkedItem() const;

    int m_counter = 0;
    QVBoxLayout *m_contentLayout = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_content = nullptr;
    bool m_benchMarkShown = false;
    VisionWallImage *m_benchMarkImage = nullptr;
    QList<VisionWallImage *> m_images;
    QList<VisionWallItem *> m_items;
};
