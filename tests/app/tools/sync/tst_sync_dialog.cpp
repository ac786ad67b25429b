// The clock and stored-record dialog inside a real main window, against the simulated scanner on
// loopback opened in the scanner editor: the opener, the form and its settings, the clock and
// time-stamp commands, the read of stored records with its output file, the network framing,
// the guards of a read, and the .xls export read back with xlrd, its failures named.
#include "FileSizeLimit.h"
#include "ScannerTestEnv.h"
#include "SerialScanner.h"
#include "TestSupport.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "devicelist/DeviceEditClient.h"
#include "scanner/BCodeEditFrame.h"
#include "tools/sync/ZDSyncDlg.h"
#include "tools/sync/ZDSyncWidget.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NMessageBox.h"

#include "Oracle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using scannertest::OpenScanner;
using scannertest::SerialScanner;
using zdsim::SimStoredRecords;

namespace {

// The NSync keys the page stores; init() removes each one so no value stored by an earlier test
// reaches the next page, and destructorWritesKeys() reads them back in this order.
const QStringList kKeys = {"Time",      "TimeFormat", "IsText",      "IsSaveToFile", "FilePath",
                           "IsWindows", "Sepeartor",  "IsDisplaySN", "IsDisplayDate"};

// findChild searches the whole tree below page and yields null when no child has that name and
// type T.
template <typename T>
T *child(QWidget *page, const char *name)
{
    return page->findChild<T *>(QString::fromLatin1(name));
}

// Goes through QAbstractButton, so push buttons, check boxes and radio buttons all take the same
// path; click() emits clicked() as a user click would, also on a radio button that is already
// checked.
void click(QWidget *page, const char *name)
{
    child<QAbstractButton>(page, name)->click();
}

// The workbook's sheet name and rows as xlrd reads them.
QJsonObject readWorkbook(const QString &path)
{
    // Prints one JSON line: the first sheet's name, its row count, and its rows; with 20 rows or
    // more only the first two and the last are printed, so 60001 rows come back as rows 0, 1 and
    // 60000 while count still says 60001.
    const QString script = QStringLiteral(
        "import sys, json, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1]); s = b.sheet_by_index(0)\n"
        "rows = [s.row_values(i) for i in range(s.nrows)]\n"
        "print(json.dumps({'name': s.name, 'count': s.nrows, 'rows': rows if s.nrows < 20 else rows[:2] + rows[-1:]}))\n");
    // The script goes in through -c and the workbook path becomes sys.argv[1]. When Python or xlrd
    // fails, the output is no JSON, fromJson gives a null document and object() an empty one, so
    // the callers' comparisons fail instead of the test crashing.
    const oracle::Result r = oracle::run(oracle::python(), {QStringLiteral("-c"), script, path});
    return QJsonDocument::fromJson(r.out).object();
}

// Each row becomes its cells joined by '|'. QJsonValue::toString() gives an empty string for a
// number, so a row matches only when the workbook holds its cells as text: "59999" compares equal
// only if it was written as a string.
QStringList rowsOf(const QJsonObject &book)
{
    QStringList rows;
    for (const QJsonValue &row : book.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// An empty array when the file cannot be opened, so a missing file matches only an expected empty
// content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test function runs against a fresh main window and temporary folder made in init(); the
// simulated device of an OpenScanner lives only as long as the test function that declares it.
class TstSyncDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // QtTest calls init() before and cleanup() after every test function and every data row, and
    // initTestCase() once before all of them.
    void init();
    void cleanup();

    void openFromMenu();
    void settings_data();
    void settings();
    void destructorWritesKeys();
    void clockRead_data();
    void clockRead();
    void clockSetAndFormats();
    void modelGoneDoesNothing();
    void twoActionsSendTheirOwnTexts();
    void closedWithTaskQueued();

    void readSequence_data();
    void readSequence();
    void readNak_data();
    void readNak();
    void recordFraming_data();
    void recordFraming();
    void lineFormats_data();
    void lineFormats();
    void terminators_data();
    void terminators();
    void outputOutsideReadIgnored();
    void rawOutputToSlot();
    void serialOutput_data();
    void serialOutput();
    void existingFileAppended();
    void unopenableFile_data();
    void unopenableFile();
    void secondClickDuringRead();
    void closedDuringRead();
    void realQuietPeriod();
    void quietFromStartAcknowledgement();
    void fileTypeFollowsPath();

    void exportWorkbook_data();
    void exportWorkbook();
    void exportWithoutColumnsOpensNothing();
    void exportSplitsLargeTables();
    void failedExportNamesTheFile_data();
    void failedExportNamesTheFile();

private:
    // Starts the simulated scanner under id, lets prepare adjust it before it runs, and shows its
    // editor; true only when the editor frame exists, which every page needs for its commands.
    bool open(OpenScanner &d, const QString &id, const std::function<void(devtest::SimScanner &)> &prepare = {});
    // A page on the open device, its opening command done and the device's frames cleared.
    ZDSyncWidget *makePage(OpenScanner &d);
    // The main window shows its waiting overlay while a device command runs; idle() is true once
    // it is gone, false if it is still up after kHangBoundMs.
    bool idle() { return QTest::qWaitFor([this] { return !m_frame->waitingOverlay(); }, zdtest::kHangBoundMs); }
    // A read that the test ends once `records` records have arrived (or the wait for them ran
    // out, so that the comparison afterwards shows what came); true when the read ran and ended.
    bool read(ZDSyncWidget *page, int records);
    // A read whose output is `count` records of the device's default form: "d,t,<i>".
    static bool readLines(ZDSyncWidget *page, int count);
    // The device's received payloads in order, only those starting with "@WLS", so other traffic
    // of the connection never enters a comparison.
    static QList<QByteArray> wls(const OpenScanner &d);
    // Replaces the records the simulated device holds; shape, when given, then sets how they are
    // cut into frames.
    static void setRecords(OpenScanner &d, const QList<QByteArray> &records,
                           const std::function<void(SimStoredRecords &)> &shape = {});

    // Recreated in each init() and destroyed in cleanup(), so no panel or overlay survives from
    // one test to the next.
    QScopedPointer<MainFrame> m_frame;
    // Resetting it in init() deletes the previous folder together with every file an earlier test
    // wrote there.
    QScopedPointer<QTemporaryDir> m_dir;
    // QPointer lets a test delete its own page: the entry turns null, and cleanup() deleting null
    // does nothing.
    QList<QPointer<ZDSyncWidget>> m_pages;
};

void TstSyncDialog::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstSyncDialog::init()
{
    // Removed through ZDSettings, the same store the page reads when it opens.
    for (const QString &key : kKeys)
        ZDSettings::instance()->remove(QStringLiteral("NSync"), key);
    // The folder remembered from an earlier path choice would otherwise become the next file
    // dialog's starting folder, which fileTypeFollowsPath() expects to be the application folder.
    ZDSettings::instance()->remove(QStringLiteral("output_export"), QStringLiteral("dir"));
    // No read ends by itself within a check's wait: a loaded machine can hold the records back
    // for longer than any short quiet period. The tests end a read once they have what must come.
    ZDSyncWidget::setQuietPeriodMs(2 * zdtest::kHangBoundMs);
    // A new folder per test keeps files such as records.txt or kept.csv from being appended to
    // across tests.
    m_dir.reset(new QTemporaryDir);
    m_frame.reset(new MainFrame);
}

void TstSyncDialog::cleanup()
{
    // Pages go first: their destructors write the NSync keys and may still send commands, which
    // idle() then lets finish while the device is still logged in.
    for (const QPointer<ZDSyncWidget> &page : m_pages)
        delete page.data();
    m_pages.clear();
    idle();
    // Tests replace the save dialog with lambdas capturing locals; the standard calls come back
    // before those locals go out of scope.
    fileDialogCalls() = FileDialogCalls::standard();
    m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    // The window goes only after logout, and the posted deferred deletions are then run at once so
    // objects released with deleteLater, such as the closed dialog, are gone before the next test.
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TstSyncDialog::open(OpenScanner &d, const QString &id, const std::function<void(devtest::SimScanner &)> &prepare)
{
    // The extra info map gives the simulated device its product name; start() fails for an id it
    // cannot open.
    if (!d.start(id, {}, prepare, {{"Product Name", "ZDS-H100"}}))
        return false;
    m_frame->showPanel(DeviceEditPanel, id, 1);
    return BCodeEditFrame::instance() != nullptr;
}

ZDSyncWidget *TstSyncDialog::makePage(OpenScanner &d)
{
    // Made without a parent, so nothing deletes it but a test or cleanup(); it is listed in
    // m_pages at once so a failed check below still leaves it to cleanup().
    auto *page = new ZDSyncWidget(nullptr);
    m_pages << page;
    // The stored time-stamp format goes to the device as the page opens.
    if (!QTest::qWaitFor([&] { return wls(d).size() == 1; }, zdtest::kHangBoundMs) || !idle())
        return nullptr;
    // Clearing the device's frames also empties what wls() sees, which is why clockRead() expects
    // "@WLSTMQ" alone after a page made here.
    d.scanner.device()->clearReceivedFrames();
    return page;
}

bool TstSyncDialog::read(ZDSyncWidget *page, int records)
{
    // A long quiet period first, so the read cannot end before the records arrive even on a slow
    // machine.
    ZDSyncWidget::setQuietPeriodMs(2 * zdtest::kHangBoundMs);
    click(page, "pushButton_getData");
    // The click sets the reading state at once; false here means a guard of the page refused to
    // start, as with no device or no file to write.
    if (!page->isReading())
        return false;
    // On timeout only a warning: the read is still ended below so that the caller's comparison
    // shows which records did come.
    if (!QTest::qWaitFor([page, records] { return page->dataList().size() >= records; }, zdtest::kHangBoundMs))
        qWarning("%d of %d records arrived", int(page->dataList().size()), records);
    // Everything the device holds has come: the next look of the read's wait ends it.
    ZDSyncWidget::setQuietPeriodMs(0);
    // With a quiet period of zero the page's next check ends the read and sends the restore
    // command; the overlay then has to close too. With records at 0 the wait above passes at once.
    return QTest::qWaitFor([page] { return !page->isReading(); }, zdtest::kHangBoundMs) && idle();
}

bool TstSyncDialog::readLines(ZDSyncWidget *page, int count)
{
    // The device sends its own records too, but none are stored in it for these tests, so only the
    // lines handed over below arrive.
    click(page, "pushButton_getData");
    QByteArray all;
    // Each line parses to time "d,t" and data "<i>": count 60001 gives data "0" up to "60000".
    for (int i = 0; i < count; ++i)
        all += "d,t," + QByteArray::number(i) + "\r\n";
    // All lines in one call, as one message of the connection; no device output is awaited.
    page->OnBarcodeReceived(all);
    // Taken as it was handed over: nothing more to wait for.
    ZDSyncWidget::setQuietPeriodMs(0);
    // Exactly count records, so a lost or doubled line fails here before any export.
    return QTest::qWaitFor([page] { return !page->isReading(); }, zdtest::kHangBoundMs)
           && page->dataList().size() == count;
}

QList<QByteArray> TstSyncDialog::wls(const OpenScanner &d)
{
    QList<QByteArray> out;
    for (const QByteArray &p : d.payloads())
        if (p.startsWith("@WLS"))
            out << p;
    return out;
}

void TstSyncDialog::setRecords(OpenScanner &d, const QList<QByteArray> &records,
                               const std::function<void(SimStoredRecords &)> &shape)
{
    // changeModel runs the callback on the device's model; records are set first so that shape can
    // then lay out how those records are framed.
    d.scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        m.storedRecords.records = records;
        if (shape)
            shape(m.storedRecords);
    });
}

// ---------------------------------------------------------------------------------------------
// Opener, form and settings

void TstSyncDialog::openFromMenu()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCMENU")));
    // The sync entry lives in the menu of the editor toolbar's tools button, found by object name
    // rather than by position.
    QMenu *menu = BCodeEditFrame::instance()->toolBar()->findChild<QToolButton *>(QStringLiteral("Id_Btn_Tools"))->menu();
    QAction *sync = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("menu_sync"))
            sync = a;
    QVERIFY(sync);
    QCOMPARE(sync->text(), translateText(QStringLiteral("#ID_SYNC1")));

    QStringList seen;
    // whenModal runs the callback once the dialog is shown modally; trigger() below blocks in the
    // dialog's event loop until the callback closes it, so everything is collected while the
    // dialog is open.
    widgettest::whenModal<ZDSyncDlg>([&](ZDSyncDlg *dlg) {
        ZDSyncWidget *page = dlg->page();
        seen << dlg->windowTitle() << QString::number(dlg->width()) + "x" + QString::number(dlg->height());
        auto *scroll = dlg->findChild<QScrollArea *>();
        // "1" only when the page is the scroll area's widget and the area resizes it.
        seen << QString::number(scroll && scroll->widget() == page && scroll->widgetResizable());
        // Object names and their types.
        const QStringList buttons = {"pushButton_getTime", "pushButton_setTime", "pushButton_path",
                                     "pushButton_deleteData", "pushButton_getData", "pushButton_export"};
        int found = 0;
        for (const QString &b : buttons)
            found += page->findChild<QPushButton *>(b) ? 1 : 0;
        for (const char *c : {"comboBox_separator", "comboBox_fileType", "comboBox_lineFormat", "comboBox_title1",
                              "comboBox_title2", "comboBox_title3"})
            found += qobject_cast<ComboBoxEx *>(child<QComboBox>(page, c)) ? 1 : 0;
        for (const char *c : {"checkBox_saveToFile", "checkBox_sn", "checkBox_time", "checkBox_title1",
                              "checkBox_title2", "checkBox_title3"})
            found += child<QCheckBox>(page, c) ? 1 : 0;
        seen << QString::number(found);
        seen << child<QLabel>(page, "label_separator")->text() << child<QPushButton>(page, "pushButton_path")->text();
        QStringList items;
        for (const char *c : {"comboBox_separator", "comboBox_fileType", "comboBox_lineFormat", "comboBox_title2"}) {
            QComboBox *box = child<QComboBox>(page, c);
            QStringList texts;
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
            // Each box gives its items joined by spaces, "@" and its current text, e.g. ", ;
            // tab@," for the separator.
            items << texts.join(QLatin1Char(' ')) + "@" + box->currentText();
        }
        seen << items.join(QLatin1Char('/'));
        seen << child<QDateTimeEdit>(page, "dateTimeEdit_time")->displayFormat();
        seen << QString::number(child<QRadioButton>(page, "radioButton_CN")->isChecked());
        // The page sends the stored time-stamp format on opening; with nothing stored that is the
        // CN form, "@WLSTSF0".
        const bool sent = QTest::qWaitFor([&] { return wls(d).size() == 1; }, zdtest::kHangBoundMs);
        seen << QString::fromLatin1(wls(d).value(0));
        const bool closed = QTest::qWaitFor([this] { return !m_frame->waitingOverlay(); }, zdtest::kHangBoundMs);
        seen << QString::number(sent && closed);
        dlg->close();
    });
    sync->trigger();
    // The two "1" values are the scroll area check and the format command having gone out with the
    // overlay closed; 18 is the count of typed children above.
    QCOMPARE(seen, (QStringList{translateText("#ID_SYNC1"), "560x700", "1", "18",
                                translateText("#ID_SYNC7") + ":", "...",
                                ", ; tab@,/TXT CSV@TXT/Windows Unix@Windows/Data SN Time@SN",
                                "yyyy/MM/dd,hh:mm:ss", "1", "@WLSTSF0", "1"}));
    // The dialog deleted itself and the page wrote its settings on the way.
    QSettings ini(ZDConfig::instance()->settingsFilePath(), QSettings::IniFormat);
    // Closing deleted the dialog and its page, and the page wrote its keys: CN is stored as 2
    // while it goes to the device as TSF0, and the default separator as ",".
    QCOMPARE(ini.value("NSync/TimeFormat").toInt(), 2);
    QCOMPARE(ini.value("NSync/Sepeartor").toString(), QStringLiteral(","));
    QVERIFY(!QApplication::activeModalWidget());
}

