#pragma once
// Shared by the scanner editor benchmarks: a program folder of our own built from the shipped
// models with the device model and the shell set up as the tests do, layout settling of shown
// widgets, and the ratio line they print.
//
// GUI thread only.

#include "BenchTiming.h"
#include "DeviceTestFixture.h"
#include "MainTestEnv.h"

#include "base/ZDConfig.h"
#include "shell/MainFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <vector>

namespace benchscanner {

inline bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir src(from);
    for (const QFileInfo &fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

// Writes (replacing) `path`.
inline bool writeFile(const QString &path, const QByteArray &text)
{
    QFile::remove(path);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// After the application object: the program folder `home`/program, whose models are the shipped
// ones as `writeModels` (shipped folder, target folder) changes them, quiet logging, the device
// model and the shell without the default panels. False when the models cannot be written.
inline bool initEditorProgram(const QString &home, const std::function<bool(const QString &, const QString &)> &writeModels)
{
    const QString program = home + QStringLiteral("/program");
    if (!writeModels(QCoreApplication::applicationDirPath() + QStringLiteral("/models"), program + QStringLiteral("/models"))) {
        std::fprintf(stderr, "cannot write the generated models\n");
        return false;
    }
    ZDConfig::instance()->setProgramFolderForTest(program);
    benchtiming::quietLogging();
    devtest::initDeviceModelTest();
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    return true;
}

// Lays out and polishes what was shown or changed, as the first paint would.
inline void settleLayout()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// "what  a ms vs b ms  ratio a/b  (goal)" of the medians.
inline void printRatio(const char *what, const std::vector<double> &a, const std::vector<double> &b, const char *goal)
{
    const double ma = benchtiming::median(a), mb = benchtiming::median(b);
    std::printf("%-58s %9.1f ms vs %9.1f ms  ratio %5.2f  (goal %s)\n", what, ma, mb, mb > 0 ? ma / mb : 0, goal);
}

} // namespace benchscanner
