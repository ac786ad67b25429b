// The result table pane (rows, cap, tool bar, cell painting), its copy, export and column choice,
// and the text pane, offscreen. Exported .xls files are read back by xlrd.

#include "TestSupport.h"
#include "FileSizeLimit.h"
#include "ScannerViewTestFrames.h"
#include "WidgetTestEnv.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "scannerview/BCodeImageWall.h"
#include "scannerview/ResultOutputNetWidget.h"
#include "scannerview/ResultOutputTable.h"
#include "scannerview/ResultOutputWidget.h"
#include "scannerview/SetResultOutputFieldDlg.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LazyPlainTextEdit.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <memory>


using namespace scannerviewtest;

namespace {

// The address the pane's parser takes as its own and the owner that plainInfo gives every result,
// so a row built from plainInfo counts as an own read unless a test changes strOwnerIP.
const QString kOwnIp = QStringLiteral("10.0.0.5");

// A ResultOutputNetWidget set up the way the tests need it; m_bDataOnly is set before setupPane
// runs, so the pane is built in the chosen mode from the start.
struct Pane
{
    ResultOutputNetWidget widget;
    explicit Pane(bool dataOnly = false)
    {
        widget.m_bDataOnly = dataOnly;
        widget.setupPane();
        // Rows whose owner IP differs from this one are foreign, and the rows test expects their
        // detail columns to stay empty.
        widget.m_parser.m_strOwnIp = kOwnIp;
        // A fixed 1280 by 800 size gives the table a real viewport, which the scroll checks in
        // capAndScroll need.
        widget.resize(1280, 800);
    }
    // Reads a cell as text from the model. The tests below map the columns as 0 symbology, 1 data,
    // 2 length, 3 PPM, 4 score, 5 owner IP, 6 MAC, 7 SN, 8 quality, 9 time, 10 lib and 11 AI.
    QString cell(int row, int column) const { return widget.model()->cellValue(row, column).toString(); }
    int rows() const { return widget.model()->rowCount(); }
};

// Fills every field with a fixed value. The length is the byte count of the data, so "数据1" gives
// "7" (3 + 3 + 1 UTF-8 bytes), which the workbook check expects in column 2.
STRUCT_BARCODE_INFO plainInfo(const QByteArray &data)
{
    STRUCT_BARCODE_INFO info;
    info.byteData = data;
    info.strSymbology = QStringLiteral("QR Code");
    info.strLength = QString::number(data.size());
    info.strPPM = QStringLiteral("2.50");
    info.strScore = QStringLiteral("7");
    info.strOwnerIP = kOwnIp;
    info.strOwnerMAC = QStringLiteral("MAC");
    info.strOwnerSN = QStringLiteral("SN");
    info.strQuality = QStringLiteral("A");
    info.strTime = QStringLiteral("12");
    info.strConfigLib = QStringLiteral("Lib");
    info.strAI = QStringLiteral("1");
    return info;
}

// The toasts shown over `parent` so far, by text.
QStringList toastsOver(QWidget *parent)
{
    QStringList texts;
    // findChildren searches the whole subtree. init deletes earlier toasts, so the list holds only
    // those raised by the current test.
    for (ToastLabel *toast : parent->findChildren<ToastLabel *>())
        texts << toast->text();
    return texts;
}

// If the file cannot be opened, the result is a marker instead of empty bytes, so a missing file
// cannot pass as an empty expected file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// m_main stands in for the application's main frame; toasts raised by the panes land over it, and
// the tests read them from there.
class TestScannerViewPanes : public QObject
{
    Q_OBJECT

    QWidget m_main;

private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        // Every pane needs the device configuration, so if it fails to load the whole run stops
        // here.
        QVERIFY(ZDDeviceConfigs::initInstance());
        // The global frame handle points at m_main for the whole run. cleanupTestCase clears it so
        // nothing keeps a pointer to the member after the test object goes.
        mainFrame = &m_main;
    }
    void cleanupTestCase() { mainFrame = nullptr; }
    // QtTest runs this before every test function. It removes the stored column mask and export
    // folder so each test starts from the defaults, deletes leftover toasts and restores the
    // standard file dialog hooks.
    void init()
    {
        ZDSettings::instance()->remove(QStringLiteral("NetOutputHead"), QStringLiteral("head"));
        ZDSettings::instance()->remove(QStringLiteral("output_export"), QStringLiteral("dir"));
        qDeleteAll(m_main.findChildren<ToastLabel *>());
        fileDialogCalls() = FileDialogCalls::standard();
    }