void TstSyncDialog::settings_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QByteArray>("sent");
    // Rows whose stored time is unusable expect the field to show the PC's current time, checked
    // to within ten seconds.
    QTest::addColumn<QString>("time"); // empty: the PC's time
    QTest::addColumn<QList<int>>("indexes"); // file type, line format, separator
    QTest::addColumn<QString>("path");
    // Stored format and radio button map differently from the device code: stored 0 selects US and
    // sends TSF2, 1 selects EU and sends TSF1, and nothing stored or any other value such as 7
    // selects CN and sends TSF0.
    QTest::newRow("nothing stored") << QVariantMap() << "radioButton_CN" << QByteArray("@WLSTSF0") << ""
                                    << QList<int>{0, 0, 0} << "";
    QTest::newRow("US") << QVariantMap{{"TimeFormat", 0}} << "radioButton_US" << QByteArray("@WLSTSF2") << ""
                        << QList<int>{0, 0, 0} << "";
    QTest::newRow("EU") << QVariantMap{{"TimeFormat", 1}} << "radioButton_EU" << QByteArray("@WLSTSF1") << ""
                        << QList<int>{0, 0, 0} << "";
    QTest::newRow("7 is CN") << QVariantMap{{"TimeFormat", 7}} << "radioButton_CN" << QByteArray("@WLSTSF0") << ""
                             << QList<int>{0, 0, 0} << "";
    // Thirteen digits are not a time: the field shows the PC's time. The fourteen digits of the
    // next row are shown as 2023/12/31,23:59:59.
    QTest::newRow("time too short") << QVariantMap{{"Time", "2023123123595"}} << "radioButton_CN"
                                    << QByteArray("@WLSTSF0") << "" << QList<int>{0, 0, 0} << "";
    QTest::newRow("time valid") << QVariantMap{{"Time", "20231231235959"}} << "radioButton_CN"
                                << QByteArray("@WLSTSF0") << "2023/12/31,23:59:59" << QList<int>{0, 0, 0} << "";
    // A stored index of 2 for a two-item box falls back to the first item rather than selecting
    // nothing.
    QTest::newRow("indexes 2") << QVariantMap{{"IsText", 2}, {"IsWindows", 2}} << "radioButton_CN"
                               << QByteArray("@WLSTSF0") << "" << QList<int>{0, 0, 0} << "";
    QTest::newRow("indexes 1, ';'") << QVariantMap{{"IsText", 1}, {"IsWindows", 1}, {"Sepeartor", ";"}}
                                    << "radioButton_CN" << QByteArray("@WLSTSF0") << "" << QList<int>{1, 1, 1}
                                    << "";
    // Only the lower-case "tab" selects the third separator; "TAB" falls back to ",".
    QTest::newRow("TAB is ','") << QVariantMap{{"Sepeartor", "TAB"}} << "radioButton_CN" << QByteArray("@WLSTSF0")
                                << "" << QList<int>{0, 0, 0} << "";
    QTest::newRow("tab") << QVariantMap{{"Sepeartor", "tab"}} << "radioButton_CN" << QByteArray("@WLSTSF0") << ""
                         << QList<int>{0, 0, 2} << "";
    // CSV is selected while the stored .txt path is shown and kept unchanged; only a later change
    // of the file type rewrites the extension.
    QTest::newRow("stored path kept under CSV") << QVariantMap{{"IsText", 1}, {"FilePath", "/x/out.txt"}}
                                                << "radioButton_CN" << QByteArray("@WLSTSF0") << ""
                                                << QList<int>{1, 0, 0} << "/x/out.txt";
}

