#pragma once
// The image wall: a column of twenty thumbnail buttons on the left of the live view holding the
// last pictures it showed, newest at the top, each with its running number and the outlines of
// its decoded codes. A click shows that picture again; the checked one is what saving writes,
// to a file the live view names or through the Save dialog. GUI thread.

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class BarcodeInfoParser;
class QScrollArea;
class QVBoxLayout;

struct WallImageData
{
    WallImageData();
    ~WallImageData();

    // The encoded picture: `image`, or for a raw grey frame kept as `raw` alone (`greyFrame`)
    // its BMP file, written from `raw` when asked for (shown again, saved).
    QByteArray encodedImage() const;

    int seq = 0;
    QString format;
    QByteArray image;
    QByteArray ext;
    QByteArray raw;
    QPixmap thumbnail;
    int width = 0;
    int height = 0;
    std::unique_ptr<BarcodeInfoParser> marks;
    QByteArray filePath;
    bool greyFrame = false;
    // The thumbnail with its code outlines as last drawn, at `composedSize`, for the items.
    QPixmap composed;
    QSize composedSize;
};

// Free space in whole GiB of the volume holding a path, as the image savers ask it before they
// write: availableDiskBytes unless a test has put in its own.
using ImageFreeSpaceCall = std::function<qint64(const QString &path)>;
ImageFreeSpaceCall &imageFreeSpaceCall();

class BCodeWallItem : public QPushButton
{
    Q_OBJECT
public:
    explicit BCodeWallItem(QWidget *parent = nullptr);

    int seq() const { return m_seq; }
    WallImageData *data() const { return m_data; }
    void setEntry(int seq, WallImageData *data)
    {
        m_seq = seq;
        m_data = data;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_seq = -1;
    WallImageData *m_data = nullptr;
};

class BCodeImageWall : public QWidget
{
    Q_OBJECT
public:
    explicit BCodeImageWall(QWidget *parent = nullptr);
    ~BCodeImageWall() override;

    // `decoded`, when given, is `image` already decoded by the caller: the entry is not decoded twice.
    bool addImage(QString format, QByteArray image, QByteArray ext, QByteArray raw, const QImage &decoded = QImage());
    // A raw grey frame ("F" "0") of `width` x `height` bytes, shown as `decoded`. Its BMP file is
    // not written now but from `raw` when it is asked for: most live frames never are, and the
    // copy of every frame's megabyte was a large share of a frame's cost. False, with nothing
    // added, when the byte count is not width x height.
    bool addGreyFrame(QByteArray ext, QByteArray raw, int width, int height, const QImage &decoded);
    void clear();
    void setLatestFilePath(QString path);

    // Writes the selected picture to `path` (its type by the name's extension; `quality` for
    // JPEG only; `deviceFormat` 0 for a grey device, whose pictures are saved grey) and enters
    // the file in the image index. Nothing while the disk is short of the reserve, unless the
    // settings say to save anyway. True when the file was written.
    bool saveCheckedImage(QString path, int quality, int deviceFormat);
    // The Save button: a save dialog for the selected picture and a toast with the outcome.
    void saveCheckedImageAs(int deviceFormat);

    // The items top first, and the entries newest first.
    QList<BCodeWallItem *> items() const { return m_items; }
    const QList<WallImageData *> &entries() const { return m_lsWallDatas; }
    // The checked item's entry; none when no checked item holds a picture.
    WallImageData *checkedData() const;

signals:
    void imageClicked(QByteArray img_data, QByteArray ext_data, QByteArray img_File = QByteArray());

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Writes one entry as the extension of `path` says; true when the whole file was written.
    static bool writeEntry(const WallImageData &entry, const QString &path, int quality, int deviceFormat);
    WallImageData *newEntry();
    void showEntries();

    QVBoxLayout *m_columnLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QList<WallImageData *> m_lsWallDatas;
    QList<BCodeWallItem *> m_items;
};