    // ---- rows

    void rows_data()
    {
        QTest::addColumn<QString>("symbology");
        QTest::addColumn<QString>("ownerIp");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("noRead");
        QTest::addColumn<bool>("detailsShown");
        QTest::addColumn<bool>("lastWasRead");
        // Matching against this list is on the whole message: "NOREA" counts as a read, and with
        // an empty list even "NOREAD" counts as a read.
        const QList<QByteArray> noReads{"NOREAD", "ERR"};
        QTest::newRow("own read") << "QR Code" << kOwnIp << QByteArray("abc") << noReads << true << true;
        QTest::newRow("no owner ip") << "QR Code" << QString() << QByteArray("abc") << noReads << true << true;
        // A result owned by another address hides its details and is not taken as a read.
        QTest::newRow("foreign") << "QR Code" << "10.0.0.9" << QByteArray("abc") << noReads << false << false;
        // An unknown symbology hides the details but still counts as a read.
        QTest::newRow("unknown") << "Unknown" << kOwnIp << QByteArray("abc") << noReads << false << true;
        QTest::newRow("no-read listed") << "QR Code" << kOwnIp << QByteArray("NOREAD") << noReads << true << false;
        QTest::newRow("prefix of a no-read") << "QR Code" << kOwnIp << QByteArray("NOREA") << noReads << true << true;
        QTest::newRow("empty no-read list") << "QR Code" << kOwnIp << QByteArray("NOREAD") << QList<QByteArray>{}
                                             << true << true;
    }
    void rows()
    {
        QFETCH(QString, symbology);
        QFETCH(QString, ownerIp);
        QFETCH(QByteArray, data);
        QFETCH(QList<QByteArray>, noRead);
        QFETCH(bool, detailsShown);
        QFETCH(bool, lastWasRead);
        Pane pane;
        pane.widget.setNoReadMessages(noRead);
        // The flag starts as the opposite of the expected value, so the check after addRow proves
        // that addRow wrote it.
        pane.widget.m_bLastWasRead = !lastWasRead;
        STRUCT_BARCODE_INFO info = plainInfo(data);
        info.strSymbology = symbology;
        info.strOwnerIP = ownerIp;
        pane.widget.addRow(info);
        QCOMPARE(pane.rows(), 1);
        QCOMPARE(pane.widget.m_bLastWasRead, lastWasRead);
        QCOMPARE(pane.cell(0, 0), symbology);
        QCOMPARE(pane.cell(0, 1), QString::fromUtf8(data));
        QCOMPARE(pane.cell(0, 4), QStringLiteral("7"));
        QCOMPARE(pane.cell(0, 5), ownerIp);
        QCOMPARE(pane.cell(0, 7), QStringLiteral("SN"));
        // The detail columns 3 and 8 to 11 are filled only for own results with a known symbology.
        // An empty owner IP counts as own here, as the "no owner ip" row shows.
        const QStringList details{pane.cell(0, 3), pane.cell(0, 8), pane.cell(0, 9), pane.cell(0, 10), pane.cell(0, 11)};
        const QStringList shown{"2.50", "A", "12", "Lib", "1"};
        const QStringList empty{"", "", "", "", ""};
        QCOMPARE(details, detailsShown ? shown : empty);
    }

    // Through the parser: a group frame's foreign result and an own result; short messages and
    // results without data add nothing.
    void messagesThroughTheParser()
    {
        Pane pane;
        pane.widget.appendData(QByteArray("QOMRAX\x10"), true);
        pane.widget.appendData(resultFrame({subRecord({{"Barcode Symbology ID", "21"}}, "")}), true);
        QCOMPARE(pane.rows(), 0);
        // This record names another owner IP, so the row is foreign: its time column stays empty
        // even though the record carries "Barcode Time", and the last-read flag goes false.
        pane.widget.appendData(groupFrame({subRecord({{"Owner IP", "10.0.0.9"}, {"Barcode Symbology ID", "21"},
                                                      {"Barcode Time", "5"}}, "G1", "\x10\x25")}), true);
        QCOMPARE(pane.rows(), 1);
        QVERIFY(!pane.widget.m_bLastWasRead);
        QCOMPARE(pane.cell(0, 9), QString());
        // A result with no "Owner IP" field gets the pane's own address (cell 5). Symbology ID 21
        // appears as "QR Code", and the UTF-8 data decodes to the same text.
        pane.widget.appendData(resultFrame({subRecord({{"Barcode Symbology ID", "21"}, {"Barcode Time", "5"}},
                                                      QString::fromUtf8("测试").toUtf8())}), true);
        QCOMPARE(pane.rows(), 2);
        QVERIFY(pane.widget.m_bLastWasRead);
        QCOMPARE(pane.cell(1, 0), QStringLiteral("QR Code"));
        QCOMPARE(pane.cell(1, 1), QString::fromUtf8("测试"));
        QCOMPARE(pane.cell(1, 5), kOwnIp);
        QCOMPARE(pane.cell(1, 9), QStringLiteral("5"));
    }