void TstSyncDialog::settings()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, radio);
    QFETCH(QByteArray, sent);
    QFETCH(QString, time);
    QFETCH(QList<int>, indexes);
    QFETCH(QString, path);
    // Stored before the page exists, since the page reads them as it opens.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        ZDSettings::instance()->setValue(it.key(), it.value(), QStringLiteral("NSync"));
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCSET")));
    auto *page = new ZDSyncWidget(nullptr);
    m_pages << page;
    // Checked right after construction: the format command has started but its reply has not yet
    // come.
    QVERIFY(m_frame->waitingOverlay()); // the format command runs
    QVERIFY(idle());
    QCOMPARE(wls(d), QList<QByteArray>{sent});
    QVERIFY(child<QRadioButton>(page, qPrintable(radio))->isChecked());
    const QDateTime shown = child<QDateTimeEdit>(page, "dateTimeEdit_time")->dateTime();
    // An empty expected time means the PC's time, which cannot be compared exactly.
    if (time.isEmpty())
        QVERIFY(qAbs(shown.secsTo(QDateTime::currentDateTime())) < 10);
    else
        QCOMPARE(shown.toString(QStringLiteral("yyyy/MM/dd,hh:mm:ss")), time);
    QCOMPARE((QList<int>{child<QComboBox>(page, "comboBox_fileType")->currentIndex(),
                         child<QComboBox>(page, "comboBox_lineFormat")->currentIndex(),
                         child<QComboBox>(page, "comboBox_separator")->currentIndex()}),
             indexes);
    QCOMPARE(page->filePath(), path);
    QCOMPARE(child<QLineEdit>(page, "lineEdit_autoName")->text(), path);
}

void TstSyncDialog::destructorWritesKeys()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCKEYS")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // The EU button sends its format command at once; idle() lets it finish before the next step.
    child<QRadioButton>(page, "radioButton_EU")->setChecked(true);
    QVERIFY(idle());
    child<QDateTimeEdit>(page, "dateTimeEdit_time")->setDateTime(QDateTime(QDate(2024, 1, 2), QTime(13, 30, 5)));
    const QString target = m_dir->filePath(QStringLiteral("out"));
    // The chosen path has no extension, so the effect of the file type on it can be seen.
    fileDialogCalls().saveFile = [target](QWidget *, const QString &, const QString &, const QString &) { return target; };
    click(page, "pushButton_path");
    // Switching to CSV gives the path a ".csv" extension: "out" becomes "out.csv", as FilePath
    // shows below.
    child<QComboBox>(page, "comboBox_fileType")->setCurrentIndex(1); // out -> out.csv
    child<QComboBox>(page, "comboBox_lineFormat")->setCurrentIndex(1);
    child<QComboBox>(page, "comboBox_separator")->setCurrentIndex(2);
    child<QCheckBox>(page, "checkBox_saveToFile")->setChecked(true);
    child<QCheckBox>(page, "checkBox_sn")->setChecked(true);
    // A separate QSettings on the same file reads what is on disk now; no Time key shows that the
    // page has written nothing while open.
    QSettings before(ZDConfig::instance()->settingsFilePath(), QSettings::IniFormat);
    QVERIFY(!before.contains(QStringLiteral("NSync/Time"))); // nothing written while open
    delete page;
    QSettings ini(ZDConfig::instance()->settingsFilePath(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("NSync"));
    QStringList values;
    for (const QString &key : kKeys)
        values << key + "=" + ini.value(key).toString();
    // Time is stored as yyyyMMddhhmmss, EU as 1, separator index 2 as "tab"; checkBox_time was
    // never checked, so IsDisplayDate is 0.
    QCOMPARE(values, (QStringList{"Time=20240102133005", "TimeFormat=1", "IsText=1", "IsSaveToFile=1",
                                  "FilePath=" + target + ".csv", "IsWindows=1", "Sepeartor=tab", "IsDisplaySN=1",
                                  "IsDisplayDate=0"}));
    QSettings exportDir(ZDConfig::instance()->settingsFilePath(), QSettings::IniFormat);
    // Choosing the path also remembered its folder under output_export/dir, the temporary folder
    // itself.
    QCOMPARE(exportDir.value(QStringLiteral("output_export/dir")).toString(), m_dir->path());
}

// ---------------------------------------------------------------------------------------------
// Clock and time-stamp formats

