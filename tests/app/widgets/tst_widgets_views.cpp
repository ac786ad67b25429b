// The setting-page display widgets: image clip label, chunked text view, small layout widgets,
// full-screen view and elided label, navigation button, result state and statistics.

#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "widgets/FullScreenWidget.h"
#include "widgets/ImageClipLabel.h"
#include "widgets/LabelEx.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/LazyPlainTextEdit.h"
#include "widgets/NavButton.h"
#include "widgets/ResultStaticsWidget.h"

#include <QAction>
#include <QBuffer>
#include <QButtonGroup>
#include <QClipboard>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

namespace {
// Encodes a solid-colour image to PNG in memory, so setImage receives encoded bytes as it would
// from any image source.
QByteArray pngBytes(int w, int h, QColor color = Qt::blue)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds the move event by hand so that it carries the held buttons; passing NoButton gives a
// hover move.
void move(QWidget *widget, QPoint to, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// An angle delta of 120 is one standard wheel step upward. The event goes to the viewport, which
// is the widget a scroll area receives wheel events on.
void sendWheelUp(QAbstractScrollArea *widget)
{
    const QPointF at(10, 10);
    QWheelEvent event(at, widget->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget->viewport(), &event);
}

// Lists marker numbers in document order, and adds -99 after any marker block that is visible. One
// comparison then catches both wrong chunks and a marker that is shown.
QList<int> markers(const LazyPlainTextEdit &view)
{
    QList<int> numbers;
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
        const int number = LazyPlainTextEdit::markerNumber(block);
        if (number >= 0) {
            numbers << number;
            if (block.isVisible())
                numbers << -99; // a shown marker is a fault
        }
    }
    return numbers;
}

// Sends Ctrl+C as a key event, so the clipboard text comes from the view's own key handling.
void copy(LazyPlainTextEdit &view)
{
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
}
} // namespace

class TestViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    }

    void textKeys()
    {
        // Every key these widgets show has its entry in both language files.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("zh_cn")}) {
            TextMap texts;
            // Reads both language files directly, so a key missing from the non-loaded language is
            // caught too.
            QVERIFY(ZDI18nUtil::readLanguageFile(ZDConfig::instance()->resourcesPath() + "/i18n/" + language + ".xml", texts));
            for (const char *key : {"IDS_FullScreen_Tips", "IDS_Format_Total", "IDS_Format_NG", "IDS_NotRunning", "IDS_Reset"})
                QVERIFY2(!texts.value(key).isEmpty(), key);
            // The total and NG labels fill their count into %1, so both formats must hold that
            // placeholder.
            QVERIFY(texts.value("IDS_Format_Total").contains("%1") && texts.value("IDS_Format_NG").contains("%1"));
        }
    }

    // --- ImageClipLabel -----------------------------------------------------------------------

    void clipLayout_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("label");
        QTest::addColumn<QRect>("imageRect");
        QTest::addColumn<QRect>("clip");
        // Scale 0.5 fits the 200 x 100 image into 100 x 50, centred at y (200 - 50) / 2 = 75. The
        // clip (50, 25, 20, 10) maps to x 50 * 0.5 = 25, y 75 + 12.5 = 87 and size 10 x 5.
        QTest::newRow("wide image in a tall label") << QSize(200, 100) << QSize(100, 200) << QRect(0, 75, 100, 50)
                                                   << QRect(25, 87, 10, 5);
        // Here the image becomes 50 x 100, centred at x 75. The clip maps to x 75 + 25 = 100 and y
        // 12.5 = 12.
        QTest::newRow("tall image in a wide label") << QSize(100, 200) << QSize(200, 100) << QRect(75, 0, 50, 100)
                                                   << QRect(100, 12, 10, 5);
    }

    void clipLayout()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, label);
        QFETCH(QRect, imageRect);
        QFETCH(QRect, clip);
        ImageClipLabel view;
        view.resize(label);
        view.show();
        view.setImage(pngBytes(image.width(), image.height()), QRect(50, 25, 20, 10));
        QCOMPARE(view.imageRect(), imageRect);
        QCOMPARE(view.clipRect(), clip);
        QCOMPARE(view.scale(), 0.5);
    }

    void clipDrag_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<QRect>("clip");
        // Label 200 x 300, image 200 x 200 at (0, 50), scale 1, clip (50, 100, 40, 40).
        QTest::newRow("stops at the right edge, moves down")
            << QPoint(70, 120) << QList<QPoint>{QPoint(71, 121), QPoint(199, 130)} << QRect(51, 110, 40, 40);
        // Each move shifts the clip by the pointer's step: (+10, -10) twice takes (50, 100) to
        // (70, 80).
        QTest::newRow("within the image")
            << QPoint(70, 120) << QList<QPoint>{QPoint(80, 110), QPoint(90, 100)} << QRect(70, 80, 40, 40);
        // A press at (52, 102), just inside the clip's top-left corner, does not drag the clip.
        QTest::newRow("from a corner handle: no move")
            << QPoint(52, 102) << QList<QPoint>{QPoint(53, 103), QPoint(62, 112)} << QRect(50, 100, 40, 40);
        // (70, 119) moves the clip to y 99, then the pointer leaves the image above y 50. Back at
        // (70, 90), the clip ends 30 above the press, at 100 - 30 = 70.
        QTest::newRow("outside the image, then back by the whole distance")
            << QPoint(70, 120) << QList<QPoint>{QPoint(70, 119), QPoint(70, 20), QPoint(70, 10), QPoint(70, 90)}
            << QRect(50, 70, 40, 40);
    }

    void clipDrag()
    {
        QFETCH(QPoint, press);
        QFETCH(QList<QPoint>, moves);
        QFETCH(QRect, clip);
        ImageClipLabel view;
        view.resize(200, 300);
        view.show();
        view.setImage(pngBytes(200, 200), QRect(50, 50, 40, 40));
        // The 200 x 200 image is drawn at scale 1 from y (300 - 200) / 2 = 50, so the image clip
        // at y 50 shows at y 100.
        QCOMPARE(view.clipRect(), QRect(50, 100, 40, 40));
        // The hover reaches the press point before the button goes down, as a real pointer would.
        move(&view, press, Qt::NoButton);
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, press);
        for (const QPoint &to : moves)
            move(&view, to);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, moves.last());
        QCOMPARE(view.clipRect(), clip);
    }

    void clipPick()
    {
        ImageClipLabel view;
        view.resize(200, 300);
        view.show();
        // The 400 x 400 image is shown at scale 0.5, as 200 x 200 from y 50.
        view.setImage(pngBytes(400, 400), QRect());
        view.setClickMode(true);
        QSignalSpy spy(&view, &ImageClipLabel::mouseClick);
        // A click above the image emits nothing and keeps click mode on. The grab then finds the
        // outline colour on the image's top edge at y 50.
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20)); // above the image
        QVERIFY(view.clickMode());
        QCOMPARE(view.grab().toImage().pixelColor(100, 50), QColor(Qt::green)); // image outlined
        // Label (0, 50) is image (0, 0). After a pick, click mode switches off until it is set
        // again.
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(0, 50));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toPoint(), QPoint(0, 0));
        QVERIFY(!view.clickMode());
        view.setClickMode(true);
        // Label (101, 151) maps to image ((101 - 0) * 2, (151 - 50) * 2) = (202, 202).
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(101, 151));
        QCOMPARE(spy.last().at(0).toPoint(), QPoint(202, 202));
    }

    void clipWithoutImage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The rows are a null array, bytes that cannot be decoded and an empty but non-null array.
        QTest::newRow("never set") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x89PNG broken camera reply", 24);
        QTest::newRow("empty") << QByteArray("");
    }

    void clipWithoutImage()
    {
        QFETCH(QByteArray, bytes);
        ImageClipLabel view;
        view.resize(200, 300);
        view.show();
        view.setImage(pngBytes(200, 200), QRect(50, 50, 40, 40));
        const QRect clip = view.clipRect();
        // Each row first loads a valid image and then replaces it, so the checks below show that
        // the bad input clears the old picture.
        if (!bytes.isNull())
            view.setImage(bytes, QRect(10, 10, 20, 20));
        else
            view.setImage(QByteArray(), QRect());
        QVERIFY(view.sourcePixmap.isNull());
        QVERIFY(view.imageRect().isEmpty());
        QCOMPARE(view.scale(), 1.0);
        // Without an image, the scale returns to 1 and the clip rectangle keeps its previous
        // value.
        QCOMPARE(view.clipRect(), clip);
        QVERIFY(view.pixmap(Qt::ReturnByValue).isNull());
        view.setClickMode(true);
        QSignalSpy picks(&view, &ImageClipLabel::mouseClick);
        QSignalSpy moves(&view, &ImageClipLabel::clipImageChanged);
        // With no image, neither a click nor a drag emits anything, and click mode stays on.
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(70, 120));
        move(&view, QPoint(80, 130));
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(80, 130));
        QCOMPARE(picks.count(), 0);
        QCOMPARE(moves.count(), 0);
        QVERIFY(view.clickMode());
        // The final resize and paint run the layout and paint code with no image loaded; the test
        // passes if they complete.
        view.resize(300, 300);
        view.grab();
    }

    void clipFloatingWidget()
    {
        QWidget parent;
        parent.resize(300, 200);
        auto *view = new ImageClipLabel(&parent);
        view->setGeometry(9, 0, 200, 100);
        auto *strip = new QWidget(view);
        strip->resize(60, 20);
        view->setFloatingWidget(strip);
        // The 60 x 20 strip is centred horizontally, (200 - 60) / 2 = 70, and placed at 100 - 20 -
        // 10 = 70, ten pixels above the label's bottom.
        QCOMPARE(strip->pos(), QPoint(70, 70));
        auto *sibling = new QWidget(&parent); // a widget beside the label: the label's offset counts
        sibling->resize(60, 20);
        view->setFloatingWidget(sibling);
        // A widget beside the label is placed in the parent's coordinates, so the label's x of 9
        // is added: 70 + 9 = 79.
        QCOMPARE(sibling->pos(), QPoint(79, 70));
        view->setImage(pngBytes(10, 10), QRect());
        view->resize(240, 120);
        parent.show();
        // After the resize to 240 x 120, the sibling moves to x 9 + (240 - 60) / 2 = 99 and y 120
        // - 20 - 10 = 90.
        QCOMPARE(sibling->pos(), QPoint(9 + 90, 90));
    }

    // --- LazyPlainTextEdit --------------------------------------------------------------------

    void lazyChunks()
    {
        LazyPlainTextEdit view;
        view.resize(400, 300);
        view.show();
        view.appendLine("first");
        // The first line opens chunk 0, whose hidden marker block is the document's first block.
        QCOMPARE(markers(view), QList<int>{0});
        QCOMPARE(view.document()->firstBlock().text(), QString("_CHUNK_STRART_0"));
        for (int i = 1; i <= 1000; ++i)
            view.appendLine(QString("line %1").arg(i));
        QCOMPARE(view.storedChunkCount(), 1);
        QCOMPARE(markers(view), (QList<int>{0, 1})); // the 1001st line opened chunk 1
        // allText ends every line with "\r\n", so the number of line ends equals the number of
        // lines appended.
        QCOMPARE(view.allText().count("\r\n"), 1001);
        for (int i = 0; i < 9000; ++i)
            view.appendLine(QString("more %1").arg(i));
        // At the bottom: the current chunk and three stored ones.
        QCOMPARE(markers(view), (QList<int>{7, 8, 9, 10}));
        // 10001 lines span chunks 0 to 10. The document holds only some of them, but allText still
        // returns every line.
        QCOMPARE(view.allText().count("\r\n"), 10001);
        QVERIFY(view.allText().startsWith("first\r\nline 1\r\n"));
        view.clearAll();
        view.appendLine("again\nwith a line break"); // a reply holding a line break
        // A line holding "\n" is stored as one line: allText keeps the inner break and adds "\r\n"
        // only at the end.
        QCOMPARE(markers(view), QList<int>{1});
        QCOMPARE(view.allText(), QString("again\nwith a line break\r\n"));
    }

    void lazyTrimAtTop()
    {
        LazyPlainTextEdit view;
        view.resize(400, 300);
        view.show();
        // Looking at the very top while chunks switch: six stored chunks stay besides the current.
        for (int i = 0; i < 2000; ++i)
            view.appendLine(QString("line %1").arg(i));
        // With the view held at the top while 8001 more lines arrive, chunks 4 to 10 are kept in
        // the document.
        view.verticalScrollBar()->setValue(0);
        for (int i = 0; i < 8001; ++i)
            view.appendLine(QString("line %1").arg(i));
        QCOMPARE(markers(view), (QList<int>{4, 5, 6, 7, 8, 9, 10}));
    }

    void lazyStoredLimit()
    {
        LazyPlainTextEdit view;
        // The view is never shown here, so the stored-chunk limit is reached without any viewport.
        for (int i = 0; i < 53 * 1000; ++i)
            view.appendLine(QString::number(i));
        // 51 stored after the drop before storing the 52nd, plus the current chunk.
        QCOMPARE(view.storedChunkCount(), 51);
        QVERIFY(view.allText().startsWith("1000\r\n"));
        QCOMPARE(view.allText().count("\r\n"), 52000);
    }

    void lazyWheelLoads()
    {
        LazyPlainTextEdit view;
        view.resize(400, 300);
        view.show();
        for (int i = 0; i < 5500; ++i)
            view.appendLine(QString("line %1").arg(i));
        // 5500 lines make chunks 0 to 5, and the document shows the current chunk and three before
        // it.
        QCOMPARE(markers(view), (QList<int>{2, 3, 4, 5}));
        const QString all = view.allText();
        // A wheel step scrolls three lines up; then the load must not move the text.
        view.verticalScrollBar()->setValue(2);
        // Records the line at the top at scroll value 2. A wheel step from 5, three lines up,
        // should come back to it once chunk 1 is loaded above.
        const QString topLine = view.cursorForPosition(QPoint(5, 5)).block().text();
        view.verticalScrollBar()->setValue(5);
        sendWheelUp(&view);
        QCOMPARE(markers(view), (QList<int>{1, 2, 3, 4, 5}));
        // The text under the user's eyes stays.
        QCOMPARE(view.cursorForPosition(QPoint(5, 5)).block().text(), topLine);
        // Repeated wheel steps at the top load chunk 0. The document then holds all 5500 lines
        // plus six markers, and allText is unchanged.
        for (int i = 0; i < 10; ++i) {
            view.verticalScrollBar()->setValue(0);
            sendWheelUp(&view);
        }
        QCOMPARE(markers(view), (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(view.allText(), all);
        QCOMPARE(view.document()->blockCount(), 5500 + 6);
    }

    void lazyBlockLimit()
    {
        // The console's limit: wheel loads stop before the document would drop lines.
        LazyPlainTextEdit view;
        // 40500 lines make 41 chunks; 45 wheel steps at the top try to load more chunks than 30000
        // blocks can hold.
        view.setMaximumBlockCount(30000);
        view.resize(400, 300);
        view.show();
        for (int i = 0; i < 40500; ++i)
            view.appendLine(QString("line %1").arg(i));
        const QString all = view.allText();
        for (int i = 0; i < 45; ++i) {
            view.verticalScrollBar()->setValue(0);
            sendWheelUp(&view);
        }
        QVERIFY(view.document()->blockCount() <= 30000);
        const QList<int> shown = markers(view);
        QVERIFY(!shown.contains(-99));
        // The markers still in the document must be consecutive, start at the first block and all
        // be hidden.
        for (int i = 1; i < shown.size(); ++i)
            QCOMPARE(shown.at(i), shown.at(i - 1) + 1);
        QCOMPARE(LazyPlainTextEdit::markerNumber(view.document()->firstBlock()), shown.first());
        QCOMPARE(view.allText(), all);
    }

    void lazyCopy()
    {
        LazyPlainTextEdit view;
        view.resize(400, 300);
        view.show();
        for (int i = 0; i < 1500; ++i)
            view.appendLine(QString("line %1").arg(i));
        // Copying the whole document gives exactly allText, with its "\r\n" endings.
        view.selectAll();
        copy(view);
        QCOMPARE(QApplication::clipboard()->text(), view.allText());
        // Lines 998 to 1001 across the chunk boundary: no marker line.
        QTextCursor cursor(view.document()->findBlockByNumber(999)); // block 0 is the marker
        cursor.setPosition(view.document()->findBlockByNumber(1003).position() + 3, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        copy(view);
        QCOMPARE(QApplication::clipboard()->text(), QString("line 998\nline 999\nline 1000\nlin"));
        QApplication::clipboard()->setText("kept");
        view.moveCursor(QTextCursor::End);
        // Copying with an empty selection leaves the clipboard as it was.
        copy(view); // no selection: nothing copied
        QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
    }

    void lazyMarkerLookingLines()
    {
        // Device replies may start with the marker text: they are lines like any other.
        LazyPlainTextEdit view;
        view.resize(400, 300);
        view.show();
        const QString fake = "_CHUNK_STRART_0";
        for (int i = 0; i < 2500; ++i)
            view.appendLine(i % 100 == 7 ? QString("_CHUNK_STRART_%1 reply").arg(i) : (i == 8 ? fake : QString::number(i)));
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
            if (block.text().startsWith(fake) && LazyPlainTextEdit::markerNumber(block) < 0)
                QVERIFY2(block.isVisible(), qPrintable(block.text()));
        }
        // The fake lines are not taken as markers: 2500 lines still give only chunks 0 to 2.
        QCOMPARE(markers(view), (QList<int>{0, 1, 2}));
        QTextCursor cursor(view.document()->findBlockByNumber(8)); // lines 7 to 9
        cursor.setPosition(view.document()->findBlockByNumber(10).position() + 1, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        copy(view);
        QCOMPARE(QApplication::clipboard()->text(), QString("_CHUNK_STRART_7 reply\n_CHUNK_STRART_0\n9"));
        QVERIFY(view.allText().contains("\r\n_CHUNK_STRART_0\r\n"));
    }

    // --- small layout widgets -----------------------------------------------------------------

    void listingOptions_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::newRow("row") << 0;
        QTest::newRow("column") << 1;
    }

    void listingOptions()
    {
        QFETCH(int, orientation);
        ListingOptions options;
        // A button added before setOrientation, and a null button, are both left out of the group,
        // which ends with exactly 3 buttons.
        options.addButton(new QPushButton("early", &options), 9); // before the strip: ignored
        options.setOrientation(orientation);
        QList<QPushButton *> buttons;
        for (int i = 0; i < 3; ++i) {
            buttons << new QPushButton(QString("Option %1").arg(i));
            options.addButton(buttons.last(), i);
        }
        options.addButton(nullptr, 5);
        QCOMPARE(options.buttonGroup()->buttons().size(), 3);
        options.resize(600, 400);
        options.show();
        // Buttons are checked exclusively, so clicking 2 after 0 leaves only id 2 checked.
        buttons[0]->click();
        buttons[2]->click();
        QVERIFY(!buttons[0]->isChecked() && buttons[2]->isChecked());
        QCOMPARE(options.buttonGroup()->checkedId(), 2);
        // Centred across the strip: vertically in a row, horizontally in a column.
        auto across = [&](QWidget *w) { return orientation == 0 ? w->mapTo(&options, QPoint()).y() : w->mapTo(&options, QPoint()).x(); };
        // Measures a button across the strip, height in a row and width in a column, to check that
        // it is centred to within one pixel.
        const int extent = orientation == 0 ? buttons[0]->height() : buttons[0]->width();
        const int stripExtent = orientation == 0 ? 400 : 600;
        QTRY_VERIFY(qAbs(across(buttons[0]) - (stripExtent - extent) / 2) <= 1);
        if (orientation == 0) {
            QCOMPARE(buttons[1]->y(), buttons[0]->y());
            QVERIFY(buttons[1]->x() > buttons[0]->x());
            QCOMPARE(options.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        } else {
            QCOMPARE(buttons[1]->x(), buttons[0]->x());
            QVERIFY(buttons[1]->y() > buttons[0]->y());
            QCOMPARE(options.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
        // The second call checks that removing stretches again is harmless. Without stretches, the
        // first button sits at the start of the strip.
        options.removeStretches();
        options.removeStretches();
        if (orientation == 1)
            QTRY_COMPARE(across(buttons[0]), 0); // moved to the start of the strip
        else
            QCOMPARE(buttons[0]->mapTo(&options, QPoint()).x(), 0);
        // Deleting a button removes it from its QButtonGroup.
        delete buttons[1]; // owners remove options by deleting them
        QCOMPARE(options.buttonGroup()->buttons().size(), 2);
    }

    void panelPlacing_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("singleRow");
        QTest::addColumn<QList<QPoint>>("cells");
        QTest::addColumn<int>("rows");
        // With 2 columns, widget 2 has the "singlerow" property, so it spans both columns on a row
        // of its own. Widget 3 then starts row 2, giving 3 rows.
        QTest::newRow("2 columns, third across") << 2 << 4 << 2
                                                << QList<QPoint>{{0, 0}, {0, 1}, {1, 0}, {2, 0}} << 3;
        QTest::newRow("3 columns, one widget") << 3 << 1 << -1 << QList<QPoint>{{0, 0}} << 1;
        QTest::newRow("2 columns, full rows") << 2 << 4 << -1 << QList<QPoint>{{0, 0}, {0, 1}, {1, 0}, {1, 1}} << 2;
    }

    void panelPlacing()
    {
        QFETCH(int, columns);
        QFETCH(int, count);
        QFETCH(int, singleRow);
        QFETCH(QList<QPoint>, cells);
        QFETCH(int, rows);
        PanelWidget panel;
        panel.setColumnCount(columns);
        // A column count of 0 is ignored, so the earlier count stays.
        panel.setColumnCount(0);
        QCOMPARE(panel.columnCount(), columns);
        QList<QWidget *> widgets;
        for (int i = 0; i < count; ++i) {
            widgets << new QLabel(QString::number(i));
            if (i == singleRow)
                widgets.last()->setProperty("singlerow", true);
        }
        QCOMPARE(panel.setWidgets(widgets), rows);
        for (int i = 0; i < count; ++i) {
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            panel.grid()->getItemPosition(panel.grid()->indexOf(widgets[i]), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(QPoint(row, column), cells[i]);
            QCOMPARE(columnSpan, i == singleRow ? columns : 1);
        }
        // With fewer widgets than columns, a spacer fills the last column of row 0.
        if (count < columns) {
            QLayoutItem *spacer = panel.grid()->itemAtPosition(0, columns - 1);
            QVERIFY(spacer && spacer->spacerItem());
        }
    }

    void panelRowsComeBack()
    {
        PanelWidget panel;
        panel.setColumnCount(2);
        QPointer<QWidget> a = new QLabel("a"), b = new QLabel("b"), c = new QLabel("c");
        // Widgets that the owner has taken back, by setting their parent to null, survive the next
        // setWidgets. Widget c, still in the panel, is deleted.
        panel.setWidgets({a, b, c});
        for (QWidget *w : {a.data(), b.data()})
            w->setParent(nullptr); // the owner takes its rows out
        panel.setWidgets({a, b});
        QVERIFY(a && b);
        QVERIFY(!c); // still in the panel: deleted
        QCOMPARE(a->parentWidget(), b->parentWidget());
        // clearWidgets deletes every widget still in the panel and empties the grid.
        panel.clearWidgets();
        QVERIFY(!a && !b);
        QCOMPARE(panel.grid()->count(), 0);
    }

    void progressLooks()
    {
        ProgressWidget bar;
        bar.resize(200, 20);
        // An offset of 0.5 on a 200-wide bar puts the highlight from x 50 to 150, so x 100 shows
        // the highlight colour and x 20 the track colour.
        bar.delegate()->setOffset(0.5); // highlight from x 50 to 150
        QImage image = bar.grab().toImage();
        QCOMPARE(image.pixelColor(100, 10), QColor(0, 188, 212));
        QCOMPARE(image.pixelColor(20, 10), QColor(224, 224, 224));
        // A disabled bar draws no highlight. Near the top edge, at y 2, the pixel is transparent
        // or not the track colour.
        bar.setEnabled(false);
        image = bar.grab().toImage();
        QCOMPARE(image.pixelColor(100, 10), QColor(224, 224, 224));
        QCOMPARE(image.pixelColor(100, 2).alpha() == 0 || image.pixelColor(100, 2) != QColor(224, 224, 224), true);
    }

    void overlayScrollArea()
    {
        OverlayScrollArea area;
        area.setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        content->setMinimumHeight(1000);
        area.setWidget(content);
        area.resize(200, 150);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The margins follow the scroll bars only at the next resize, hence the one-pixel change
        // after showing.
        area.resize(201, 150); // margins follow the bars at the next resize
        QTRY_VERIFY(area.verticalScrollBar()->isVisible());
        // The content keeps the full width of 201, so the vertical bar is drawn over it.
        QCOMPARE(content->width(), 201); // under the bar, not beside it
        QCOMPARE(area.style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, &area), 0);
    }

    // --- FullScreenWidget and LabelEx ---------------------------------------------------------

    void fullScreen_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::addColumn<bool>("deleteInHandler");
        QTest::newRow("Esc") << false << false;
        QTest::newRow("Esc, deleted in the handler") << false << true;
        QTest::newRow("close") << true << false;
        QTest::newRow("close, deleted in the handler") << true << true;
    }

    void fullScreen()
    {
        QFETCH(bool, byClose);
        QFETCH(bool, deleteInHandler);
        QWidget view;
        auto *layout = new QVBoxLayout(&view);
        auto *image = new QLabel("image area");
        layout->addWidget(image);
        view.show();
        auto *full = new FullScreenWidget(image);
        QPointer<FullScreenWidget> guard = full;
        // The constructor moves the content into its own full-screen window, with a tips label
        // that lets mouse events pass through.
        QCOMPARE(image->window(), full);
        QVERIFY(full->isFullScreen());
        QVERIFY(full->tips()->testAttribute(Qt::WA_TransparentForMouseEvents));
        int released = 0;
        // stateChanged(false) arrives with the content already parentless. The handler puts it
        // back and may delete the full-screen widget from inside the signal.
        connect(full, &FullScreenWidget::stateChanged, &view, [&](bool state) {
            QVERIFY(!state);
            ++released;
            QVERIFY(!image->parentWidget());
            layout->addWidget(image); // the owner takes its content back
            if (deleteInHandler)
                delete full;
        });
        if (byClose) {
            full->close();
            QTRY_COMPARE(released, 1);
        } else {
            // Escape is the widget's only action, and triggering it reports the change
            // synchronously.
            const auto actions = full->actions();
            QCOMPARE(actions.size(), 1);
            QCOMPARE(actions.first()->shortcut(), QKeySequence(Qt::Key_Escape));
            actions.first()->trigger();
            QCOMPARE(released, 1);
        }
        QCOMPARE(image->parentWidget(), &view);
        if (deleteInHandler) {
            QVERIFY(!guard);
            return;
        }
        // Unless the handler deleted it, the widget stays visible; a second Escape and a close
        // must not report again.
        QVERIFY(full->isVisible()); // stays until the owner deletes it
        full->actions().first()->trigger();
        full->close();
        // A close that gave the content back again would do it from a zero timer set before
        // this one.
        bool after = false;
        QTimer::singleShot(0, &view, [&after] { after = true; });
        QTRY_VERIFY(after);
        QCOMPARE(released, 1);
        delete full;
    }

    void fullScreenTips()
    {
        // The content has no other parent, so it is deleted together with this window.
        FullScreenWidget full(new QWidget); // the content stays in the window and goes with it
        FullScreenTips *tips = full.tips();
        QVERIFY(tips->isVisible());
        QVERIFY(!tips->text().isEmpty() && !tips->text().startsWith('#'));
        auto *fade = tips->findChild<QSequentialAnimationGroup *>();
        QVERIFY(fade);
        // The tips are translated text and fade out over 5000 ms; jumping to the end hides them.
        QCOMPARE(fade->state(), QAbstractAnimation::Running);
        QCOMPARE(fade->duration(), 5000);
        fade->setCurrentTime(5000);
        QVERIFY(!tips->isVisible());
        // Showing the tips again does not restart the fade.
        tips->show(); // fades only once per label
        QCOMPARE(fade->state(), QAbstractAnimation::Stopped);
    }

    void labelElides()
    {
        LabelEx label;
        label.resize(100, 20);
        const QString longText = "A device alias far too long for the row";
        label.setText(longText);
        // Each grab paints the label before its elision state and tooltip are read.
        label.grab();
        QVERIFY(label.isElided());
        // While elided, the tooltip holds the full text. Once the text fits again, the tooltip is
        // cleared.
        QCOMPARE(label.toolTip(), longText);
        label.setText("Short");
        label.grab();
        QVERIFY(!label.isElided());
        QCOMPARE(label.toolTip(), QString()); // no stale text
        // A tooltip set by the owner is kept across later text changes.
        label.setToolTip("set by the owner");
        label.setText("Another");
        label.grab();
        QCOMPARE(label.toolTip(), QString("set by the owner"));
        label.setText(longText);
        label.grab();
        label.resize(600, 20); // widened: the full text again
        label.grab();
        QVERIFY(!label.isElided());
    }

    // --- NavButton ----------------------------------------------------------------------------

    void navButtonLooks()
    {
        NavButton button;
        button.setText("Camera");
        button.resize(120, 60);
        button.setChecked(true);
        QImage image = button.grab().toImage();
        // When checked, a marker line is drawn at x 1 over the background colour, and white text
        // appears only from x 20 on.
        QCOMPARE(image.pixelColor(1, 30), QColor(0, 187, 158)); // the marker line
        QCOMPARE(image.pixelColor(10, 30), QColor(80, 80, 80));
        bool whiteBefore20 = false, whiteAfter = false;
        for (int x = 3; x < 120; ++x)
            for (int y = 0; y < 60; ++y)
                (x < 20 ? whiteBefore20 : whiteAfter) |= image.pixelColor(x, y) == QColor(Qt::white);
        QVERIFY(!whiteBefore20 && whiteAfter);
        button.setShowLine(false);
        // With the line turned off, x 1 shows the background.
        QCOMPARE(button.grab().toImage().pixelColor(1, 30), QColor(80, 80, 80));

        QPixmap red(64, 32);
        red.fill(Qt::red);
        button.setShowIcon(true);
        button.setIconSize(QSize(40, 40));
        button.setIconNormal(red);
        // The icon is not drawn while the button is checked.
        QCOMPARE(button.grab().toImage().pixelColor(30, 30), QColor(80, 80, 80)); // checked: no icon
        button.setChecked(false);
        image = button.grab().toImage();
        // The 64 x 32 icon is fitted into 40 x 40 keeping its shape, so red covers y 10 to 29 and
        // x 10 to 49.
        QCOMPARE(image.pixelColor(30, 12), QColor(Qt::red)); // 40 x 20 from (10, 10)
        QCOMPARE(image.pixelColor(30, 31), QColor(230, 230, 230));
        QCOMPARE(image.pixelColor(48, 20), QColor(Qt::red));
        QCOMPARE(image.pixelColor(51, 20), QColor(230, 230, 230));
    }

    // --- ResultStateWidgetEx and ResultStaticsWidget ------------------------------------------

    void resultStatics_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("picture");
        QTest::newRow("not running") << -1 << QColor(0x8c, 0x8c, 0x8c);
        QTest::newRow("NG") << 0 << QColor(0xe5, 0x48, 0x4d);
        QTest::newRow("OK") << 1 << QColor(0x06, 0xb7, 0x5b);
        // Any state other than -1 or 0 is drawn as OK.
        QTest::newRow("any other value is OK") << 5 << QColor(0x06, 0xb7, 0x5b);
    }

    void resultStatics()
    {
        QFETCH(int, state);
        QFETCH(QColor, picture);
        ResultStaticsWidget statics;
        statics.resize(400, 140);
        // Before any result, the title shows "-" and the total shows "Total: -".
        QCOMPARE(statics.titleLabel()->text(), QString("-"));
        QCOMPARE(statics.totalLabel()->text(), QString("Total: -"));
        statics.setResult(state, 3, 2);
        QCOMPARE(statics.stateWidget()->state(), state);
        // The total is the sum of the two counts, 3 + 2 = 5, and NG shows the second count.
        QCOMPARE(statics.totalLabel()->text(), QString("Total: 5"));
        QCOMPARE(statics.ngLabel()->text(), QString("NG: 2"));
        QCOMPARE(statics.stateWidget()->grab().toImage().pixelColor(10, 60), picture);
        // A new title resets the state to -1 and both counts to 0.
        statics.setTitle("Station 1");
        QCOMPARE(statics.titleLabel()->text(), QString("Station 1"));
        QCOMPARE(statics.stateWidget()->state(), -1);
        QCOMPARE(statics.totalLabel()->text(), QString("Total: 0"));
        QCOMPARE(statics.ngLabel()->text(), QString("NG: 0"));
        statics.show();
        // The 24 x 24 reset button sits 12 pixels from the top and from the right edge: 400 - 12 -
        // 24 = 364.
        QCOMPARE(statics.resetButton()->geometry(), QRect(364, 12, 24, 24));
        QSignalSpy reset(&statics, &ResultStaticsWidget::reset);
        statics.resetButton()->click();
        QCOMPARE(reset.count(), 1);
    }
};

QTEST_MAIN(TestViews)
#include "tst_widgets_views.moc"
