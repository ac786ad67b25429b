// Shows the result panes filled with results, to be looked at by eye:
//   scannerview_gallery            opens them on the current display (for example under xvfb-run)
//   scannerview_gallery --grab DIR writes each one as a PNG into DIR and exits
// The table pane holds an own, a foreign (group) and an unknown result; the extended test pane of
// a network device holds a report of three codes; the text pane a few lines; and the column
// dialog is open over the table. The barcode image scene shows a 1280 × 800 grey picture with
// mode-3 decode areas and their labels, a turned rectangle with its handles and type-5 decode
// marks with one code's field lines; a second scene is in order mode; the grid dialog and the
// barcode-information field dialog (on a simulated scanner on loopback) are open beside them.
// The live view shows six pictures on its wall, the newest with two decode records, monitoring
// with the exposure bar; a second live view saves automatically and shows the file name.

#include "DeviceTestFixture.h"
#include "ScannerViewTestFrames.h"
#include "WidgetTestEnv.h"
#include "device/ZDDeviceConfigs.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/BCodeImageWidget.h"
#include "scannerview/GetImageSettingDlg.h"
#include "base/ZDI18nUtil.h"
#include "scannerview/BCodeMarkKit.h"
#include "scannerview/BCodeROIKit.h"
#include "scannerview/BCodeROIShapes.h"
#include "scannerview/ScannerViewHooks.h"
#include "scannerview/ResultOutputNetWidget.h"
#include "scannerview/ResultOutputTestWidget.h"
#include "scannerview/ResultOutputWidget.h"
#include "scannerview/SetResultOutputFieldDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QAction>
#include <QBuffer>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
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

// A 1280 × 800 grey picture with a soft gradient and a few dark bars, like a scanner frame.
QImage scannerPicture()
{
    QImage image(1280, 800, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            line[x] = uchar(90 + (x + y) * 80 / 2080);
    }
    QPainter painter(&image);
    for (int i = 0; i < 12; ++i)
        painter.fillRect(QRect(200 + i * 14, 120, 6 + (i % 3) * 3, 90), Qt::black);
    return image;
}

QByteArray markCorners(int x, int y)
{
    return QStringLiteral("%1W%2H|%3W%2H|%1W%4H|%3W%4H").arg(x).arg(y).arg(x + 240).arg(y + 110).toLatin1();
}

