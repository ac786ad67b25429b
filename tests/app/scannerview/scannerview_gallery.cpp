// Shows the result panes filled with results, to be looked at by eye:
//   scannerview_gallery            opens them on the current display (for example under xvfb-run)
//   scannerview_gallery --grab DIR writes each one as a PNG into DIR and exits
// The table pane holds an own, a foreign (group) and an unknown result; the extended test pane of
// a network device holds a report of three codes; the text pane a few lines; and the column
// dialog is open over the table.

#include "ScannerViewTestFrames.h"
#include "WidgetTestEnv.h"
#include "device/ZDDeviceConfigs.h"
#include "scannerview/ResultOutputNetWidget.h"
#include "scannerview/ResultOutputTestWidget.h"
#include "scannerview/ResultOutputWidget.h"
#include "scannerview/SetResultOutputFieldDlg.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>

using namespace scannerviewtest;

namespace {

// A pane with its tool bar above it, as the quick-settings page places them.
QWidget *framedPane(QWidget *pane, QWidget *toolBar, const QSize &size, const QPoint &at)
{
    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(toolBar);
    column->addWidget(pane, 1);
    frame->resize(size);
    frame->move(at);
    frame->show();
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString grabDir = widgettest::startGallery(app);
    ZDDeviceConfigs::initInstance();

    auto *table = new ResultOutputNetWidget;
    table->setupPane();
    table->m_parser.m_strOwnIp = QStringLiteral("198.18.0.1");
    table->m_parser.m_strOwnSn = QStringLiteral("SN000001");
    table->m_parser.m_strOwnMac = QStringLiteral("02:5a:44:00:00:01");
    table->appendData(resultFrame({subRecord({{"Barcode Symbology ID", "21"}, {"Barcode PPM", "72"},
                                              {"Barcode Time", "18"}, {"Barcode Length", "27"},
                                              {"Barcode Quality", "92"}, {"Barcode Score", "8"}, {"CfgLibId", "1"}},
                                             "https://example.org/lot/4711")}),
                      true);
    table->appendData(groupFrame({subRecord({{"Owner IP", "198.18.0.7"}, {"Owner SN", "SN000007"},
                                             {"Owner MAC", "02:5a:44:00:00:07"}, {"Gr Role", "2"},
                                             {"Barcode Symbology ID", "1"}, {"Barcode Time", "9"}},
                                            "GROUP-0007", "\x10\x25")}),
                      true);
    table->appendData(resultFrame({subRecord({{"Barcode Symbology ID", "99"}, {"Barcode Time", "31"}},
                                             QString::fromUtf8("未知码 0042").toUtf8())}),
                      true);
    QWidget *tableFrame = framedPane(table, table->toolButtons(), QSize(1280, 320), QPoint(10, 10));

    auto *tests = new ResultOutputTestExWidget;
    tests->setDevice({}, true);
    tests->m_nMode = 3;
    tests->setupPane();
    QJsonArray codes;
    codes << QJsonObject{{"len", 4}, {"c_q", 90}, {"ppm", 48}, {"d_t", 14}, {"l_id", 1}, {"c_id", 21},
                         {"code", "41424344"}, {"i_s", 4.2}, {"ai", 3}};
    codes << QJsonObject{{"len", 3}, {"c_q", 60}, {"ppm", 32}, {"d_t", 22}, {"l_id", 2}, {"c_id", 1},
                         {"code", "313233"}, {"i_s", 2.8}};
    codes << QJsonObject{{"len", 0}, {"c_q", 0}, {"ppm", 0}, {"d_t", 0}, {"c_id", 22}};
    const QJsonObject report{{"result", true}, {"ip", "198.18.0.1"}, {"mac", "02:5a:44:00:00:01"},
                             {"sn", "SN000001"}, {"list", codes}, {"CodeQualitySt", QJsonObject{}}};
    tests->appendData(framed(0xFF01, QJsonDocument(report).toJson(QJsonDocument::Compact)), true);
    QWidget *testsFrame = framedPane(tests, tests->toolButtons(), QSize(1280, 260), QPoint(10, 350));

    auto *text = new ResultOutputWidget;
    for (const char *line : {"0123456789", "NOREAD", "https://example.org/lot/4711", "\xE6\xB5\x8B\xE8\xAF\x95 42"})
        text->appendData(QByteArray(line), true);
    QWidget *textFrame = framedPane(text, text->toolButtons(), QSize(600, 240), QPoint(10, 630));

    auto *columns = new SetResultOutputFieldDlg;
    columns->initFrame();
    columns->setupUi();
    QStringList names;
    QList<bool> shown;
    for (int c = 0; c < table->m_listHeaders.size(); ++c) {
        names << table->m_listHeaders.at(c);
        shown << (c != 3 && c != 11);
    }
    columns->addItems(names, shown);
    columns->move(700, 630);
    columns->show();

    if (grabDir.isEmpty())
        return app.exec();

    QDir().mkpath(grabDir);
    QTimer::singleShot(800, &app, [&] {
        tableFrame->grab().save(grabDir + QStringLiteral("/result_table.png"));
        testsFrame->grab().save(grabDir + QStringLiteral("/test_pane_extended.png"));
        textFrame->grab().save(grabDir + QStringLiteral("/text_pane.png"));
        columns->grab().save(grabDir + QStringLiteral("/column_dialog.png"));
        app.quit();
    });
    return app.exec();
}
