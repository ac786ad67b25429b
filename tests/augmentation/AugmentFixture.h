#pragma once
// Shared helpers of the augmentation tests: test images and annotations written into the
// test's temporary folder, a scripted draw source that fixes every random value, a capture of
// what the library writes on standard output and standard error, and the Python oracle.

#include "Draw.h"
#include "ImageVary.h"
#include "Oracle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <opencv2/core/mat.hpp>

#include <deque>
#include <functional>
#include <string>

namespace augtest {

using json = nlohmann::json;

// Hands out the values a test lists; 0 (or `noiseFallback`) once they run out.
class ScriptedDraws : public imagevary::DrawSource
{
public:
    std::deque<int> range;
    std::deque<int> noise;
    int noiseFallback = 0;
    int reseeds = 0;

    void reseed() override { ++reseeds; }
    int rangeDraw() override { return take(range, 0); }
    int noiseDraw() override { return take(noise, noiseFallback); }

private:
    static int take(std::deque<int> &values, int fallback)
    {
        if (values.empty())
            return fallback;
        const int v = values.front();
        values.pop_front();
        return v;
    }
};

// What a piece of work wrote on standard output and standard error.
struct Captured
{
    QString out;
    QString err;
    QStringList errLines() const;
    QStringList outLines() const;
};
Captured capture(const std::function<void()> &work);

// A picture with structure in every channel, so that any shift or turn shows in its pixels.
cv::Mat patternImage(int width, int height);
cv::Mat flatImage(int width, int height, int value);

bool writeImage(const QString &path, const cv::Mat &image);
cv::Mat readImage(const QString &path);
bool writeText(const QString &path, const QByteArray &text);
QByteArray readText(const QString &path);
json readJson(const QString &path);

// A LabelMe annotation with the given shapes (and a short "imageData").
json annotation(const json &shapes, int width, int height);
json shape(const std::string &type, const json &points, const std::string &label = "part");

// An image and its annotation beside it; returns the image path.
QString writeAnnotated(const QString &dir, const QString &name, const cv::Mat &image, const json &annotation);

// Parameters with every kind off and an empty block of each.
ImageAugParams noKinds(const char *root, int mode = Detection);

// Runs tests/augmentation/oracle.py with `command`, the request as JSON on standard input;
// gives the reply parsed, or a null value with the reason in `error`.
json runOracle(const QString &command, const json &request, QString *error);

// Number of pixels whose channels differ by more than `tolerance`.
int differingPixels(const cv::Mat &a, const cv::Mat &b, int tolerance = 0);

// Names of the files in `dir`, sorted.
QStringList filesIn(const QString &dir);

} // namespace augtest