void TstSyncDialog::clockRead_data()
{
    QTest::addColumn<QByteArray>("clock");
    QTest::addColumn<bool>("nak");
    QTest::addColumn<QString>("shown");
    // Fourteen digits are shown as a time; the wrong length, the impossible month 13 and hour 25,
    // and a refused query all leave the field as the test set it.
    QTest::newRow("reply with CR LF") << QByteArray("20240102133005") << false << "2024/01/02,13:30:05";
    QTest::newRow("other form") << QByteArray("2024-01-02") << false << "2000/06/15,08:00:00";
    QTest::newRow("impossible date") << QByteArray("20241332250000") << false << "2000/06/15,08:00:00";
    QTest::newRow("NAK") << QByteArray("20240102133005") << true << "2000/06/15,08:00:00";
}

void TstSyncDialog::clockRead()
{
    QFETCH(QByteArray, clock);
    QFETCH(bool, nak);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCCLK")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // The clock the simulated device answers with, set on the model after the page opened.
    d.scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) { m.storedRecords.clock = clock; });
    if (nak)
        d.scanner.device()->setNakCodes({QStringLiteral("WLSTMQ")});
    auto *field = child<QDateTimeEdit>(page, "dateTimeEdit_time");
    // A known earlier value, so that any change made by the reply can be seen.
    field->setDateTime(QDateTime(QDate(2000, 6, 15), QTime(8, 0, 0)));
    click(page, "pushButton_getTime");
    // Checked before the reply arrives: the query shows the overlay while it runs.
    QVERIFY(m_frame->waitingOverlay());
    QVERIFY(idle());
    QCOMPARE(wls(d), QList<QByteArray>{"@WLSTMQ"});
    QTEST(field->dateTime().toString(QStringLiteral("yyyy/MM/dd,hh:mm:ss")), "shown");
}

void TstSyncDialog::clockSetAndFormats()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCSETCLK")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    child<QDateTimeEdit>(page, "dateTimeEdit_time")->setDateTime(QDateTime(QDate(2024, 1, 2), QTime(13, 30, 5)));
    // The set command carries the field's time as fourteen digits, "@WLSTMS20240102133005".
    click(page, "pushButton_setTime");
    QVERIFY(idle());
    // The selected button again sends nothing; another one sends its code only.
    click(page, "radioButton_CN");
    QVERIFY(!m_frame->waitingOverlay());
    click(page, "radioButton_US");
    QVERIFY(idle());
    QCOMPARE(wls(d), (QList<QByteArray>{"@WLSTMS20240102133005", "@WLSTSF2"}));
    QByteArray clock;
    int format = -1;
    // The model is read through changeModel as well, so the values come from what the device
    // stored, not from the page.
    d.scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        clock = m.storedRecords.clock;
        format = m.storedRecords.timeStampFormat;
    });
    QCOMPARE(clock, QByteArray("20240102133005"));
    QCOMPARE(format, 2);
    // Delete: no question, no message.
    click(page, "pushButton_deleteData");
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(idle());
    QCOMPARE(wls(d).last(), QByteArray("@WLSCLF"));
}

void TstSyncDialog::modelGoneDoesNothing()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCGONE")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    m_frame->showPanel(MainPanel);
    // Logging out drops the model while the page stays open.
    scannertest::logoutAll();
    // d.model turns null once the model is gone; the clicks below must then neither raise the
    // overlay nor send anything.
    QTRY_VERIFY_WITH_TIMEOUT(!d.model, zdtest::kHangBoundMs);
    for (const char *button : {"pushButton_getTime", "pushButton_setTime", "pushButton_deleteData",
                               "pushButton_getData", "radioButton_US"}) {
        click(page, button);
        QVERIFY2(!m_frame->waitingOverlay(), button);
    }
    QVERIFY(!page->isReading());
    QVERIFY(wls(d).isEmpty());
}

void TstSyncDialog::twoActionsSendTheirOwnTexts()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCTWO")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // The first command keeps the worker busy while the other two are queued behind it.
    d.scanner.device()->setFrameDelays({400});
    click(page, "pushButton_getTime");
    // The set command must carry this time, fixed at its click, even though the delayed clock
    // query may write its own reply into the field before the set command goes out.
    child<QDateTimeEdit>(page, "dateTimeEdit_time")->setDateTime(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
    click(page, "pushButton_setTime");
    click(page, "pushButton_deleteData");
    QVERIFY(idle());
    QTRY_COMPARE_WITH_TIMEOUT(wls(d), (QList<QByteArray>{"@WLSTMQ", "@WLSTMS20250304050607", "@WLSCLF"}),
                              zdtest::kHangBoundMs);
}

void TstSyncDialog::closedWithTaskQueued()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCCLOSE")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // The first reply is held back 500 ms, so the page is deleted while both tasks are still
    // waiting.
    d.scanner.device()->setFrameDelays({500});
    click(page, "pushButton_getTime");
    click(page, "pushButton_setTime");
    delete page;
    // Both tasks still run; their callbacks find no page and close the indicator.
    QTRY_COMPARE_WITH_TIMEOUT(wls(d).size(), 2, zdtest::kHangBoundMs);
    QVERIFY(idle());
}

// ---------------------------------------------------------------------------------------------
// Reading stored records

void TstSyncDialog::readSequence_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<QByteArray>("restore");
    // A read queries the setting with BAT*, sets it to 2, starts with SBT and then puts back the
    // value it found; a value that is not a number is put back as 0.
    QTest::newRow("1") << QByteArray("1") << QByteArray("@WLSBAT1");
    QTest::newRow("not a number") << QByteArray("x") << QByteArray("@WLSBAT0");
}

void TstSyncDialog::readSequence()
{
    QFETCH(QByteArray, previous);
    QFETCH(QByteArray, restore);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCSEQ")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // The value the read will find and must restore.
    d.scanner.set(QStringLiteral("WLSBAT"), previous);
    setRecords(d, {"2024/01/02,13:30:05,CODE1", "2024/01/02,13:30:06,CODE2"});
    QVERIFY(read(page, 2));
    QCOMPARE(wls(d), (QList<QByteArray>{"@WLSBAT*", "@WLSBAT2", "@WLSSBT", restore}));
    // restore.mid(7) drops the seven characters of "@WLSBAT", leaving "1" or "0" as the device's
    // value now.
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("WLSBAT")), restore.mid(7));
    QCOMPARE(page->dataList(), (QStringList{"CODE1", "CODE2"}));
    QCOMPARE(page->timeList(), (QStringList{"2024/01/02,13:30:05", "2024/01/02,13:30:06"}));
    // Only the data parts are shown, one per line, without the times.
    QCOMPARE(child<QPlainTextEdit>(page, "plainTextEdit")->toPlainText(), QStringLiteral("CODE1\nCODE2"));
    // The next read starts afresh.
    setRecords(d, {"2024/01/03,00:00:00,NEXT"});
    QVERIFY(read(page, 1));
    QCOMPARE(page->dataList(), QStringList{"NEXT"});
    QCOMPARE(child<QPlainTextEdit>(page, "plainTextEdit")->toPlainText(), QStringLiteral("NEXT"));
}

void TstSyncDialog::readNak_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QList<QByteArray>>("sent");
    // A refused query ends the read with nothing else sent; once the set has been tried, the value
    // is put back as 0 in every case; a device that never answers gets the query only.
    QTest::newRow("query") << 0 << QList<QByteArray>{"@WLSBAT*"};
    QTest::newRow("set") << 1 << QList<QByteArray>{"@WLSBAT*", "@WLSBAT2", "@WLSBAT0"};
    QTest::newRow("start") << 2 << QList<QByteArray>{"@WLSBAT*", "@WLSBAT2", "@WLSSBT", "@WLSBAT0"};
    QTest::newRow("silent device") << 3 << QList<QByteArray>{"@WLSBAT*"};
}