    // The 30 001st result drops row 0; the scroll is one 20 ms single shot for a burst.
    void capAndScroll()
    {
        Pane pane;
        // The widget is shown so the view lays out and has a working vertical scroll bar for the
        // final check.
        pane.widget.show();
        // kMaxRows is the cap of 30000 rows that the next check confirms.
        for (int i = 0; i < ResultOutputNetWidget::kMaxRows; ++i) {
            STRUCT_BARCODE_INFO info = plainInfo(QByteArray::number(i));
            pane.widget.addRow(info);
        }
        QCOMPARE(pane.rows(), 30000);
        // addRow starts the timer but does not scroll at once. Because the timer is single shot, a
        // burst of 30000 rows leads to one scroll.
        QVERIFY(pane.widget.m_scrollTimer->isActive());
        QVERIFY(pane.widget.m_scrollTimer->isSingleShot());
        QCOMPARE(pane.widget.m_scrollTimer->interval(), 20);
        STRUCT_BARCODE_INFO last = plainInfo("last");
        pane.widget.addRow(last);
        QCOMPARE(pane.rows(), 30000);
        // Row 0 held "0" before; dropping it shifts every row up, so row 0 now holds "1" and the
        // newest row sits at index 29999.
        QCOMPARE(pane.cell(0, 1), QStringLiteral("1"));
        QCOMPARE(pane.cell(29999, 1), QStringLiteral("last"));
        // QTRY_VERIFY runs the event loop until the timer has fired, and only then is the scroll
        // position checked.
        QTRY_VERIFY(!pane.widget.m_scrollTimer->isActive());
        QTableView *view = pane.widget.tableView();
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    }

    // Tool bar: four buttons, three in compact mode; clear empties the table and signals.
    void toolBar_data()
    {
        QTest::addColumn<bool>("dataOnly");
        QTest::addColumn<QStringList>("buttons");
        // Compact mode has no "custom" button for choosing columns.
        QTest::newRow("full") << false << QStringList{"clear", "copy", "report", "custom"};
        QTest::newRow("compact") << true << QStringList{"clear", "copy", "report"};
    }
    void toolBar()
    {
        QFETCH(bool, dataOnly);
        QFETCH(QStringList, buttons);
        Pane pane(dataOnly);
        QWidget *bar = pane.widget.toolButtons();
        // A second call returns the same widget, so the tool bar is built once and kept.
        QCOMPARE(pane.widget.toolButtons(), bar);
        QStringList names;
        for (ToolButtonEx *b : bar->findChildren<ToolButtonEx *>()) {
            names << b->objectName();
            QCOMPARE(b->size(), QSize(24, 24));
            // Icon paths are the button name plus '0' for normal and '1' for hover, e.g. "clear"
            // gives ":/res/output/clear0.png" and ":/res/output/clear1.png".
            QCOMPARE(b->normalIcon, QStringLiteral(":/res/output/%1.png").arg(b->objectName() + QLatin1Char('0')));
            QCOMPARE(b->hoverIcon, QStringLiteral(":/res/output/%1.png").arg(b->objectName() + QLatin1Char('1')));
            // The normal icon must resolve to a real resource; a wrong path would give a null
            // pixmap.
            QVERIFY(!QIcon(b->normalIcon).pixmap(24, 24).isNull());
        }
        QCOMPARE(names, buttons);
        QCOMPARE(int(bar->layout()->alignment()), 6);
        STRUCT_BARCODE_INFO info = plainInfo("x");
        pane.widget.addRow(info);
        // The spy is created after addRow, so it counts only the clear click.
        QSignalSpy cleared(&pane.widget, &ResultOutputBaseWidget::btnClearCliked);
        bar->findChild<ToolButtonEx *>(QStringLiteral("clear"))->click();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(pane.rows(), 0);
        // Compact mode shows only the data column and stores nothing.
        for (int c = 0; c < 12; ++c)
            QCOMPARE(pane.widget.tableView()->isColumnHidden(c), dataOnly && c != 1);
    }

