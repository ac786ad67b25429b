// The chunked log view against a plain QPlainTextEdit that keeps about as many blocks as the
// chunked view shows (maximum block count 4 000): 200 000 lines of 80 pseudo-random printable
// characters appended to each, both shown at 800 x 600, median of 5 runs. Figures are ratios
// against the plain view measured in the same run. Runs offscreen unless a platform is set.

#include "widgets/LazyPlainTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {
// makeLines builds the input once, and each run feeds the same lines to a new plain view and then
// to a new chunked view, each built and destroyed inside its run function. appendAll times the
// whole append and two 10 000-line windows for both views. runLazy also times a select-all copy,
// allText and one wheel step. main takes the median of each Figures field across the runs and
// divides by the plain view's figures.
constexpr int LineCount = 200000;
constexpr int Runs = 5;

QStringList makeLines()
{
    // A fixed seed gives identical text in every run and to both views.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> printable(32, 126);
    QStringList lines;
    lines.reserve(LineCount);
    for (int i = 0; i < LineCount; ++i) {
        QString line(80, QLatin1Char(' '));
        for (QChar &c : line)
            c = QChar(printable(random));
        lines << line;
    }
    return lines;
}

struct Figures
{
    // Each field is in milliseconds.
    double total = 0, early = 0, late = 0, copy = 0, allText = 0, wheel = 0;
};

// Appends every line, letting the event loop run (paint) every 1000 lines as a live log would.
Figures appendAll(const QStringList &lines, const std::function<void(const QString &)> &append)
{
    Figures f;
    QElapsedTimer total, part;
    total.start();
    for (int i = 0; i < lines.size(); ++i) {
        if (i == 10000 || i == lines.size() - 10000)
            part.start();
        append(lines.at(i));
        // Events are processed after indices 999, 1999 and so on, so each view paints 200 times
        // per run.
        if (i % 1000 == 999)
            QCoreApplication::processEvents();
        if (i == 19999)
            f.early = part.nsecsElapsed() / 1e6;
    }
    f.late = part.nsecsElapsed() / 1e6;
    f.total = total.nsecsElapsed() / 1e6;
    return f;
}

Figures runLazy(const QStringList &lines)
{
    LazyPlainTextEdit view;
    view.resize(800, 600);
    view.show();
    Figures f = appendAll(lines, [&](const QString &line) { view.appendLine(line); });
    QElapsedTimer timer;
    timer.start();
    // The copy time covers both selectAll and the Ctrl+C key event.
    view.selectAll();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&view, &copy);
    f.copy = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const QString all = view.allText();
    f.allText = timer.nsecsElapsed() / 1e6;
    // A size mismatch only prints a warning, and the timings are still kept.
    if (all.size() != 52000 * 82) // the newest 52 chunks are kept
        std::fprintf(stderr, "unexpected allText size %d\n", int(all.size()));
    // The wheel event is sent with the scroll bar at its top, where the check below expects
    // exactly 1001 new blocks.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum());
    const int blocksBefore = view.document()->blockCount();
    timer.restart();
    // An angle delta of (0, 120) is one upward notch of a standard wheel.
    QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    QCoreApplication::processEvents();
    f.wheel = timer.nsecsElapsed() / 1e6;
    if (view.document()->blockCount() != blocksBefore + 1001)
        std::fprintf(stderr, "the wheel did not load a chunk\n");
    return f;
}

Figures runPlain(const QStringList &lines)
{
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The block limit drops the oldest blocks, so the plain document stays near the size the
    // chunked view shows.
    view.setMaximumBlockCount(4000);
    view.resize(800, 600);
    view.show();
    return appendAll(lines, [&](const QString &line) { view.appendPlainText(line); });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // This takes the upper middle element, which is index 2 for 5 runs.
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    // A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList lines = makeLines();
    std::vector<Figures> lazy, plain;
    for (int run = 0; run < Runs; ++run) {
        plain.push_back(runPlain(lines));
        lazy.push_back(runLazy(lines));
    }
    // The pointer to member picks one Figures field, so one lambda can take the median of any
    // measurement.
    auto med = [](const std::vector<Figures> &runs, double Figures::*field) {
        std::vector<double> values;
        for (const Figures &f : runs)
            values.push_back(f.*field);
        return median(values);
    };
    const double plainTotal = med(plain, &Figures::total), plainEarly = med(plain, &Figures::early);
    const double lazyTotal = med(lazy, &Figures::total), lazyEarly = med(lazy, &Figures::early);
    std::printf("Chunked view against a plain view (max 4000 blocks), %d lines of 80 characters, median of %d\n",
                LineCount, Runs);
    std::printf("  all lines, chunked / plain:                       %.2f  (goal <= 1.5)\n", lazyTotal / plainTotal);
    std::printf("  lines 10001-20000, chunked / plain:               %.2f\n", lazyEarly / plainEarly);
    std::printf("  last 10000 lines, chunked / plain:                %.2f\n", med(lazy, &Figures::late) / med(plain, &Figures::late));
    std::printf("  chunked, last 10000 / lines 10001-20000:          %.2f  (goal <= 1.2)\n", med(lazy, &Figures::late) / lazyEarly);
    std::printf("  plain, last 10000 / lines 10001-20000:            %.2f\n", med(plain, &Figures::late) / plainEarly);
    std::printf("Chunked view, against the plain view's lines 10001-20000:\n");
    std::printf("  select-all copy of the whole history:             %.4f\n", med(lazy, &Figures::copy) / plainEarly);
    std::printf("  allText:                                          %.4f\n", med(lazy, &Figures::allText) / plainEarly);
    std::printf("  one wheel load at the top:                        %.4f\n", med(lazy, &Figures::wheel) / plainEarly);
    return 0;
}
