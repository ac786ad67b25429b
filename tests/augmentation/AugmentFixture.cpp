/*
 * Test helpers that build synthetic images and LabelMe-style annotations on disk, read them back,
 * run a Python oracle script, compare images pixel by pixel and capture what a callback prints.
 * capture points the process's stdout and stderr descriptors at two temporary files while the
 * callback runs, then reads both files back as UTF-8. writeAnnotated puts an image and a JSON file
 * with the same base name side by side, which is the layout the annotation tests read.
 */
#include "AugmentFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <unistd.h>

namespace augtest {

namespace {

// Points one standard stream at a file until destroyed.
class Redirect
{
public:
    // Flushes the C stream first so that text buffered before the redirect still reaches the old
    // target, keeps a duplicate of the descriptor, then points the descriptor at the temporary
    // file; the stream and the file must outlive this object.
    Redirect(std::FILE *stream, QTemporaryFile &file) : m_stream(stream), m_fd(fileno(stream))
    {
        std::fflush(m_stream);
        m_saved = ::dup(m_fd);
        file.open();
        ::dup2(file.handle(), m_fd);
    }
    // Flushes again so that text buffered during the work lands in the file before the saved copy
    // restores the original descriptor.
    ~Redirect()
    {
        std::fflush(m_stream);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
    }

private:
    std::FILE *m_stream;
    int m_fd;
    int m_saved = -1;
};

// Empty parts are dropped, so a trailing newline or blank lines add no entries and an empty string
// gives an empty list.
QStringList lines(const QString &text)
{
    return text.split('\n', Qt::SkipEmptyParts);
}

} // namespace

QStringList Captured::errLines() const { return lines(err); }
QStringList Captured::outLines() const { return lines(out); }

// The inner block ends both redirects before the files are read; destruction runs in reverse
// order, so stderr is restored before stdout. Each file is rewound before readAll.
Captured capture(const std::function<void()> &work)
{
    QTemporaryFile out, err;
    {
        Redirect toOut(stdout, out);
        Redirect toErr(stderr, err);
        work();
    }
    Captured c;
    out.seek(0);
    err.seek(0);
    c.out = QString::fromUtf8(out.readAll());
    c.err = QString::fromUtf8(err.readAll());
    return c;
}

cv::Mat patternImage(int width, int height)
{
    // Each channel is a different function of x and y, wrapped into 0..255 by the uchar cast; at
    // x=10, y=4 the pixel is (74, 35, 42), because 10^4 is 14.
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 7 + y), uchar(y * 5 + 3 * x / 2), uchar((x ^ y) * 3));
    }
    return image;
}

cv::Mat flatImage(int width, int height, int value)
{
    // Every channel of every pixel holds value.
    return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(value));
}

bool writeImage(const QString &path, const cv::Mat &image)
{
    return cv::imwrite(path.toStdString(), image);
}

cv::Mat readImage(const QString &path)
{
    return cv::imread(path.toStdString(), cv::IMREAD_COLOR);
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // Fails if the file cannot be opened or if fewer bytes than the text's size are written.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QByteArray readText(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

json readJson(const QString &path)
{
    // Parsing has exceptions off, so a missing file or bad text gives a discarded value instead of
    // throwing.
    return json::parse(readText(path).toStdString(), nullptr, false);
}

json annotation(const json &shapes, int width, int height)
{
    return {{"version", "5.2.1"},    {"flags", json::object()}, {"shapes", shapes},
            {"imagePath", "source.png"}, {"imageData", "iVBORw0KGgo="}, {"imageWidth", width},
            {"imageHeight", height}};
}

json shape(const std::string &type, const json &points, const std::string &label)
{
    return {{"label", label}, {"points", points}, {"group_id", nullptr}, {"shape_type", type}, {"flags", json::object()}};
}

QString writeAnnotated(const QString &dir, const QString &name, const cv::Mat &image, const json &annotation)
{
    const QString path = dir + '/' + name;
    writeImage(path, image);
    // Only the last extension is replaced, so cat.png gets cat.json beside it; neither write
    // result is checked.
    const QString base = path.left(path.lastIndexOf('.'));
    writeText(base + ".json", QByteArray::fromStdString(annotation.dump(2)));
    return path;
}

ImageAugParams noKinds(const char *root, int mode)
{
    // Value-initialised, so members without their own initializer start at zero before root and
    // mode are set.
    ImageAugParams p{};
    p.outputRoot = root;
    p.mode = mode;
    return p;
}

json runOracle(const QString &command, const json &request, QString *error)
{
    const QString script = QStringLiteral(AUGMENTATION_TEST_DIR "/oracle.py");
    const oracle::Result r = oracle::run(oracle::python(), {script, command}, QByteArray::fromStdString(request.dump()));
    // A non-zero exit gives a null json, with the script's stderr as the error.
    if (r.exitCode != 0) {
        *error = QString::fromUtf8(r.err);
        return json();
    }
    json reply = json::parse(r.out.toStdString(), nullptr, false);
    // An unparsable reply is still returned (as the discarded value) with error set, so callers
    // must check error and not only the value.
    if (reply.is_discarded())
        *error = "oracle reply is not JSON: " + QString::fromUtf8(r.out);
    return reply;
}

int differingPixels(const cv::Mat &a, const cv::Mat &b, int tolerance)
{
    // -1 marks a size or type mismatch, which a caller can tell apart from any count.
    if (a.size() != b.size() || a.type() != b.type())
        return -1;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    int count = 0;
    for (int y = 0; y < diff.rows; ++y) {
        for (int x = 0; x < diff.cols; ++x) {
            const cv::Vec3b d = diff.at<cv::Vec3b>(y, x);
            // A pixel is counted once if any channel differs by more than tolerance; pixels are
            // read as three 8-bit channels.
            if (d[0] > tolerance || d[1] > tolerance || d[2] > tolerance)
                ++count;
        }
    }
    return count;
}

QStringList filesIn(const QString &dir)
{
    // Lists only files, not folders, sorted by name.
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace augtest