void TstSyncDialog::readNak()
{
    QFETCH(int, step);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCNAK")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    setRecords(d, {"a,b,NOTSENT"});
    // The three commands in the order the read sends them; step picks the one refused.
    static const QByteArray payloads[3] = {"@WLSBAT*", "@WLSBAT2", "@WLSSBT"};
    if (step < 3)
        d.scanner.device()->setCannedReply(payloads[step], zdsim::SimFrames::reply7E01(payloads[step] + '\x15'));
    else
        d.scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::NoReply); // the reply wait ends it
    // Zero records: read() does not wait for any, then ends the read and checks that it stopped.
    QVERIFY(read(page, 0));
    QTEST(wls(d), "sent");
    QVERIFY(page->dataList().isEmpty());
    // A refused or unanswered step shows no message box.
    QVERIFY(!QApplication::activeModalWidget()); // no message
}

void TstSyncDialog::recordFraming_data()
{
    QTest::addColumn<int>("perFrame");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<bool>("cutAnywhere");
    // perFrame 0 puts all records in one frame unless frameBytes packs them into frames of that
    // size; cutAnywhere lets a cut fall anywhere in the stream.
    QTest::newRow("one frame") << 0 << 0 << false;
    QTest::newRow("one record per frame") << 1 << 0 << false;
    QTest::newRow("two per frame") << 2 << 0 << false;
    QTest::newRow("packed in 64 bytes") << 0 << 64 << false;
    QTest::newRow("cut every 7 bytes") << 0 << 7 << true;
}

void TstSyncDialog::recordFraming()
{
    // Every record arrives whole, and no brand header ends up in a time stamp or data.
    QFETCH(int, perFrame);
    QFETCH(int, frameBytes);
    QFETCH(bool, cutAnywhere);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCFRAME")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    QList<QByteArray> records;
    QStringList times, data;
    // Seven records with times 13:30:00 to 13:30:06; record 3's data holds its own comma.
    for (int i = 0; i < 7; ++i) {
        const QByteArray time = "2024/01/02,13:30:0" + QByteArray::number(i);
        // The time is the first two comma fields and the data everything after:
        // "2024/01/02,13:30:03,ABC,123" gives time "2024/01/02,13:30:03" and data "ABC,123".
        const QByteArray code = i == 3 ? QByteArray("ABC,123") : "CODE-" + QByteArray::number(i);
        records << time + "," + code;
        times << QString::fromLatin1(time);
        data << QString::fromLatin1(code);
    }
    setRecords(d, records, [&](SimStoredRecords &s) {
        s.recordsPerFrame = perFrame;
        s.frameBytes = frameBytes;
        s.cutAnywhere = cutAnywhere;
    });
    QVERIFY(read(page, records.size()));
    QCOMPARE(page->timeList(), times);
    QCOMPARE(page->dataList(), data);
}

void TstSyncDialog::lineFormats_data()
{
    QTest::addColumn<int>("separator");
    QTest::addColumn<int>("lineFormat");
    QTest::addColumn<bool>("sn");
    QTest::addColumn<bool>("time");
    // Fields go out as serial number, time and data, joined by the chosen separator; a record
    // without a comma has an empty time, so with both shown it gives "S,,NOCOMMA". Windows ends
    // lines with CR LF, Unix with LF.
    QTest::addColumn<QByteArray>("file"); // S = the serial number
    QTest::newRow(", Windows, both") << 0 << 0 << true << true
                                     << QByteArray("S,2024/01/02,13:30:05,ABC,123\r\nS,,NOCOMMA\r\n");
    QTest::newRow("; Unix, both") << 1 << 1 << true << true
                                  << QByteArray("S;2024/01/02,13:30:05;ABC,123\nS;;NOCOMMA\n");
    QTest::newRow("tab Windows, time") << 2 << 0 << false << true
                                       << QByteArray("2024/01/02,13:30:05\tABC,123\r\n\tNOCOMMA\r\n");
    QTest::newRow(", Unix, serial") << 0 << 1 << true << false << QByteArray("S,ABC,123\nS,NOCOMMA\n");
    QTest::newRow("; Windows, neither") << 1 << 0 << false << false << QByteArray("ABC,123\r\nNOCOMMA\r\n");
}

void TstSyncDialog::lineFormats()
{
    QFETCH(int, separator);
    QFETCH(int, lineFormat);
    QFETCH(bool, sn);
    QFETCH(bool, time);
    QFETCH(QByteArray, file);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCLINE")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // The second record has no comma, which leaves its time empty.
    setRecords(d, {"2024/01/02,13:30:05,ABC,123", "NOCOMMA"});
    const QString target = m_dir->filePath(QStringLiteral("records.txt"));
    fileDialogCalls().saveFile = [target](QWidget *, const QString &, const QString &, const QString &) { return target; };
    click(page, "pushButton_path");
    child<QComboBox>(page, "comboBox_separator")->setCurrentIndex(separator);
    child<QComboBox>(page, "comboBox_lineFormat")->setCurrentIndex(lineFormat);
    child<QCheckBox>(page, "checkBox_sn")->setChecked(sn);
    child<QCheckBox>(page, "checkBox_time")->setChecked(time);
    child<QCheckBox>(page, "checkBox_saveToFile")->setChecked(true);
    QVERIFY(read(page, 2));
    // The serial number the file writes is the connection's info value, not a fixed text.
    const QString serial = d.connector->infoValue(QStringLiteral("Serial Number"));
    QVERIFY(!serial.isEmpty());
    // Every capital S in the expected bytes is replaced, so the expected lines hold no other S.
    file.replace("S", serial.toUtf8());
    QCOMPARE(readAll(target), file);
    // The text box shows the same lines as the file with LF line ends and no final one: the file's
    // text with each line end made LF and its last byte dropped.
    const QByteArray lineEnd = lineFormat == 1 ? "\n" : "\r\n";
    QByteArray shown = file;
    shown.replace(lineEnd, "\n");
    shown.chop(1);
    QCOMPARE(child<QPlainTextEdit>(page, "plainTextEdit")->toPlainText(), QString::fromUtf8(shown));
}

void TstSyncDialog::terminators_data()
{
    QTest::addColumn<QByteArray>("tsuset");
    QTest::addColumn<QStringList>("data");
    const QStringList two = {"A1", "B2"};
    // The device's TSUSET setting, given as hex text; case, a space between bytes, a single byte
    // and an empty value must all still give the two records A1 and B2.
    QTest::newRow("0D0A") << QByteArray("0D0A") << two;
    QTest::newRow("0d0a") << QByteArray("0d0a") << two;
    QTest::newRow("0D 0A") << QByteArray("0D 0A") << two;
    QTest::newRow("7C") << QByteArray("7C") << two;
    QTest::newRow("empty: each message one record") << QByteArray() << two;
}

void TstSyncDialog::terminators()
{
    QFETCH(QByteArray, tsuset);
    OpenScanner d;
    // TSUSET is set in prepare, before the device starts, and read back from the model next so the
    // page reads that value.
    QVERIFY(open(d, QStringLiteral("SYNCTERM"), [&](devtest::SimScanner &s) { s.set(QStringLiteral("TSUSET"), tsuset); }));
    QCOMPARE(d.model->currentValue(QStringLiteral("TSUSET")), tsuset);
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // With no terminator each record must come in a frame of its own; otherwise both share one
    // frame.
    setRecords(d, {"d,t,A1", "d,t,B2"}, [&](SimStoredRecords &s) { s.recordsPerFrame = tsuset.isEmpty() ? 1 : 0; });
    QVERIFY(read(page, 2));
    QTEST(page->dataList(), "data");
}

void TstSyncDialog::outputOutsideReadIgnored()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCIGN")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // The page hears the connection's output first; a spy connected after it sees each push
    // only once the page has handled it.
    QSignalSpy output(d.connector.data(), &ZDDeviceConnector::barcodeReceived);
    // True once any output the spy caught holds text, within kHangBoundMs.
    const auto delivered = [&output](const QByteArray &text) {
        return QTest::qWaitFor([&] {
            for (const QList<QVariant> &args : qAsConst(output))
                if (args.at(0).toByteArray().contains(text))
                    return true;
            return false;
        }, zdtest::kHangBoundMs);
    };
    // Output before the read: the page hears it but takes no record from it.
    d.scanner.device()->pushRaw(SimStoredRecords::brandFrame("d,t,BEFORE\r\n"));
    QVERIFY(delivered("BEFORE"));
    setRecords(d, {"d,t,DURING"});
    QVERIFY(read(page, 1));
    // Output after the read, once from the device and once handed to the slot directly; neither
    // becomes a record, leaving DURING alone.
    d.scanner.device()->pushRaw(SimStoredRecords::brandFrame("d,t,AFTER\r\n"));
    page->OnBarcodeReceived("d,t,AFTER\r\n");
    QVERIFY(delivered("AFTER"));
    QCOMPARE(page->dataList(), QStringList{"DURING"});
}

