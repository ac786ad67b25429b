// Setting-code sheets: making the codes of 500 history entries (Code 128 and Data Matrix
// Square) against a bare loop of libzint plus the image conversion over the same contents; the
// PDF of the 500-code Code 128 sheet against QPdfWriter drawing the same bitmaps at the same
// boxes; and one slider step's re-layout and repaint of that sheet. Median of 5, same run.
// Run: scripts/netns-run.sh build/bin/bench_settingcode [--grab <folder>]
// With --grab it only saves pictures of the dialogs (a look check without a display).

#include "BenchTiming.h"
#include "WidgetTestEnv.h"
#include "base/ZDSettings.h"
#include "tools/settingcode/BarcodeProgramming.h"
#include "tools/settingcode/MakeBarcodeWidget.h"
#include "tools/settingcode/PrintWidget.h"
#include "tools/settingcode/SetCodeDialog.h"

#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSlider>
#include <QTemporaryDir>
#include <zint.h>

using namespace benchtiming;

namespace {

// The bare way: libzint into memory and the same one-bit conversion.
QBitmap bareSymbol(int type, const QString &text)
{
    // Both kinds switch off the human-readable text and set READER_INIT. Type 1 gives Code 128 at
    // height 30 and scale 1. Any other type gives Data Matrix forced square at height 60 and scale
    // 2. The symbol is deleted on every path before the return.
    zint_symbol *s = ZBarcode_Create();
    s->show_hrt = 0;
    if (type == 1) {
        s->symbology = BARCODE_CODE128;
        s->height = 30;
        s->scale = 1;
        s->output_options |= READER_INIT;
    } else {
        s->symbology = BARCODE_DATAMATRIX;
        s->height = 60;
        s->scale = 2;
        s->option_3 = DM_SQUARE;
        s->output_options |= READER_INIT;
    }
    s->border_width = 1;
    const QByteArray bytes = text.toUtf8();
    QBitmap out;
    // Encoding and buffering happen in one call. A return at or above ZINT_ERROR leaves `out` as a
    // null QBitmap, so the caller still appends an entry for a content that failed.
    if (ZBarcode_Encode_and_Buffer(s, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(), 0) < ZINT_ERROR) {
        // Colour index 0 is white and 1 is black. fill(0) clears every byte to white, so the loop
        // below only has to set bits for dark pixels.
        QImage mono(s->bitmap_width, s->bitmap_height, QImage::Format_Mono);
        mono.setColor(0, qRgb(255, 255, 255));
        mono.setColor(1, qRgb(0, 0, 0));
        mono.fill(0);
        // zint's buffer is packed RGB, three bytes per pixel with rows back to back, so one
        // pointer stepping by 3 walks the whole image row by row.
        const unsigned char *px = s->bitmap;
        for (int y = 0; y < s->bitmap_height; ++y) {
            uchar *line = mono.scanLine(y);
            // A pixel is black when R+G+B is below 384, which is an average below 128. Its bit
            // sits in byte x>>3, most significant bit first; for example, x = 10 sets 0x80>>2 =
            // 0x20 in byte 1.
            for (int x = 0; x < s->bitmap_width; ++x, px += 3)
                if (int(px[0]) + px[1] + px[2] < 384)
                    line[x >> 3] |= uchar(0x80 >> (x & 7));
        }
        out = QBitmap::fromImage(mono, Qt::MonoOnly | Qt::ThresholdDither);
    }
    ZBarcode_Delete(s);
    return out;
}

// Five timed runs of each, taken in turn after one untimed run of each, so that neither side
// meets a cold heap or another load alone.
template <typename F, typename G>
void timesInTurn(F ours, G bare, std::vector<double> &oursMs, std::vector<double> &bareMs)
{
    // One untimed call of each first; its results are not recorded.
    ours();
    bare();
    // Each round times ours and then bare back to back, so both see the same load at nearly the
    // same moment.
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        ours();
        oursMs.push_back(msSince(start));
        start = Clock::now();
        bare();
        bareMs.push_back(msSince(start));
    }
}

void report(const char *what, const std::vector<double> &ours, const std::vector<double> &base)
{
    // The max with 1e-9 keeps the ratio finite when the bare median rounds to zero.
    std::printf("%-44s ours %8.1f ms (p90 %8.1f)  bare %8.1f ms  ratio %.2f (goal <= 1.5)\n", what, median(ours),
                percentile(ours, 0.9), median(base), median(ours) / std::max(1e-9, median(base)));
}