    void toolTipOnlyInTheDataColumn()
    {
        Pane pane;
        STRUCT_BARCODE_INFO info = plainInfo("tip text");
        pane.widget.addRow(info);
        ResultOutputTableViewModel *model = pane.widget.model();
        // Only the data column has a tool tip, and it holds the full data text.
        QCOMPARE(model->data(model->index(0, 1), Qt::ToolTipRole).toString(), QStringLiteral("tip text"));
        QVERIFY(!model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
        // With one row and twelve columns, row 1 and column 12 are out of range.
        QVERIFY(!model->index(1, 0).isValid());
        QVERIFY(!model->index(0, 12).isValid());
        // The model rejects a negative insert position and a removal of more rows than it holds.
        QVERIFY(!model->insertRows(-1, 1));
        QVERIFY(!model->removeRows(0, 2));
        // Cells can be selected but not edited.
        QCOMPARE(model->flags(model->index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }

    // Selected: #0c3484 with white text; the data column left and top, others centred.
    void delegatePainting()
    {
        Pane pane;
        STRUCT_BARCODE_INFO info = plainInfo("WWWW");
        pane.widget.addRow(info);
        ResultOutputTableViewModel *model = pane.widget.model();
        // The delegate is used on its own and paints into images, so its output can be checked
        // pixel by pixel without the view.
        ResultOutputTableViewDelegate delegate;
        const auto paintCell = [&](int column, bool selected) {
            QImage image(200, 60, QImage::Format_RGB32);
            // The gray fill differs from both the selection color and white, so any pixel the
            // delegate leaves unpainted would show.
            image.fill(Qt::gray);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 200, 60);
            option.state = selected ? QStyle::State_Selected : QStyle::State_None;
            delegate.paint(&painter, option, model->index(0, column));
            return image;
        };
        const QImage selected = paintCell(1, true);
        // The bottom-right corner pixel shows that the selection color fills the whole cell
        // rectangle, not just the area behind the text.
        QCOMPARE(selected.pixelColor(199, 59), QColor(12, 52, 132));
        bool whiteText = false;
        // Looks in the top-left 60 by 20 pixels for a light pixel, which can only come from the
        // white text on the dark fill.
        for (int y = 0; y < 20 && !whiteText; ++y)
            for (int x = 0; x < 60 && !whiteText; ++x)
                whiteText = selected.pixelColor(x, y).lightness() > 200;
        QVERIFY(whiteText);
        // Returns the bounding box of all dark pixels (lightness below 128), which is where the
        // text was drawn on the light background.
        const auto inkBox = [](const QImage &img) {
            QRect box;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixelColor(x, y).lightness() < 128)
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        const QRect left = inkBox(paintCell(1, false));
        QVERIFY(left.isValid());
        QVERIFY2(left.left() < 10 && left.top() < 10, qPrintable(QStringLiteral("%1,%2").arg(left.left()).arg(left.top())));
        // The symbology text must be centred within 6 pixels of (100, 30), the middle of the 200
        // by 60 cell.
        const QRect centred = inkBox(paintCell(0, false));
        QVERIFY(centred.isValid());
        QVERIFY(qAbs(centred.center().x() - 100) < 6 && qAbs(centred.center().y() - 30) < 6);
        // An unselected cell gets a white background, seen in the top-left pixel of the length
        // column.
        QCOMPARE(paintCell(2, false).pixelColor(0, 0), QColor(Qt::white));
    }

    // ---- copy, export, columns

    void columnMask_data()
    {
        // The stored mask has one character per column, and '1' shows that column.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("dataOnly");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("fresh") << QString() << false << "111111111111" << "111111111111";
        // A mask shorter than 12 characters applies where it reaches; the rest of the columns are
        // shown, and the stored string is left as it was.
        QTest::newRow("short mask") << "0100" << false << "010011111111" << "0100";
        // A mask with no '1' is treated as no mask: every column is shown and the full mask is
        // stored back.
        QTest::newRow("no 1 at all") << "000000000000" << false << "111111111111" << "111111111111";
        // Compact mode ignores the stored mask and shows only column 1, and it does not overwrite
        // the stored value.
        QTest::newRow("compact") << "101010101010" << true << "010000000000" << "101010101010";
    }
    void columnMask()
    {
        QFETCH(QString, stored);
        QFETCH(bool, dataOnly);
        QFETCH(QString, shown);
        QFETCH(QString, storedAfter);
        ZDSettings::instance()->setValue(QStringLiteral("head"), stored, QStringLiteral("NetOutputHead"));
        Pane pane(dataOnly);
        QString visible;
        for (int c = 0; c < 12; ++c)
            visible += pane.widget.tableView()->isColumnHidden(c) ? QLatin1Char('0') : QLatin1Char('1');
        QCOMPARE(visible, shown);
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("head"), QStringLiteral("NetOutputHead")).toString(),
                 storedAfter);
    }