void TstSyncDialog::rawOutputToSlot()
{
    // Output handed over as it comes (a serial device): plain text split at the terminator, then a
    // frame whose length leaves its terminator outside.
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCRAW")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    click(page, "pushButton_getData");
    QVERIFY(page->isReading());
    // The empty line between the two records gives no record of its own.
    page->OnBarcodeReceived("d,t,ONE\r\n\r\nd,t,TWO\r\n");
    // The explicit size of 23 keeps the embedded zero bytes; the const char * constructor without
    // a size would stop at the first of them.
    page->OnBarcodeReceived(QByteArray("QOMRAX\x00\x01\x00\x00\x00\x09" "d,t,THREE\r\n", 23)); // length wrong
    // All output has been handed over, so a zero quiet period ends the read at its next check.
    ZDSyncWidget::setQuietPeriodMs(0);   // all handed over
    QVERIFY(QTest::qWaitFor([page] { return !page->isReading(); }, zdtest::kHangBoundMs));
    // The frame holds what its length says; what follows it is stray output, and no header byte
    // reaches a record.
    QCOMPARE(page->dataList(), (QStringList{"ONE", "TWO", "THREE"}));
    QCOMPARE(page->timeList(), (QStringList{"d,t", "d,t", "d,t"}));
}

void TstSyncDialog::serialOutput_data()
{
    // Frames as the serial line hands them over, each push a message of its own: every record
    // whole, no header byte in it, and stray text never the front of a record.
    QTest::addColumn<QList<QByteArray>>("pushes");
    // Two records of 27 bytes each; the cut rows split one framed message at bytes 5, 10 and 20,
    // or split r2 after its fifteenth byte across two frames.
    const QByteArray r1 = "2024/01/02,13:30:05,CODE1\r\n";
    const QByteArray r2 = "2024/01/02,13:30:06,CODE2\r\n";
    const QByteArray both = SimStoredRecords::brandFrame(r1 + r2);
    QTest::newRow("one frame") << QList<QByteArray>{both};
    QTest::newRow("frame cut in its header") << QList<QByteArray>{both.left(5), both.mid(5)};
    QTest::newRow("frame cut in its length") << QList<QByteArray>{both.left(10), both.mid(10)};
    QTest::newRow("frame cut in its payload") << QList<QByteArray>{both.left(20), both.mid(20)};
    QTest::newRow("record cut between frames") << QList<QByteArray>{SimStoredRecords::brandFrame(r1 + r2.left(15)),
                                                                     SimStoredRecords::brandFrame(r2.mid(15))};
    QTest::newRow("stray text between frames")
        << QList<QByteArray>{SimStoredRecords::brandFrame(r1), "STRAY OUTPUT", SimStoredRecords::brandFrame(r2)};
    QTest::newRow("stray line between frames")
        << QList<QByteArray>{SimStoredRecords::brandFrame(r1), "x,y,STRAY\r\n", SimStoredRecords::brandFrame(r2)};
    QTest::newRow("stray text before the first frame") << QList<QByteArray>{"STRAY OUTPUT", both};
    QTest::newRow("stray text inside a record's cut")
        << QList<QByteArray>{SimStoredRecords::brandFrame(r1 + r2.left(15)), "STRAY",
                             SimStoredRecords::brandFrame(r2.mid(15))};
}

void TstSyncDialog::serialOutput()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    QFETCH(QList<QByteArray>, pushes);
    // A static counter gives every data row its own id, and with it its own simulated device.
    static int run = 0;
    const QString id = QStringLiteral("SYNCSERIAL%1").arg(++run);
    SerialScanner d;
    // Both settings get a value and are marked settable and supported, so the read's commands are
    // accepted.
    QVERIFY(d.start(id, 63, [](zdsim::SimDeviceModel &m) {
        for (const char *code : {"WLSBAT", "TSUSET"}) {
            zdsim::SimSetting &s = m.settings[QString::fromLatin1(code)];
            s.current = code == QByteArray("WLSBAT") ? "0" : "0D0A";
            s.queryOnly = false;
            s.notSupported = false;
        }
    }));
    // The start command is answered with the row's pushes, the first after 50 ms and each later
    // one 80 ms after the one before: 50, 130 and 210 ms for three pushes.
    d.pty->setCodeScript(QStringLiteral("WLSSBT"), [pushes](const QByteArray &) {
        zdsim::SimScriptedAnswer a;
        int at = 50;
        for (const QByteArray &p : pushes) {
            a.pushes << qMakePair(at, p);
            at += 80;
        }
        return a;
    });
    m_frame->showPanel(DeviceEditPanel, id, 1);
    QVERIFY(BCodeEditFrame::instance());
    // Output reaches the page as the line hands it over, not cut into frames by the program.
    QVERIFY(!d.connector->isRawStream());
    QCOMPARE(d.connector->barcodeFrameMode(), 0);
    auto *page = new ZDSyncWidget(nullptr);
    m_pages << page;
    QVERIFY(idle());
    QVERIFY(read(page, 2));
    QCOMPARE(page->timeList(), (QStringList{"2024/01/02,13:30:05", "2024/01/02,13:30:06"}));
    QCOMPARE(page->dataList(), (QStringList{"CODE1", "CODE2"}));
}

void TstSyncDialog::existingFileAppended()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCAPP")));
    const QString target = m_dir->filePath(QStringLiteral("kept.csv"));
    // The earlier line must stay in front of what both reads append.
    QVERIFY(scannertest::writeFile(target, "old line\r\n"));
    ZDSettings::instance()->setValue(QStringLiteral("FilePath"), target, QStringLiteral("NSync"));
    ZDSettings::instance()->setValue(QStringLiteral("IsSaveToFile"), 1, QStringLiteral("NSync"));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    setRecords(d, {"d,t,X1"});
    QVERIFY(read(page, 1));
    // A second read appends again rather than rewriting the file, hence X1 twice after "old line".
    QVERIFY(read(page, 1));
    QCOMPARE(readAll(target), QByteArray("old line\r\nX1\r\nX1\r\n"));
}

void TstSyncDialog::unopenableFile_data()
{
    QTest::addColumn<QString>("path");
    // An empty path and a path in a folder that does not exist both make the read refuse to start.
    QTest::newRow("empty path") << "";
    QTest::newRow("missing folder") << "/nonexistent-folder-sync/out.txt";
}

void TstSyncDialog::unopenableFile()
{
    QFETCH(QString, path);
    ZDSettings::instance()->setValue(QStringLiteral("FilePath"), path, QStringLiteral("NSync"));
    ZDSettings::instance()->setValue(QStringLiteral("IsSaveToFile"), 1, QStringLiteral("NSync"));
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCNOFILE")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    QString shown;
    // Installed before the click: the message box is modal, and the click returns only once the
    // callback has closed it.
    widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        shown = box->findChild<QLabel *>(QStringLiteral("IDD_MSGBOX_INFO"))->text();
        box->close();
    });
    click(page, "pushButton_getData");
    // The message contains the #ID_SYNC18 text; the read never started, so no overlay and no @WLS
    // command.
    QVERIFY(shown.contains(translateText(QStringLiteral("#ID_SYNC18"))));
    QVERIFY(!page->isReading());
    QVERIFY(!m_frame->waitingOverlay());
    // devtest::exchangeMarker must still succeed on the model afterwards.
    QVERIFY(devtest::exchangeMarker(d.model));
    QVERIFY(wls(d).isEmpty());
}