void setupWriter(QPdfWriter &writer)
{
    // Both PDF paths share this setup: A4 at 96 dpi with 20-point margins. This makes
    // writer.width() and height() the same for ours and the bare drawing.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(96);
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    widgettest::initEnvironment();
    ZDSettings::instance()->init();
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    QTemporaryDir dir;

    // --grab must be followed by a folder. An index above 0 skips the program name; without a
    // folder argument the timed runs go ahead instead.
    const int grabAt = app.arguments().indexOf(QStringLiteral("--grab"));
    if (grabAt > 0 && grabAt + 1 < app.arguments().size()) {
        const QString folder = app.arguments().at(grabAt + 1);
        BarcodeProgramming codes(nullptr);
        codes.setProductName(QStringLiteral("ZDS-H100"));
        for (const auto &c : {qMakePair(QStringLiteral("ILLSCN"), QStringLiteral("1")), qMakePair(QStringLiteral("DFMSET"), QStringLiteral("0123")),
                              qMakePair(QStringLiteral("ILLPOS"), QStringLiteral("2"))})
            codes.addCommand(c.first, c.second);
        auto *combo = codes.findChild<QComboBox *>(QStringLiteral("typeCombo"));
        for (int type : {1, 5}) {
            combo->setCurrentIndex(combo->findData(type));
            // Each grab is at least 900 x 900, or larger if the size hint asks for more.
            codes.resize(codes.sizeHint().expandedTo(QSize(900, 900)));
            codes.show();
            QApplication::processEvents();
            codes.grab().save(QStringLiteral("%1/setting_codes_type%2.png").arg(folder).arg(type));
        }
        SetCodeDialog interfaces(nullptr);
        interfaces.resize(interfaces.sizeHint().expandedTo(QSize(900, 800)));
        interfaces.show();
        QApplication::processEvents();
        interfaces.grab().save(folder + QStringLiteral("/interface_code.png"));
        // The combo goes back to type 1 before the print preview is built from the sheet widget.
        combo->setCurrentIndex(combo->findData(1));
        PrintWidget preview(codes.sheetWidget(), nullptr);
        preview.show();
        QApplication::processEvents();
        preview.grab().save(folder + QStringLiteral("/print_preview.png"));
        return 0;
    }

    BarcodeProgramming dialog(nullptr);
    auto *typeCombo = dialog.findChild<QComboBox *>(QStringLiteral("typeCombo"));
    // The 500 entries are TST000 to TST499, with value i*7; for example, i = 42 gives TST042 with
    // "294".
    for (int i = 0; i < 500; ++i)
        dialog.addCommand(QStringLiteral("TST%1").arg(i, 3, 10, QLatin1Char('0')), QString::number(i * 7));
    MakeBarcodeWidget *sheet = dialog.sheetWidget();

    for (int type : {1, 5}) {
        typeCombo->setCurrentIndex(typeCombo->findData(type));
        // This untimed call fills the sheet for the new type. Only codes that are not fixedCode
        // become the bare side's contents, so the printed symbol count can differ from 500.
        dialog.makeCodes();
        QStringList contents;
        for (const SheetCode &c : sheet->sheetCodes())
            if (!c.fixedCode)
                contents << c.content;
        std::vector<double> ours, base;
        timesInTurn([&] { dialog.makeCodes(); },
                    [&] {
                        // The bitmaps are kept in a list, so the bare side also pays for holding
                        // every result, not just for encoding.
                        QList<QBitmap> kept;
                        for (const QString &c : contents)
                            kept.append(bareSymbol(type, c));
                    },
                    ours, base);
        char what[80];
        std::snprintf(what, sizeof what, "makeCodes, 500 entries, type %d (%d symbols)", type, int(contents.size()));
        report(what, ours, base);
    }

    // The PDF comparison always uses the Code 128 sheet.
    typeCombo->setCurrentIndex(typeCombo->findData(1));
    dialog.makeCodes();
    int pages = 0;
    std::vector<double> pdf, barePdf;
    timesInTurn([&] {
        QFile file(dir.filePath(QStringLiteral("ours.pdf")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QPdfWriter writer(&file);
        setupWriter(writer);
        QPainter painter(&writer);
        sheet->printSheet(&painter, &writer);
        painter.end();
    },
    [&] {
        QFile file(dir.filePath(QStringLiteral("bare.pdf")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QPdfWriter writer(&file);
        setupWriter(writer);
        QPainter painter(&writer);
        // Placements are asked for with the writer's page size in device pixels and the painter's
        // line height. The i-th placement draws the i-th sheet code's image.
        const auto placed = sheet->pagePlacements(writer.width(), writer.height(), painter.fontMetrics().height());
        int page = 0;
        for (int i = 0; i < placed.size(); ++i) {
            // Placements are taken in order. Pages are added until the writer reaches the page the
            // current placement names.
            while (page < placed.at(i).page) {
                writer.newPage();
                ++page;
            }
            painter.drawPixmap(placed.at(i).box, sheet->sheetCodes().at(i).image);
        }
        // The last page index plus one is stored. The value printed comes from the final bare run.
        pages = page + 1;
        painter.end();
    },
    pdf, barePdf);
    char what[80];
    std::snprintf(what, sizeof what, "PDF of the 500-code sheet (%d pages)", pages);
    report(what, pdf, barePdf);

    dialog.show();
    auto *slider = dialog.findChild<QSlider *>(QStringLiteral("verticalSlider"));
    std::vector<double> steps;
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        // The value alternates between 2 and 3, so every set is a real change that triggers the
        // re-layout.
        slider->setValue(slider->value() == 2 ? 3 : 2);
        // repaint() paints synchronously, so the painting falls inside the measured time.
        sheet->repaint();
        steps.push_back(msSince(start));
    }
    std::printf("%-44s %8.1f ms median (p90 %8.1f), sheet %d px high\n", "one slider step, re-layout and repaint",
                median(steps), percentile(steps, 0.9), sheet->height());
    return 0;
}