    // A tab after every shown cell, "\r\n" after every line; hidden columns left out.
    void copyTextBytes()
    {
        // This mask shows symbology, data and AI, and hides columns 2 to 10.
        ZDSettings::instance()->setValue(QStringLiteral("head"), QStringLiteral("110000000001"),
                                         QStringLiteral("NetOutputHead"));
        Pane pane;
        // The header line follows the same format as the data lines: the AI header, then a tab,
        // then "\r\n".
        const QString headers = pane.widget.model()->m_listHeaders.at(0) + QLatin1Char('\t') +
                                pane.widget.model()->m_listHeaders.at(1) + QStringLiteral("\tAI\t\r\n");
        QCOMPARE(pane.widget.copyText(), headers);
        STRUCT_BARCODE_INFO a = plainInfo(QString::fromUtf8("Grüße 测试").toUtf8());
        STRUCT_BARCODE_INFO b = plainInfo("B");
        b.strSymbology = QStringLiteral("Unknown");
        pane.widget.addRow(a);
        pane.widget.addRow(b);
        // Row b has an unknown symbology, so its AI cell is empty, which gives
        // "Unknown\tB\t\t\r\n".
        const QString expected = headers + QString::fromUtf8("QR Code\tGrüße 测试\t1\t\r\nUnknown\tB\t\t\r\n");
        QCOMPARE(pane.widget.copyText(), expected);
        // The copy button puts the same text on the system clipboard.
        pane.widget.toolButtons()->findChild<ToolButtonEx *>(QStringLiteral("copy"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    void exportFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("kind");
        QTest::newRow("txt") << "out.txt" << true << "txt";
        // The extension is matched without regard to case.
        QTest::newRow("TXT") << "OUT.TXT" << true << "txt";
        QTest::newRow("xls") << "out.xls" << true << "xls";
        QTest::newRow("no dot") << "outfile" << false << "none";
    }
    void exportFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QFETCH(QString, kind);
        // The short mask "011" hides only column 0, so the workbook holds columns 1 to 11.
        ZDSettings::instance()->setValue(QStringLiteral("head"), QStringLiteral("011"), QStringLiteral("NetOutputHead"));
        Pane pane;
        STRUCT_BARCODE_INFO a = plainInfo(QString::fromUtf8("数据1").toUtf8());
        pane.widget.addRow(a);
        QTemporaryDir dir;
        // The workbook writer refuses a path without any "." (the temporary folder holds one).
        const QString path = kind == QLatin1String("none") ? name : dir.filePath(name);
        QString startFolder;
        QString filter;
        // The hook stands in for the save dialog: it records the start folder and the filter it
        // was given and answers with the chosen path.
        fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &start, const QString &f) {
            startFolder = start;
            filter = f;
            return path;
        };
        pane.widget.toolButtons()->findChild<ToolButtonEx *>(QStringLiteral("report"))->click();
        QCOMPARE(filter, QStringLiteral("excel (*.xls);;txt (*.txt)"));
        // init removed the stored folder, so the dialog starts in the home folder.
        QCOMPARE(startFolder, QDir::homePath());
        QCOMPARE(toastsOver(&m_main), QStringList{ok ? translateText(QStringLiteral("#IDS_ExportExcel_Success"))
                                                     : fileFailureText(QStringLiteral("#IDS_ExportExcel_Failed"), path)});
        // The folder is stored even when the export fails. A bare "outfile" resolves against the
        // current directory, so that directory is what gets stored.
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("dir"), QStringLiteral("output_export")).toString(),
                 kind == QLatin1String("none") ? QDir::currentPath() : dir.path());
        if (kind == QLatin1String("txt")) {
            // A text export writes the same bytes that copyText gives, encoded as UTF-8.
            QCOMPARE(readFile(path), pane.widget.copyText().toUtf8());
            // The second success toast, over the pane itself.
            QCOMPARE(toastsOver(&pane.widget).size(), 1);
        } else if (kind == QLatin1String("xls")) {
            // xlrd opens the workbook and prints its first sheet as a JSON list of rows. The check
            // needs python3 at this path with xlrd installed.
            QProcess python;
            python.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import json,sys,xlrd\ns=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                         "print(json.dumps([s.row_values(r) for r in range(s.nrows)]))"),
                          path});
            // The wait is bounded, so a python process that hangs fails the test instead of
            // stalling it.
            QVERIFY(python.waitForFinished(zdtest::kHangBoundMs));
            const QJsonArray table = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
            // One header row plus the single data row.
            QCOMPARE(table.size(), 2);
            QJsonArray headers;
            // Headers start at column 1 because the mask hides column 0.
            for (int c = 1; c < 12; ++c)
                headers << pane.widget.model()->m_listHeaders.at(c);
            QCOMPARE(table.at(0).toArray(), headers);
            // The first "7" is the byte length of the data; the second is the score.
            const QJsonArray cells{QString::fromUtf8("数据1"), "7", "2.50", "7", kOwnIp, "MAC", "SN", "A", "12", "Lib", "1"};
            QCOMPARE(table.at(1).toArray(), cells);
        } else {
            // A failed export creates no file at the given path.
            QVERIFY(!QFile::exists(path));
        }
    }

    // A failed export keeps the earlier file whole: a folder that cannot be written in (its path
    // is a file; the tests run as root, for whom permissions do not stop a write), and a write cut
    // short by the file-size limit, as text and as a workbook: one far beyond the file's buffer,
    // and three rows that fit into it and fail only when it is flushed.
    void failedExportKeepsTheEarlierFile_data()
    {
        QTest::addColumn<bool>("folderIsAFile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("limit");
        // A limit of 0 sets no file-size limit; this case fails because the folder path is a file.
        QTest::newRow("folder cannot be written") << true << "earlier.txt" << 200 << 0;
        QTest::newRow("write cut short") << false << "earlier.txt" << 200 << 4096;
        // Three rows of 100 bytes each against a 64-byte limit.
        QTest::newRow("three rows cut short") << false << "earlier.txt" << 3 << 64;
        QTest::newRow("three rows cut short, workbook") << false << "earlier.xls" << 3 << 64;
    }
    void failedExportKeepsTheEarlierFile()
    {
        QFETCH(bool, folderIsAFile);
        QFETCH(QString, name);
        QFETCH(int, rows);
        QFETCH(int, limit);
        Pane pane;
        for (int i = 0; i < rows; ++i) {
            // Each row's data is 100 copies of one letter, cycling through a to z.
            STRUCT_BARCODE_INFO info = plainInfo(QByteArray(100, char('a' + i % 26)));
            pane.widget.addRow(info);
        }
        QTemporaryDir dir;
        const QString earlierPath = dir.filePath(name);
        {
            QFile earlier(earlierPath);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier contents\r\n");
        }
        // Putting the target inside the earlier file makes its folder a regular file, so nothing
        // can be created there.
        const QString path = folderIsAFile ? earlierPath + QStringLiteral("/out.txt") : earlierPath;
        fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
        {
            // The limit lives only in this block, so it is lifted before the checks below read the
            // file and list the folder.
            std::unique_ptr<FileSizeLimit> cut;
            if (limit > 0) {
                cut = std::make_unique<FileSizeLimit>(rlim_t(limit));
                // active() confirms that the limit took effect; without it the write would not be
                // cut short.
                QVERIFY(cut->active());
            }
            // exportResults is called directly; the save hook supplies the path.
            pane.widget.exportResults();
        }
        QCOMPARE(toastsOver(&m_main), QStringList{fileFailureText(QStringLiteral("#IDS_ExportExcel_Failed"), path)});
        // On failure no second toast appears over the pane; the text export test sees one there on
        // success.
        QVERIFY(toastsOver(&pane.widget).isEmpty());
        QCOMPARE(readFile(earlierPath), QByteArray("earlier contents\r\n"));
        // The folder holds only the earlier file, so the failed export left no partial or
        // temporary file beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
    }

    // The dialog: unchecking every row leaves the first checked; select-all follows the rows.
    void columnDialog()
    {
        Pane pane;
        QStringList seen;
        // The callback runs once the dialog is open as a modal dialog, and it drives the dialog
        // from inside.
        widgettest::whenModal<SetResultOutputFieldDlg>([&](SetResultOutputFieldDlg *dialog) {
            QCOMPARE(dialog->size(), QSize(300, 400));
            QCOMPARE(dialog->m_listFields->count(), 12);
            QVERIFY(dialog->m_chkSelectAll->isChecked());
            dialog->m_chkSelectAll->click(); // all off: the first row comes back
            seen << dialog->mask();
            QVERIFY(!dialog->m_chkSelectAll->isChecked());
            dialog->rowCheckBox(0)->click(); // unchecking the last checked row
            seen << dialog->mask();
            // Checking row 3 adds it beside row 0, giving "100100000000".
            dialog->rowCheckBox(3)->click();
            seen << dialog->mask();
            dialog->m_chkSelectAll->click();
            seen << dialog->mask();
            QVERIFY(dialog->m_chkSelectAll->isChecked());
            // Unchecking any row clears select-all. After OK, the stored mask ends in '0', so
            // column 11 is hidden.
            dialog->rowCheckBox(11)->click();
            QVERIFY(!dialog->m_chkSelectAll->isChecked());
            dialog->okButton()->click();
        });
        // The click opens the modal dialog and returns after the callback presses OK.
        pane.widget.toolButtons()->findChild<ToolButtonEx *>(QStringLiteral("custom"))->click();
        QCOMPARE(seen, (QStringList{"100000000000", "100000000000", "100100000000", "111111111111"}));
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("head"), QStringLiteral("NetOutputHead")).toString(),
                 QStringLiteral("111111111110"));
        QVERIFY(pane.widget.tableView()->isColumnHidden(11));
        QVERIFY(!pane.widget.tableView()->isColumnHidden(10));
        // Lists of different lengths add nothing.
        SetResultOutputFieldDlg dialog;
        dialog.initFrame();
        dialog.setupUi();
        // Two names with only one check state: the counts differ, so the list stays empty.
        dialog.addItems({"a", "b"}, {true});
        QCOMPARE(dialog.m_listFields->count(), 0);
    }

    // A pane deleted while its dialog is open (its frame closed by a device's disconnect): the
    // real dialog, answered after the deletion. The panes' answers are dropped; the image wall
    // still writes the picture it copied, without its toast.
    void paneGoesWhileDialogOpen_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::newRow("table export") << "table export";
        QTest::newRow("table columns") << "table columns";
        QTest::newRow("text export") << "text export";
        QTest::newRow("wall save-as") << "wall save-as";
    }
    void paneGoesWhileDialogOpen()
    {
        QFETCH(QString, pane);
        QTemporaryDir dir;
        // The image wall saves a picture, so its case uses a .png name.
        const QString path = dir.filePath(pane == QLatin1String("wall save-as") ? "saved.png" : "saved.txt");
        QWidget host;
        // QPointer becomes null when its widget is deleted, which shows that the pane was really
        // destroyed.
        QPointer<QWidget> victim;
        std::function<void()> open;
        if (pane == QLatin1String("table export") || pane == QLatin1String("table columns")) {
            auto *table = new ResultOutputNetWidget(&host);
            table->setupPane();
            STRUCT_BARCODE_INFO info = plainInfo("1234");
            table->addRow(info);
            victim = table;
            const QString button = pane == QLatin1String("table export") ? "report" : "custom";
            // The lambda holds a raw pointer, but it is called before the deletion, which happens
            // only once the dialog is open.
            open = [table, button] { table->toolButtons()->findChild<ToolButtonEx *>(button)->click(); };
        } else if (pane == QLatin1String("text export")) {
            auto *text = new ResultOutputWidget(&host);
            text->appendData("1234", true);
            victim = text;
            open = [text] { text->toolButtons()->findChild<ToolButtonEx *>(QStringLiteral("report"))->click(); };
        } else {
            auto *wall = new BCodeImageWall(&host);
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::gray);
            QByteArray png;
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
            QVERIFY(wall->addImage(QStringLiteral("2"), png, QByteArray(), QByteArray()));
            victim = wall;
            open = [wall] { wall->saveCheckedImageAs(0); };
        }
        host.show();
        // Recorded so the last check can show that the columns dialog stored no mask after its
        // pane was gone.
        const QString head = ZDSettings::instance()->value(QStringLiteral("head"), QStringLiteral("NetOutputHead")).toString();
        // Arms the helper with the pane to delete and the path the dialog answers with. The effect
        // shows only when open() brings up the dialog.
        widgettest::deleteWhileModal(victim, path);
        open();
        QVERIFY(!victim); // deleted from inside the dialog
        // Of the four cases, only the image wall writes its file.
        QCOMPARE(QFileInfo::exists(path), pane == QLatin1String("wall save-as"));
        QVERIFY(toastsOver(&m_main).isEmpty());
        QVERIFY(toastsOver(&host).isEmpty());
        // The stored column mask is unchanged.
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("head"), QStringLiteral("NetOutputHead")).toString(), head);
    }

    // ---- the text pane

    void textPaneLines_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("lastWasRead");
        QTest::newRow("read") << QByteArray("12345") << "12345" << true;
        QTest::newRow("no-read") << QByteArray("NOREAD") << "NOREAD" << false;
        // An empty message gives an empty line and still counts as a read.
        QTest::newRow("empty") << QByteArray() << "" << true;
        // The explicit length of 7 keeps the zero byte in the data. It appears as a space, and the
        // rest decodes as UTF-8.
        QTest::newRow("zero byte and utf-8") << QByteArray("a\0b \xE6\xB5\x8B", 7) << QString::fromUtf8("a b 测") << true;
    }
    void textPaneLines()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, line);
        QFETCH(bool, lastWasRead);
        ResultOutputWidget pane;
        pane.setNoReadMessages({"NOREAD"});
        // The "first" line shows that each message becomes its own line ending in "\r\n".
        pane.appendData("first", true);
        pane.appendData(message, true);
        QCOMPARE(pane.m_bLastWasRead, lastWasRead);
        QCOMPARE(pane.textEdit()->allText(), QStringLiteral("first\r\n") + line + QStringLiteral("\r\n"));
        // The view's document keeps at most 30000 blocks.
        QCOMPARE(pane.textEdit()->maximumBlockCount(), 30000);
    }

    // After 30 001 messages line 1 has left the view's document, while copy and export still hold
    // it; every exported line ends "\r\n".
    void textPaneHistory()
    {
        ResultOutputWidget pane;
        pane.resize(800, 600);
        // 30001 messages, one more than the view's block cap.
        for (int i = 1; i <= 30001; ++i)
            pane.appendData("line " + QByteArray::number(i), true);
        bool firstInView = false;
        for (QTextBlock b = pane.textEdit()->document()->begin(); b.isValid() && !firstInView; b = b.next())
            firstInView = b.text() == QLatin1String("line 1");
        QVERIFY(!firstInView);
        QVERIFY(pane.textEdit()->document()->blockCount() <= 30000);
        QString expected;
        for (int i = 1; i <= 30001; ++i)
            expected += QStringLiteral("line %1\r\n").arg(i);
        pane.toolButtons()->findChild<ToolButtonEx *>(QStringLiteral("copy"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lines.txt"));
        QString filter;
        fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &f) {
            filter = f;
            return path;
        };
        pane.toolButtons()->findChild<ToolButtonEx *>(QStringLiteral("report"))->click();
        // The text pane offers only a txt filter.
        QCOMPARE(filter, QStringLiteral("txt (*.txt)"));
        QCOMPARE(readFile(path), expected.toUtf8());
        QCOMPARE(toastsOver(&m_main), QStringList{translateText(QStringLiteral("#IDS_ExportExcel_Success"))});
        QSignalSpy cleared(&pane, &ResultOutputBaseWidget::btnClearCliked);
        pane.toolButtons()->findChild<ToolButtonEx *>(QStringLiteral("clear"))->click();
        QCOMPARE(cleared.count(), 1);
        // Clearing empties the stored history as well as the view.
        QCOMPARE(pane.textEdit()->allText(), QString());
    }

    void textPaneFailedExport()
    {
        ResultOutputWidget pane;
        // 300 lines of 60 bytes plus "\r\n" come to about 18600 bytes, far more than the 2048-byte
        // limit below.
        for (int i = 0; i < 300; ++i)
            pane.appendData(QByteArray(60, 'x'), true);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.txt"));
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("kept");
        }
        fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
        {
            // The limit is scoped to this block, so the checks below can read the file again.
            FileSizeLimit limit(2048);
            QVERIFY(limit.active());
            pane.toolButtons()->findChild<ToolButtonEx *>(QStringLiteral("report"))->click();
        }
        QCOMPARE(toastsOver(&m_main), QStringList{fileFailureText(QStringLiteral("#IDS_ExportExcel_Failed"), path)});
        // The failed export leaves the earlier contents exactly as they were.
        QCOMPARE(readFile(path), QByteArray("kept"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot of the class as a test.
QTEST_MAIN(TestScannerViewPanes)
#include "tst_scannerview_panes.moc"