void TstSyncDialog::secondClickDuringRead()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCTWICE")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    setRecords(d, {"d,t,R1", "d,t,R2"});
    click(page, "pushButton_getData");
    // The quiet period set in init() still holds, so the read stays open after both records.
    QVERIFY(QTest::qWaitFor([&] { return page->dataList().size() == 2; }, zdtest::kHangBoundMs));
    // The quiet period of init() keeps the first read open for the second click.
    QVERIFY(page->isReading());
    // A click while reading starts nothing: the commands below are one read's four.
    click(page, "pushButton_getData");
    // Now the read can end at its next check.
    ZDSyncWidget::setQuietPeriodMs(0);
    QVERIFY(QTest::qWaitFor([page] { return !page->isReading(); }, zdtest::kHangBoundMs));
    QVERIFY(idle());
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(wls(d), (QList<QByteArray>{"@WLSBAT*", "@WLSBAT2", "@WLSSBT", "@WLSBAT0"}));
    QCOMPARE(page->dataList(), (QStringList{"R1", "R2"}));
}

void TstSyncDialog::closedDuringRead()
{
    // A device that never goes quiet, and the page closed: the wait ends and the setting is restored.
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCENDLESS")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // A quiet period far beyond the wait below: with the page gone nothing marks the output's
    // arrival any more, so only the page's stop can end the read within the wait.
    ZDSyncWidget::setQuietPeriodMs(2 * zdtest::kHangBoundMs);
    // A frame every 200 ms keeps the device from ever falling quiet.
    QTimer chatter;
    connect(&chatter, &QTimer::timeout, [&] { d.scanner.device()->pushRaw(SimStoredRecords::brandFrame("d,t,MORE\r\n")); });
    chatter.start(200);
    click(page, "pushButton_getData");
    // Eight records take about 1.6 s of chatter.
    QVERIFY(QTest::qWaitFor([&] { return page->dataList().size() >= 8; }, zdtest::kHangBoundMs));
    QVERIFY(page->isReading());
    // Deleting the page while reading ends the read: the restore "@WLSBAT0" follows as the fourth
    // command.
    delete page;
    QVERIFY(QTest::qWaitFor([&] { return wls(d).size() == 4; }, zdtest::kHangBoundMs));
    QCOMPARE(wls(d).last(), QByteArray("@WLSBAT0"));
    QVERIFY(idle());
    // Stopped only after the checks, so the device is still talking while the page goes away.
    chatter.stop();
}

void TstSyncDialog::realQuietPeriod()
{
    // The read ends by itself once the output has been quiet for the period, counted from the
    // last arrival: checked by the device's own receive time of the restore, never by an upper
    // bound a loaded machine could pass.
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCQUIET")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    setRecords(d, {"d,t,FIRST"});
    click(page, "pushButton_getData");   // the period of init() holds the read open meanwhile
    QVERIFY(QTest::qWaitFor([page] { return page->dataList().size() == 1; }, zdtest::kHangBoundMs));
    // A last record well after the start command, so a period counted from there ends earlier.
    QTest::qWait(1000);
    QElapsedTimer clock;   // the device stamps its frames on this monotonic clock
    clock.start();
    // The reference time of the monotonic clock, on the scale of the device's receivedMs, so it
    // can be compared with its frame times.
    const qint64 arrival = clock.msecsSinceReference();
    page->OnBarcodeReceived(SimStoredRecords::brandFrame("d,t,LAST\r\n"));
    // Only now is the period set to 5000 ms; the restore must then come no earlier than 5000 ms
    // after the LAST record.
    ZDSyncWidget::setQuietPeriodMs(5000);
    QVERIFY(QTest::qWaitFor([page] { return !page->isReading(); }, zdtest::kHangBoundMs));
    QVERIFY(idle());
    qint64 started = -1, restored = -1;
    for (const zdsim::CommandFrame &f : d.scanner.device()->receivedFrames()) {
        if (f.payload == "@WLSSBT")
            started = f.receivedMs;
        if (f.payload == "@WLSBAT0")
            restored = f.receivedMs;
    }
    // The order start, last record, restore must hold before the gap is measured.
    QVERIFY(started > 0 && arrival > started && restored > arrival);
    QVERIFY2(restored - arrival >= 5000, qPrintable(QString::number(restored - arrival)));
    QCOMPARE(page->dataList(), (QStringList{"FIRST", "LAST"}));
}

void TstSyncDialog::quietFromStartAcknowledgement()
{
    // A device slow to acknowledge: each of the three commands is answered later than the whole
    // quiet period, and the records follow the start command's acknowledgement a moment later.
    // The quiet period counts from that acknowledgement, so they are read.
    constexpr int kQuietMs = 3000;
    // Each acknowledgement comes 500 ms after the whole quiet period has passed: 3500 ms against
    // 3000.
    constexpr int kAckDelayMs = kQuietMs + 500;
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCSLOWACK")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // The records follow 500 ms after the start command's acknowledgement.
    setRecords(d, {"d,t,AFTER1", "d,t,AFTER2"}, [](SimStoredRecords &r) { r.outputDelayMs = 500; });
    d.scanner.device()->setFrameDelays({kAckDelayMs, kAckDelayMs, kAckDelayMs});
    ZDSyncWidget::setQuietPeriodMs(kQuietMs);
    click(page, "pushButton_getData");
    // Also ends when the read stops early, so the comparison below shows what came.
    QVERIFY(QTest::qWaitFor([page] { return page->dataList().size() == 2 || !page->isReading(); },
                            zdtest::kHangBoundMs));
    ZDSyncWidget::setQuietPeriodMs(0);   // everything has come
    QVERIFY(QTest::qWaitFor([page] { return !page->isReading(); }, zdtest::kHangBoundMs));
    QVERIFY(idle());
    QCOMPARE(page->dataList(), (QStringList{"AFTER1", "AFTER2"}));
    QCOMPARE(wls(d), (QList<QByteArray>{"@WLSBAT*", "@WLSBAT2", "@WLSSBT", "@WLSBAT0"}));
    // Each command went out only once the one before it had its acknowledgement, later than the
    // quiet period (the device's timer may fire a little early, never that early).
    QList<zdsim::CommandFrame> frames;
    for (const zdsim::CommandFrame &f : d.scanner.device()->receivedFrames())
        if (f.payload.startsWith("@WLS"))
            frames << f;
    // Each @WLS command must come more than 3000 ms after the one before, since it waits for the
    // delayed acknowledgement.
    for (int i = 1; i < frames.size(); ++i)
        QVERIFY2(frames.at(i).receivedMs - frames.at(i - 1).receivedMs > kQuietMs, frames.at(i).payload.constData());
}

void TstSyncDialog::fileTypeFollowsPath()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCTYPE")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    QString startedIn, filter;
    // An upper-case extension: switching to CSV must still replace it, giving out.csv.
    const QString target = m_dir->filePath(QStringLiteral("out.TXT"));
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &dir, const QString &f) {
        startedIn = dir;
        filter = f;
        return target;
    };
    click(page, "pushButton_path");
    // With no folder remembered yet, the first dialog starts in the application's folder and
    // offers txt.
    QCOMPARE(startedIn, QCoreApplication::applicationDirPath());
    QCOMPARE(filter, QStringLiteral("txt (*.txt)"));
    child<QComboBox>(page, "comboBox_fileType")->setCurrentIndex(1);
    QCOMPARE(child<QLineEdit>(page, "lineEdit_autoName")->text(), m_dir->filePath(QStringLiteral("out.csv")));
    // The second dialog starts in the folder of the earlier choice and offers csv, following the
    // file type now selected.
    click(page, "pushButton_path");
    QCOMPARE(startedIn, m_dir->path());
    QCOMPARE(filter, QStringLiteral("csv (*.csv)"));
}

// ---------------------------------------------------------------------------------------------
// Export

