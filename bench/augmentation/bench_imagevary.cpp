// ImageVary_win figures, each a ratio against a baseline measured in the same run:
// copies per second of each kind operation and of each noise kind, with fixed draws, on 10
// generated 1280 x 960 JPEGs with 5 rectangles and 5 polygons each, without and with a
// 300 KB "imageData", 5 copies per image, against a direct loop that does the same imread,
// warp, conversion or noise, imwrite and JSON dump with OpenCV and nlohmann-json alone.
// Goal: the library within 1.25 times the direct loop's time everywhere.

#include "Draw.h"
#include "Kinds.h"

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int kImages = 10;
constexpr int kCopies = 5;
constexpr int kRuns = 3; // the machine is shared: best of a few runs, taken alternately

// Noise draws that always give one value: the four draws of a copy then select one fixed
// noise kind and strength.
class FixedDraws : public imagevary::DrawSource
{
public:
    explicit FixedDraws(int value) : m_value(value) {}
    void reseed() override {}
    int rangeDraw() override { return m_value; }
    int noiseDraw() override { return m_value; }

private:
    int m_value;
};

json annotationFor(int index, bool withData)
{
    std::mt19937 gen(index);
    std::uniform_real_distribution<double> x(0, 1100), y(0, 800), size(40, 160);
    json shapes = json::array();
    for (int i = 0; i < 5; ++i) {
        const double x0 = x(gen), y0 = y(gen);
        shapes.push_back({{"label", "box"}, {"points", {{x0, y0}, {x0 + size(gen), y0 + size(gen)}}},
                          {"shape_type", "rectangle"}, {"group_id", nullptr}, {"flags", json::object()}});
        shapes.push_back({{"label", "part"},
                          {"points", {{x0, y0}, {x0 + 100, y0 + 10}, {x0 + 120, y0 + 90}, {x0 + 10, y0 + 110}}},
                          {"shape_type", "polygon"}, {"group_id", nullptr}, {"flags", json::object()}});
    }
    json a = {{"version", "5.2.1"}, {"flags", json::object()}, {"shapes", shapes}, {"imagePath", "x.jpg"},
              {"imageWidth", 1280}, {"imageHeight", 960}, {"imageData", nullptr}};
    if (withData) {
        std::string data(300 * 1024, 'A');
        for (std::size_t i = 0; i < data.size(); i += 7)
            data[i] = char('a' + gen() % 26);
        a["imageData"] = data;
    }
    return a;
}

std::vector<std::string> makeInputs(const fs::path &dir, bool withData)
{
    fs::create_directories(dir);
    std::vector<std::string> paths;
    cv::RNG rng(7);
    for (int i = 0; i < kImages; ++i) {
        cv::Mat image(960, 1280, CV_8UC3);
        cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(256));
        cv::GaussianBlur(image, image, cv::Size(9, 9), 3);
        const fs::path path = dir / ("img" + std::to_string(i) + ".jpg");
        cv::imwrite(path.string(), image);
        std::FILE *f = std::fopen((dir / ("img" + std::to_string(i) + ".json")).string().c_str(), "wb");
        const std::string text = annotationFor(i, withData).dump(4);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        paths.push_back(path.string());
    }
    return paths;
}

json readJson(const std::string &imagePath)
{
    std::FILE *f = std::fopen((imagePath.substr(0, imagePath.rfind('.')) + ".json").c_str(), "rb");
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return json::parse(text);
}

void writeText(const std::string &path, const std::string &text)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Wall time and the CPU time of every thread of the process, in seconds. The machine is
// shared: CPU time is the steadier measure of the work done while others run.
struct Times
{
    double wall = 0;
    double cpu = 0;
};

class Stopwatch
{
public:
    Stopwatch() : m_wall(std::chrono::steady_clock::now()), m_cpu(cpuNow()) {}
    Times elapsed() const
    {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count(), cpuNow() - m_cpu};
    }

private:
    static double cpuNow()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }
    std::chrono::steady_clock::time_point m_wall;
    double m_cpu;
};

// The baseline: read each image and annotation once, then per copy make the image, move the
// rectangles, write both.
Times directLoop(const std::vector<std::string> &inputs, const fs::path &out,
                  const std::function<cv::Mat(const cv::Mat &)> &make,
                  const std::function<cv::Point2d(cv::Point2d)> &map)
{
    const Stopwatch watch;
    int n = 0;
    for (const std::string &input : inputs) {
        const cv::Mat source = cv::imread(input, cv::IMREAD_COLOR);
        json a = readJson(input);
        const json shapes = a["shapes"];
        for (int c = 0; c < kCopies; ++c, ++n) {
            json moved = shapes;
            for (json &s : moved) {
                for (json &p : s["points"]) {
                    const cv::Point2d q = map({p[0].get<double>(), p[1].get<double>()});
                    p[0] = std::min(1279.0, std::max(0.0, q.x));
                    p[1] = std::min(959.0, std::max(0.0, q.y));
                }
            }
            a["shapes"] = moved;
            const std::string name = "copy-" + std::to_string(n);
            a["imagePath"] = name + ".jpg";
            cv::imwrite((out / (name + ".jpg")).string(), make(source));
            writeText((out / (name + ".json")).string(), a.dump(4, ' ', false));
        }
    }
    return watch.elapsed();
}

