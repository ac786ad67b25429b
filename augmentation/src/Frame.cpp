/*
 * Runs one kind operation on one image. It checks the arguments, reseeds the draws, rejects a
 * block that cannot be drawn from, and reads the image and its annotation once. It then loops over
 * the copies: draw the values, move the shapes, name the copy after the counter and write both
 * files. The Variation supplies every kind-specific step. Each exception becomes a log line and a
 * return code.
 */
#include "Frame.h"

#include "Log.h"
#include "Paths.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <utility>

namespace imagevary {

namespace {

// True when the file opens for reading; it is closed again at once.
bool readable(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

int copyLoop(Variation &variation, ImageAugMode mode, const cv::Mat &source, json &annotation,
             const std::string &extension, const std::string &outDir, int *counter, DrawSource &draws)
{
    // The shapes as read; each copy moves these rather than the previous copy's moved shapes.
    json saved;
    if (mode == Detection)
        saved = annotation["shapes"];
    for (int i = 0; i < variation.copies(); ++i) {
        // A failing draw ends the loop with its own code; copies written earlier stay on disk.
        if (const int failed = variation.draw(draws, source.size()))
            return failed;
        if (mode == Detection) {
            json shapes;
            // The variation itself is the point mapping, passed with the source size.
            if (!passShapes(saved, {variation.shapesVariant(), variation, source.cols, source.rows}, shapes)) {
                logError(variation.noShapesLine());
                return -6;
            }
            // Only shapes and imagePath change per copy; every other annotation field is reused as
            // read.
            annotation["shapes"] = std::move(shapes);
        }
        const std::string name = variation.prefix() + std::to_string(*counter);
        annotation["imagePath"] = name + "." + extension;

        const std::string imagePath = outDir + "/" + name + "." + extension;
        if (!cv::imwrite(imagePath, variation.make(source, draws))) {
            logError(variation.saveFailure() + imagePath);
            return -5;
        }
        const std::string annotationPath = outDir + "/" + name + ".json";
        if (!writeAnnotation(annotation, annotationPath)) {
            logError("Failed to save updated JSON file: " + annotationPath);
            return -6;
        }
        // Advanced only after both files are written, so a failed copy does not use up a number.
        ++*counter;
    }
    return 0;
}

} // namespace

int runFrame(Variation &variation, ImageAugMode mode, const char *imageFile, const char *outDir, int *counter,
             DrawSource &draws)
{
    if (!imageFile || !outDir || !counter)
        return -1;
    std::string annotationPath;
    try {
        const std::string imagePath(imageFile);
        // Computed first so that the JSON catch clauses can name the file.
        annotationPath = annotationPathFor(imagePath);
        draws.reseed();
        // With no copies the block is never checked, so such a call succeeds without drawing.
        if (variation.copies() > 0) {
            const std::string error = variation.blockError();
            if (!error.empty()) {
                logError(std::string("Invalid ") + variation.kindName() + " range: " + error);
                return -1;
            }
        }
        // OpenCV warns on its own about a file it cannot open; one line is enough.
        const cv::Mat source = readable(imagePath) ? cv::imread(imagePath, cv::IMREAD_COLOR) : cv::Mat();
        if (source.empty()) {
            logError("Error: Image not found or the path is incorrect");
            return -2;
        }
        json annotation;
        if (!readAnnotation(annotationPath, annotation))
            return -3;
        return copyLoop(variation, mode, source, annotation, fileExtension(imagePath), outDir, counter, draws);
    } catch (const json::exception &e) {
        logError("Failed to parse JSON file: " + annotationPath + " (" + e.what() + ")");
        return -3;
    } catch (const AnnotationFormError &e) {
        logError("Failed to parse JSON file: " + annotationPath + " (" + e.what() + ")");
        return -3;
    } catch (const std::exception &e) {
        logError(std::string(variation.kindName()) + " augmentation of " + imageFile + " failed: " + e.what());
        return -5;
    } catch (...) {
        logError(std::string(variation.kindName()) + " augmentation of " + imageFile + " failed");
        return -5;
    }
}

} // namespace imagevary