BCodeImageWidget *imageScene(const QPoint &at, bool orderMode)
{
    auto *scene = new BCodeImageWidget;
    scene->resize(640, 420);
    scene->move(at);
    scene->show();
    MarkRecordMap marks;
    QByteArray info = "IMGTGT5T#2N";
    info += "12C34X56D78A90Q1500M3S120P1L4D4F5256414E45G" + markCorners(180, 100);
    info += "40C50X60D70A60Q800M21S96P1L3132333435G" + markCorners(760, 520);
    marks[QStringLiteral("IMGTGT")] = {{QStringLiteral("info"), QStringLiteral("dataStream"), info, true},
                                       {QStringLiteral("text"), QStringLiteral("string"), "IMGTGT 2 codes", true}};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    scannerPicture().save(&buffer, "PNG");
    scene->setImage(png, marks);
    scene->editROI(QVariantMap{{"toolId", 3}, {"roiType", "ROI"}, {"roiShape", "rect"}, {"enable", 1}, {"maxCount", 5}});
    scene->setROIs(QStringLiteral("4S0I60L60T560R300B1I700L60T1200R300B2I60L420T560R740B3I700L420T1200R740B"));
    BCodeROIKit *kit = scene->item()->roiKit();
    // The third area turned by 20°, its handles shown by hovering it.
    if (kit->areas().size() > 2)
        kit->areas().at(2)->fromText(scene->item(), QStringLiteral("160,460|460,700|340"));
    QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverMove);
    hover.setPos(QPointF(310, 580));
    kit->hoverMove(&hover);
    scene->item()->markKit()->selectAt(QPointF(300, 150));
    if (orderMode) {
        QAction order(nullptr);
        order.setObjectName(QStringLiteral("ID_SET_ROI_ORDER"));
        QObject::connect(&order, &QAction::triggered, kit, &BCodeROIKit::OnMenuActionTriggered);
        order.trigger();
    }
    return scene;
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

    app.setProperty("penWidthRate", 1.0);
    app.setProperty("penHeighRate", 1.0);
    ZDMarksMnt::instance()->registerBuiltinMarks();
    BCodeImageWidget *scene = imageScene(QPoint(1300, 10), false);
    BCodeImageWidget *ordered = imageScene(QPoint(1300, 440), true);

    auto *grid = new AddROISettingDlg;
    grid->setData({{QStringLiteral("resolution"), QSize(1280, 800)}, {QStringLiteral("maxcount"), 5}});
    grid->move(1950, 10);
    grid->show();

    // The field dialog lists what a simulated scanner's IMGCIQ offers (A to F).
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    devtest::LoggedInScanner scanner;
    const bool deviceUp = ZDDeviceKit::Instance() &&
                          scanner.start(QStringLiteral("GALLERY1"), {}, [](devtest::SimScanner &s) {
                              s.set(QStringLiteral("IMGCIQ"), "ABCDEF", "ABCDEF", "ABCDEF");
                              // The live view's imaging and decode-area commands.
                              s.set(QStringLiteral("IMGGWH"), "1280W800H", "1280W800H", "1280W800H");
                              s.set(QStringLiteral("IMGFMT"), "0", "0", "0");
                              s.set(QStringLiteral("IMGGET"), "0-3T0-2R0-2F0-3Q", "0-3T0-2R0-2F0-3Q", "0-3T0-2R0-2F0-3Q");
                              s.set(QStringLiteral("SCNMOD"), "0", "0-19", "0");
                              s.set(QStringLiteral("SCNMTR"), "0", "0-1", "0");
                              s.set(QStringLiteral("EXPLUM"), "50", "1-100", "1-100");
                              s.set(QStringLiteral("EXPLEN"), "1", "0-1", "1");
                              s.set(QStringLiteral("CADENA"), "3", "0-6", "0-6");
                              s.set(QStringLiteral("ZORIVI"), "2S0I100L100T500R400B1I700L300T1100R700B", "", "");
                          });
    setEditFrameCommandSource([&scanner]() { return scanner.model; });
    auto *fields = new SetBarcodeInfoFieldDlg;
    BarcodeInfoFields shownFields;
    shownFields.set('C', false);
    if (!fields->setFields(shownFields) || !deviceUp)
        qWarning() << "the simulated scanner did not start: the field dialog is empty";
    fields->move(1950, 520);
    fields->show();

    // The live view: six pictures on the wall, tool bar expanded, monitoring with the exposure bar.
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    auto *live = new BCodeImageView;
    live->resize(1000, 640);
    live->setupView(true, true);
    live->setDevice(scanner.connector.get());
    live->move(10, 900);
    live->show();
    for (int n = 0; n < 6; ++n) {
        QByteArray raw(640 * 400, '\0');
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x)
                raw[y * 640 + x] = char(((x / 40 + y / 40 + n) % 2) ? 200 - 20 * n : 40 + 10 * n);
        // The newest carries two decode records of detail level 5.
        live->appendImage(raw, n < 5 ? QByteArray("IMGGET0T1R0F#")
                                     : QByteArray("IMGTGT5T1R0F#2N"
                                                  "1C0X0D0A3Q523M3S0P8L4D4F5256G100W80H|260W80H|100W200H|260W200H"
                                                  "2C0X0D0A3Q524M3S0P6L343731G380W220H|540W220H|380W340H|540W340H"));
    }
    live->OnSlotBarcodeImageViewMonitor(true, true);

    // A second live view, idle, saving automatically: the picture shows the file it went to.
    QTemporaryDir images;
    app.setProperty("localSetting_imagePath", images.path());
    app.setProperty("localSetting_imageFileType", QStringLiteral("2"));
    app.setProperty("localSetting_miniFreeReservedSpace", QStringLiteral("1"));
    imageFreeSpaceCall() = [](const QString &) { return qint64(100); };
    auto *saving = new BCodeImageView;
    saving->resize(1000, 640);
    saving->setupView(true, true);
    saving->setDevice(scanner.connector.get());
    saving->move(10, 1560);
    saving->show();
    if (QAbstractButton *autoSave = saving->privatePart()->toolButton(QStringLiteral("autosave")))
        autoSave->click();
    {
        QByteArray raw(640 * 400, '\0');
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x)
                raw[y * 640 + x] = char((x + y) & 0xff);
        saving->appendImage(raw, "IMGGET0T1R0F#");
        saving->privatePart()->autoSaveImage();
    }
    GetImageSettingDlg *imageSettings = nullptr;
    if (deviceUp) {
        imageSettings = new GetImageSettingDlg(scanner.model);
        imageSettings->move(1100, 900);
        imageSettings->show();
    }

    if (grabDir.isEmpty())
        return app.exec();

    QDir().mkpath(grabDir);
    QTimer::singleShot(800, &app, [&] {
        tableFrame->grab().save(grabDir + QStringLiteral("/result_table.png"));
        testsFrame->grab().save(grabDir + QStringLiteral("/test_pane_extended.png"));
        textFrame->grab().save(grabDir + QStringLiteral("/text_pane.png"));
        columns->grab().save(grabDir + QStringLiteral("/column_dialog.png"));
        scene->grab().save(grabDir + QStringLiteral("/image_scene.png"));
        ordered->grab().save(grabDir + QStringLiteral("/image_scene_order.png"));
        grid->grab().save(grabDir + QStringLiteral("/grid_dialog.png"));
        fields->grab().save(grabDir + QStringLiteral("/field_dialog.png"));
        live->grab().save(grabDir + QStringLiteral("/live_view.png"));
        saving->grab().save(grabDir + QStringLiteral("/live_view_saving.png"));
        if (imageSettings)
            imageSettings->grab().save(grabDir + QStringLiteral("/image_settings.png"));
        app.quit();
    });
    return app.exec();
}