Times libraryLoop(const std::vector<std::string> &inputs, const fs::path &out,
                   const std::function<int(const char *, const char *, int *)> &run)
{
    const Stopwatch watch;
    int counter = 0;
    for (const std::string &input : inputs) {
        if (run(input.c_str(), out.string().c_str(), &counter) != 0)
            std::fprintf(stderr, "library run failed on %s\n", input.c_str());
    }
    return watch.elapsed();
}

cv::Mat warpWhite(const cv::Mat &s, const cv::Matx23d &m)
{
    cv::Mat o;
    cv::warpAffine(s, o, m, s.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255, 0));
    return o;
}

cv::Mat directPoisson(const cv::Mat &s, double scale)
{
    std::mt19937 engine(std::random_device{}());
    std::vector<std::poisson_distribution<int>> d;
    for (int v = 0; v < 256; ++v)
        d.emplace_back(std::max(1e-9, double(float(v * scale))));
    cv::Mat o = s.clone();
    for (uchar *p = o.data, *end = o.data + o.total() * 3; p != end; ++p)
        *p = *p ? cv::saturate_cast<uchar>(float(d[*p](engine) / scale)) : 0;
    return o;
}

// Draws through the same interface as the library's, so that both loops pay the same per draw.
__attribute__((noinline)) cv::Mat directSaltAndPepper(const cv::Mat &s, double p, imagevary::DrawSource &draws)
{
    cv::Mat o = s.clone();
    for (cv::Vec3b *q = o.ptr<cv::Vec3b>(), *end = q + o.total(); q != end; ++q) {
        if (p > draws.noiseDraw() / 32767.0)
            *q = cv::Vec3b::all(draws.noiseDraw() % 2 ? 255 : 0);
    }
    return o;
}

struct Case
{
    const char *name;
    std::function<int(const char *, const char *, int *)> library;
    std::function<cv::Mat(const cv::Mat &)> make;
    std::function<cv::Point2d(cv::Point2d)> map;
};

} // namespace