void TstSyncDialog::exportWorkbook_data()
{
    // The combo boxes list Data, SN and Time at indexes 0, 1 and 2; unchecked columns leave no
    // gap. {1, -1, 2} puts SN first and Time after it.
    QTest::addColumn<QList<int>>("columns"); // combo index per checked column, -1 unchecked
    QTest::addColumn<int>("records");
    // A record "d,t0,V0" gives time "d,t0" and data "V0"; with no records only the header row is
    // written.
    QTest::addColumn<QStringList>("rows"); // # = serial number
    QTest::newRow("SN and Time in 1 and 3") << QList<int>{1, -1, 2} << 2
                                             << QStringList{"SN|Time", "#|d,t0", "#|d,t1"};
    QTest::newRow("all three") << QList<int>{0, 1, 2} << 2
                               << QStringList{"Data|SN|Time", "V0|#|d,t0", "V1|#|d,t1"};
    QTest::newRow("no records") << QList<int>{0, 1, 2} << 0 << QStringList{"Data|SN|Time"};
}

void TstSyncDialog::exportWorkbook()
{
    QFETCH(QList<int>, columns);
    QFETCH(int, records);
    QFETCH(QStringList, rows);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCXLS")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    QList<QByteArray> stored;
    for (int i = 0; i < records; ++i)
        stored << "d,t" + QByteArray::number(i) + ",V" + QByteArray::number(i);
    setRecords(d, stored);
    QVERIFY(read(page, records));
    for (int i = 0; i < 3; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        child<QCheckBox>(page, "checkBox_title" + n)->setChecked(columns.at(i) >= 0);
        if (columns.at(i) >= 0)
            child<QComboBox>(page, "comboBox_title" + n)->setCurrentIndex(columns.at(i));
    }
    const QString target = m_dir->filePath(QStringLiteral("records.xls"));
    QString filter;
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &f) {
        filter = f;
        return target;
    };
    click(page, "pushButton_export");
    QCOMPARE(filter, QStringLiteral("excel (*.xls)"));
    // QTRY_COMPARE waits for the toast, since the export reports through it.
    QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_ExportExcel_Success")));
    QVERIFY(!m_frame->waitingOverlay());
    const QJsonObject book = readWorkbook(target);
    // The sheet is named "barcode".
    QCOMPARE(book.value(QStringLiteral("name")).toString(), QStringLiteral("barcode"));
    const QString serial = d.connector->infoValue(QStringLiteral("Serial Number"));
    for (QString &row : rows)
        row.replace(QLatin1Char('#'), serial);
    QCOMPARE(rowsOf(book), rows);
}

void TstSyncDialog::exportWithoutColumnsOpensNothing()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCXLSNONE")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    int dialogs = 0;
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) {
        ++dialogs;
        return QStringLiteral("noext");
    };
    click(page, "pushButton_export");
    // With no column checked the save dialog does not open at all.
    QCOMPARE(dialogs, 0);
    // A path without '.': the failure toast, the folder still remembered.
    child<QCheckBox>(page, "checkBox_title2")->setChecked(true);
    // (The temporary folder's own name holds a '.', so the path is a bare name.)
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) {
        ++dialogs;
        return QStringLiteral("noext");
    };
    click(page, "pushButton_export");
    QCOMPARE(dialogs, 1);
    QTRY_COMPARE(scannertest::toastText(m_frame.data()),
                 fileFailureText(QStringLiteral("#IDS_ExportExcel_Failed"), QStringLiteral("noext")));
    // "noext" is a relative name: no file of that name may appear in the working folder.
    QVERIFY(!QFile::exists(QStringLiteral("noext")));
    // A folder that does not exist: the workbook cannot be written.
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) {
        return m_dir->filePath(QStringLiteral("missing/records.xls"));
    };
    click(page, "pushButton_export");
    QTRY_COMPARE(scannertest::toastText(m_frame.data()),
                 fileFailureText(QStringLiteral("#IDS_ExportExcel_Failed"), m_dir->filePath(QStringLiteral("missing/records.xls"))));
    QVERIFY(!m_frame->waitingOverlay());
    // The export failed, but the folder of the chosen path is remembered all the same, though it
    // does not exist.
    QCOMPARE(ZDSettings::instance()->value(QStringLiteral("dir"), QStringLiteral("output_export")).toString(),
             m_dir->filePath(QStringLiteral("missing")));
}

void TstSyncDialog::exportSplitsLargeTables()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCXLSBIG")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    // 60001 records: the first workbook holds the header and 60000 data rows, "0" to "59999", and
    // the second the header and the record "60000".
    QVERIFY(readLines(page, 60001));
    child<QCheckBox>(page, "checkBox_title1")->setChecked(true);
    const QString target = m_dir->filePath(QStringLiteral("big.xls"));
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return target; };
    click(page, "pushButton_export");
    QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_ExportExcel_Success")));
    const QJsonObject first = readWorkbook(m_dir->filePath(QStringLiteral("big_0.xls")));
    const QJsonObject second = readWorkbook(m_dir->filePath(QStringLiteral("big_1.xls")));
    QCOMPARE(first.value(QStringLiteral("count")).toInt(), 60001);
    // The last row xlrd printed is the 60001st of the sheet.
    QCOMPARE(rowsOf(first).last(), QStringLiteral("59999"));
    QCOMPARE(rowsOf(second), (QStringList{"Data", "60000"}));
    // Only the numbered workbooks are written; none takes the chosen name itself.
    QVERIFY(!QFile::exists(target));
}

// A failed export names the file chosen and leaves the earlier file as it was: a folder where the
// second workbook of a split table goes (the first workbook's earlier file is not replaced), and
// a workbook cut short by the file-size limit over an earlier file of its name.
void TstSyncDialog::failedExportNamesTheFile_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("earlier");   // the earlier file that must stay
    QTest::addColumn<QString>("folder");    // made where a workbook goes, or empty
    QTest::addColumn<int>("limit");         // the file-size limit while exporting, 0 none
    // The folder named big_1.xls blocks the second workbook of a split table; a 64-byte file-size
    // limit cuts the single workbook of three records short.
    QTest::newRow("second workbook's name is a folder") << 60001 << "big_0.xls" << "big_1.xls" << 0;
    QTest::newRow("workbook cut short") << 3 << "big.xls" << "" << 64;
}

void TstSyncDialog::failedExportNamesTheFile()
{
    QFETCH(int, records);
    QFETCH(QString, earlier);
    QFETCH(QString, folder);
    QFETCH(int, limit);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("SYNCXLSFAIL")));
    ZDSyncWidget *page = makePage(d);
    QVERIFY(page);
    QVERIFY(readLines(page, records));
    child<QCheckBox>(page, "checkBox_title1")->setChecked(true);
    const QByteArray before = "earlier contents\r\n";
    QFile earlierFile(m_dir->filePath(earlier));
    // Written before the export so that it must come through unchanged.
    QVERIFY(earlierFile.open(QIODevice::WriteOnly) && earlierFile.write(before) == before.size());
    earlierFile.close();
    if (!folder.isEmpty())
        QVERIFY(QDir(m_dir->path()).mkdir(folder));
    const QString target = m_dir->filePath(QStringLiteral("big.xls"));
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return target; };
    {
        // The limit exists only inside this block, while the click runs; it ends with the block,
        // before the toast is checked.
        std::unique_ptr<FileSizeLimit> cut;
        if (limit > 0) {
            cut = std::make_unique<FileSizeLimit>(rlim_t(limit));
            QVERIFY(cut->active());
        }
        click(page, "pushButton_export");
    }
    // The failure toast names the path chosen in the dialog, not the numbered workbook that
    // failed.
    QTRY_COMPARE(scannertest::toastText(m_frame.data()), fileFailureText(QStringLiteral("#IDS_ExportExcel_Failed"), target));
    QVERIFY(!m_frame->waitingOverlay());
    QCOMPARE(readAll(m_dir->filePath(earlier)), before);
    // No workbook took a name, and none was left behind under a temporary one.
    QStringList entries{earlier};
    if (!folder.isEmpty())
        entries << folder;
    entries.sort();
    // Only the earlier file and the blocking folder may remain: no big.xls, and nothing under a
    // temporary name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), entries);
}

// QTEST_MAIN provides main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TstSyncDialog)
#include "tst_sync_dialog.moc"