// With an argument, only the cases whose name contains it run.
int main(int argc, char **argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    // One OpenCV thread for both loops: on a shared machine a thread pool's waits are noise.
    cv::setNumThreads(1);
    const fs::path root = fs::temp_directory_path() / ("bench_imagevary." + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto identity = [](cv::Point2d p) { return p; };
    const ImageAugIntRange translation{-20, 20, 10, kCopies}, rotation{-30, 30, 10, kCopies};
    const ImageAugIntRange perspective{0, 40, 10, kCopies}, noise{0, 10, 0, kCopies};
    const ImageAugRealRange brightness{-50, 50, 10, kCopies}, contrast{0.5, 1.5, 0.1, kCopies};
    // Every draw fixed, so that both loops make the same copies: raw draw 3 gives a shift of
    // (10, 10); 5 a turn of 20 degrees; 2 insets of 20; 7 a brightness of +20 and a contrast
    // of 1.2. Noise draws 16384 + kind select that kind in the middle of the low tier.
    const auto fixed = [](auto run, int raw, const auto &block) {
        return [run, raw, block](const char *image, const char *out, int *counter) {
            FixedDraws draws(raw);
            return run(Detection, image, out, block, counter, draws);
        };
    };
    const double sigma = 16384 / 32767.0 * 9.5 + 0.5, scale = 16386 / 32767.0 * 0.9 + 0.1;
    const double probability = 16387 / 32767.0 * 0.04 + 0.01;
    FixedDraws saltDraws(16387);
    const cv::Matx23d turn = cv::getRotationMatrix2D(cv::Point2f(640, 480), 20, 1);
    const cv::Point2f from[4] = {{20, 20}, {1260, 20}, {1260, 940}, {20, 940}};
    const cv::Point2f to[4] = {{0, 0}, {1280, 0}, {1280, 960}, {0, 960}};
    const cv::Matx33d warp = cv::getPerspectiveTransform(from, to);

    const std::vector<Case> cases = {
        {"translation", fixed(imagevary::runTranslation, 3, translation),
         [](const cv::Mat &s) { return warpWhite(s, cv::Matx23d(1, 0, 10, 0, 1, 10)); },
         [](cv::Point2d p) { return cv::Point2d(p.x + 10, p.y + 10); }},
        {"rotation", fixed(imagevary::runRotation, 5, rotation), [&](const cv::Mat &s) { return warpWhite(s, turn); },
         [&](cv::Point2d p) { return cv::Point2d(turn * cv::Vec3d(p.x, p.y, 1)); }},
        {"perspective", fixed(imagevary::runPerspective, 2, perspective),
         [&](const cv::Mat &s) {
             cv::Mat o;
             cv::warpPerspective(s, o, warp, s.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255, 0));
             return o;
         },
         [&](cv::Point2d p) {
             const cv::Vec3d q = warp * cv::Vec3d(p.x, p.y, 1);
             return cv::Point2d(q[0] / q[2], q[1] / q[2]);
         }},
        {"brightness", fixed(imagevary::runBrightness, 7, brightness),
         [](const cv::Mat &s) { cv::Mat o; s.convertTo(o, -1, 1, 20); return o; }, identity},
        {"contrast", fixed(imagevary::runContrast, 7, contrast),
         [](const cv::Mat &s) { cv::Mat o; s.convertTo(o, -1, 1.2, 0); return o; }, identity},
        {"noise: gaussian", fixed(imagevary::runNoise, 16384, noise),
         [&](const cv::Mat &s) {
             cv::Mat n(s.size(), CV_32FC3), w;
             cv::randn(n, cv::Scalar::all(0), cv::Scalar::all(sigma));
             s.convertTo(w, CV_32F);
             w += n;
             w.convertTo(w, CV_8U);
             return w;
         },
         identity},
        {"noise: uniform", fixed(imagevary::runNoise, 16385, noise),
         [](const cv::Mat &s) {
             cv::Mat n(s.size(), s.type()), w;
             cv::randu(n, cv::Scalar::all(0), cv::Scalar::all(10));
             s.convertTo(w, CV_16SC3);
             cv::add(w, n, w, cv::noArray(), CV_16S);
             cv::normalize(w, w, 0, 255, cv::NORM_MINMAX);
             w.convertTo(w, CV_8UC3);
             return w;
         },
         identity},
        {"noise: poisson", fixed(imagevary::runNoise, 16386, noise),
         [&](const cv::Mat &s) { return directPoisson(s, scale); }, identity},
        {"noise: salt and pepper", fixed(imagevary::runNoise, 16387, noise),
         [&](const cv::Mat &s) { return directSaltAndPepper(s, probability, saltDraws); }, identity},
    };

    std::printf("ImageVary_win: CPU time of the library / CPU time of the direct loop (goal <= 1.25),\n"
                "best of %d runs each; the wall-clock ratio beside it\n", kRuns);
    std::printf("%d images 1280 x 960, %d copies each\n", kImages, kCopies);
    std::fflush(stdout);
    bool allWithinGoal = true;
    for (const bool withData : {false, true}) {
        const std::vector<std::string> inputs = makeInputs(root / (withData ? "data" : "plain"), withData);
        std::printf("\n%s\n", withData ? "annotations with a 300 KB imageData" : "annotations without imageData");
        for (const Case &c : cases) {
            if (std::string(c.name).find(only) == std::string::npos)
                continue;
            Times lib{1e30, 1e30}, direct{1e30, 1e30};
            const auto keepBest = [](Times &best, const Times &t) {
                best = {std::min(best.wall, t.wall), std::min(best.cpu, t.cpu)};
            };
            const fs::path out = root / "out";
            // Each loop starts with an empty folder and no dirty pages of the other; the order
            // alternates between runs.
            const auto fresh = [&] {
                fs::remove_all(out);
                fs::create_directories(out);
                ::sync();
            };
            for (int run = 0; run < kRuns; ++run) {
                for (int side = 0; side < 2; ++side) {
                    fresh();
                    if ((run + side) % 2 == 0) {
                        keepBest(lib, libraryLoop(inputs, out, c.library));
                    } else {
                        keepBest(direct, directLoop(inputs, out, c.make, c.map));
                    }
                }
            }
            const double ratio = lib.cpu / direct.cpu;
            allWithinGoal = allWithinGoal && ratio <= 1.25;
            std::printf("  %-24s %5.2f  (wall %.2f; library %.1f copies/s, direct %.1f copies/s)\n", c.name, ratio,
                        lib.wall / direct.wall, kImages * kCopies / lib.wall, kImages * kCopies / direct.wall);
            std::fflush(stdout);
        }
    }
    fs::remove_all(root);
    std::printf("\n%s\n", allWithinGoal ? "every kind within the goal" : "some kind above the goal");
    return 0;
}
