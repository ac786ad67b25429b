// The configuration library page against the simulated scanner on loopback, opened as page 2 of a
// real editing frame: libraries with index gaps and more than 64 of them, each edit reaching its
// own library on the device, a refused edit restoring the cell, option rows and LED rows limited
// by a wide device range, the cell editors committing only the user's choice, the rename and
// enable dialogs, and the popups' collected values.

#include "ScannerTestEnv.h"
#include "LibraryRecord.h"
#include "WidgetTestEnv.h"

#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyWidget.h"
#include "base/ZDConfig.h"
#include "device/ConfigLib.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/ConfigLibEditors.h"
#include "scanner/ConfigLibPopups.h"
#include "scanner/ConfigLibSettingsWidget.h"
#include "settingcontrols/led/LedBasePanel.h"
#include "settingcontrols/preimage/ZDPreImageDlg.h"
#include "shell/MainFrame.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/ToggleButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

using scannertest::OpenScanner;
using scannertest::deviceValues;

namespace {

// A pre-processing chain of the data set's definition: method 2 at level 5, then method 4.
#define CHAIN "0ZI4ZS2ZF5AC4ZF0AE0ZF0AA0ZF0AA"
const QByteArray kParams = "EXPFET300;IPPGAM0;ILLPOS3;IPPPRE" CHAIN ";";

QByteArray libraries(const QList<int> &indices, int group = -1, int task = -1)
{
    QList<QByteArray> records;
    for (int i : indices)
        records << devtest::libraryRecord(i, 3, '1', "Lib" + QByteArray::number(i), group, task, kParams);
    return records.join('|');
}

int mpcaddSets(OpenScanner &d)
{
    int n = 0;
    for (const QByteArray &p : d.payloads())
        if (p.contains("MPCADD") && !p.contains("MPCADD^") && !p.contains("MPCADD*"))
            ++n;
    return n;
}

// Clicks the centre of an LED's area as the panel shows it (a paint lays the areas out).
void clickLed(LedBasePanel *panel, int led)
{
    panel->grab();
    QRect area;
    panel->scaleRect(panel->ledPictureRects(led).first(), area);
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, area.center());
}

// Everything the page has queued for the device has reached it: a marker exchange behind it.
bool settle(OpenScanner &d)
{
    return devtest::exchangeMarker(d.model);
}

} // namespace

class TstScannerConfigLib : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void librariesAsColumns_data();
    void librariesAsColumns();
    void refusedEditRestoresCell();
    void deviceRangeLimitsOptions();
    void hiddenOptionsSpareTheValue_data();
    void hiddenOptionsSpareTheValue();
    void editorsCommitOnlyTheChoice();
    void editorContents_data();
    void editorContents();
    void renameDialog_data();
    void renameDialog();
    void enablePopupSendsPerToggle();
    void popupsCollectValues();
    void copyBetweenLibraries();
    void cellTexts();
    void pageGoneWhilePopupRuns();
    void copyWithCurrentSettings();
    void popupResultsApplied();
    void imageGroupMove();
    void toggleAndRenameReport();

private:
    ConfigLibSettingsWidget *openPage(OpenScanner &d, const QString &id, const QByteArray &mpcadd,
                                      const std::function<void(devtest::SimScanner &)> &extra = {});
    std::unique_ptr<MainFrame> m_frame;
};

void TstScannerConfigLib::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerConfigLib::init()
{
    m_frame.reset(new MainFrame);
    m_frame->show();
}

void TstScannerConfigLib::cleanup()
{
    m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ConfigLibSettingsWidget *TstScannerConfigLib::openPage(OpenScanner &d, const QString &id, const QByteArray &mpcadd,
                                                       const std::function<void(devtest::SimScanner &)> &extra)
{
    const bool started = d.start(id, {"IPPGAM"}, [&](devtest::SimScanner &s) {
        s.set(QStringLiteral("MPCADD"), mpcadd);
        s.set(QStringLiteral("MPCQL0"), "", "0");
        if (extra)
            extra(s);
    });
    if (!started)
        return nullptr;
    m_frame->showPanel(DeviceEditPanel, id, 2);
    BCodeEditFrame *frame = BCodeEditFrame::instance();
    if (!frame || !frame->switchPage(BCodeEditFrame::ConfigLibPage))
        return nullptr;
    d.scanner.device()->clearReceivedFrames();
    return frame->findChild<ConfigLibSettingsWidget *>();
}

void TstScannerConfigLib::librariesAsColumns_data()
{
    QTest::addColumn<QList<int>>("indices");
    QTest::newRow("one library: no copy bar") << QList<int>{0};
    QTest::newRow("from 0 without gaps") << QList<int>{0, 1, 2};
    QTest::newRow("index gaps") << QList<int>{0, 2, 5};
    QList<int> many;
    for (int i = 0; i < 65; ++i)
        many << i;
    QTest::newRow("65 libraries") << many;
}

// Every column shows its own library, and an edit in a column reaches that library alone.
void TstScannerConfigLib::librariesAsColumns()
{
    QFETCH(QList<int>, indices);
    OpenScanner d;
    ConfigLibSettingsWidget *page = openPage(d, QStringLiteral("LIB1"), libraries(indices));
    QVERIFY(page);
    QTableWidget *table = page->table();
    QCOMPARE(table->columnCount(), indices.size());
    const int nameRow = page->rowOf(QStringLiteral("_Name"));
    const int expRow = page->rowOf(QStringLiteral("EXPFET"));
    QVERIFY(nameRow >= 0 && expRow >= 0);
    for (int c = 0; c < indices.size(); ++c) {
        auto *button = qobject_cast<QPushButton *>(table->cellWidget(nameRow, c));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Lib%1").arg(indices.at(c)));
    }
    // Edit the last and a middle column.
    for (int c : {indices.size() - 1, indices.size() / 2}) {
        const int libIndex = indices.at(c);
        QCOMPARE(page->columnOf(libIndex), c);
        table->item(expRow, c)->setData(Qt::EditRole, QString::number(400 + libIndex));
        QTRY_COMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(libIndex), QString::number(400 + libIndex));
    }
    const QMap<int, QString> values = deviceValues(d, QStringLiteral("EXPFET"));
    int changed = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        changed += it.value() != QLatin1String("300");
    QCOMPARE(changed, indices.size() > 2 ? 2 : 1);
    QCOMPARE(page->copyBar()->isHidden(), indices.size() == 1);
}

// A value the library refuses shows the library's value again and sends nothing; the value the
// cell already holds sends and emits nothing.
void TstScannerConfigLib::refusedEditRestoresCell()
{
    OpenScanner d;
    ConfigLibSettingsWidget *page = openPage(d, QStringLiteral("LIB2"), libraries({0, 1}));
    QVERIFY(page);
    const int row = page->rowOf(QStringLiteral("_RetryCount"));
    QTableWidgetItem *item = page->table()->item(row, 1);
    item->setData(Qt::EditRole, QStringLiteral("abc"));
    QCOMPARE(item->text(), QStringLiteral("3"));
    QSignalSpy changed(d.model->configLib(1), &ConfigLib::configChanged);
    item->setData(Qt::EditRole, QStringLiteral("3")); // unchanged
    QVERIFY(settle(d));
    QCOMPARE(mpcaddSets(d), 0);
    QCOMPARE(changed.count(), 0);
}

// A device range such as 5-4294967295 still limits the option row and the LED popup.
void TstScannerConfigLib::deviceRangeLimitsOptions()
{
    OpenScanner d;
    ConfigLibSettingsWidget *page = openPage(d, QStringLiteral("LIB3"), libraries({0}), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("IPPGAM"), "0", "5-4294967295");
        s.set(QStringLiteral("ILLPOS"), "3", "5-4294967295");
    });
    QVERIFY(page);
    QVERIFY(page->copyBar()->isHidden()); // one library
    const int gamma = page->rowOf(QStringLiteral("IPPGAM"));
    auto *combo = dynamic_cast<QTableWidgetItemConfig *>(page->table()->item(gamma, 0));
    QVERIFY(combo);
    QCOMPARE(combo->range, QStringLiteral("5:Highest"));

    QList<int> ledValues;
    widgettest::whenModal<LedPopupDlg>([&](LedPopupDlg *dlg) {
        ledValues = dlg->ledPanel()->allowedValues().keys();
        dlg->reject();
    });
    auto *led = qobject_cast<QPushButton *>(page->table()->cellWidget(page->rowOf(QStringLiteral("ILLPOS")), 0));
    QVERIFY(led);
    led->click();
    QCOMPARE(ledValues, (QList<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// A ComboBox row's hidden options (StringListHide, a wide range here) leave out every option in
// the range but the library's current value; the device's range still limits what remains. The
// pages come from a copy of the program's models with the hide range added to IPPGAM.
void TstScannerConfigLib::hiddenOptionsSpareTheValue_data()
{
    QTest::addColumn<QByteArray>("hidden");
    QTest::addColumn<QByteArray>("allowed"); // the device's range of IPPGAM
    QTest::addColumn<QByteArray>("value");   // the library's IPPGAM
    QTest::addColumn<QString>("range");
    QTest::newRow("wide hide range, the value spared") << QByteArray("1-4294967295") << QByteArray() << QByteArray("2")
                                                       << "0:Off|2:Middle";
    QTest::newRow("hidden within a wide device range") << QByteArray("3-4") << QByteArray("2-4294967295")
                                                       << QByteArray("3") << "2:Middle|3:High|5:Highest";
}

void TstScannerConfigLib::hiddenOptionsSpareTheValue()
{
    QFETCH(QByteArray, hidden);
    QFETCH(QByteArray, allowed);
    QFETCH(QByteArray, value);
    QFETCH(QString, range);
    QTemporaryDir program;
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/models");
    QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = program.filePath(QStringLiteral("models") + from.mid(shipped.size()));
        QVERIFY(QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to));
    }
    const QString exposure =
        program.filePath(QStringLiteral("models/barcodesetting/pages/Page Exposure Settings.xml"));
    QFile page(exposure);
    QVERIFY(page.open(QIODevice::ReadOnly));
    QByteArray xml = page.readAll();
    page.close();
    QVERIFY(xml.contains("<Item Id=\"IPPGAM\""));
    xml.replace("<Item Id=\"IPPGAM\"", "<Item Id=\"IPPGAM\" StringListHide=\"" + hidden + "\"");
    QVERIFY(QFile::remove(exposure) && scannertest::writeFile(exposure, xml));

    ZDConfig::instance()->setProgramFolderForTest(program.path());
    OpenScanner d;
    const QByteArray library = devtest::libraryRecord(0, 3, '1', "A", -1, -1, "EXPFET300;IPPGAM" + value + ";");
    auto deviceRange = [&](devtest::SimScanner &s) { s.set(QStringLiteral("IPPGAM"), "0", allowed); };
    ConfigLibSettingsWidget *built = openPage(d, QStringLiteral("LIB15%1").arg(value.constData()), library, deviceRange);
    ZDConfig::instance()->setProgramFolderForTest(QString());
    QVERIFY(built);
    const int row = built->rowOf(QStringLiteral("IPPGAM"));
    auto *cell = dynamic_cast<QTableWidgetItemConfig *>(built->table()->item(row, 0));
    QVERIFY(cell);
    QCOMPARE(cell->range, range);
}

// Opening an editor sends nothing; one choice sends one MPCADD; a typed number commits once.
void TstScannerConfigLib::editorsCommitOnlyTheChoice()
{
    OpenScanner d;
    ConfigLibSettingsWidget *page = openPage(d, QStringLiteral("LIB4"), libraries({0, 1}, 0, 1));
    QVERIFY(page);
    QTableWidget *table = page->table();

    // The option editor: opening (and refilling) it is no choice.
    const int gammaRow = page->rowOf(QStringLiteral("IPPGAM"));
    table->setCurrentCell(gammaRow, 0);
    table->editItem(table->item(gammaRow, 0));
    auto *combo = qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(gammaRow, 0)));
    QVERIFY(combo);
    table->itemDelegateForRow(gammaRow)->setEditorData(combo, table->model()->index(gammaRow, 0));
    QVERIFY(settle(d));
    QCOMPARE(mpcaddSets(d), 0);
    combo->hidePopup();
    combo->setCurrentIndex(combo->findData(QStringLiteral("2")));
    QTRY_COMPARE(deviceValues(d, QStringLiteral("IPPGAM")).value(0), QStringLiteral("2"));
    QCOMPARE(table->item(gammaRow, 0)->text(), QStringLiteral("Middle"));
    table->setCurrentCell(0, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(settle(d));
    d.scanner.device()->clearReceivedFrames();

    const int groupRow = page->rowOf(QStringLiteral("_ImageGroupNo"));
    const int taskRow = page->rowOf(QStringLiteral("_TaskNo"));
    QVERIFY(groupRow >= 0 && taskRow >= 0);
    QCOMPARE(page->taskCounts(), (std::vector<int>{2, 2}));
    table->setCurrentCell(taskRow, 1);
    table->editItem(table->item(taskRow, 1));
    auto *taskEditor = qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(taskRow, 1)));
    QVERIFY(taskEditor);
    QCOMPARE(taskEditor->count(), 2);
    QVERIFY(settle(d));
    QCOMPARE(mpcaddSets(d), 0);
    taskEditor->setCurrentIndex(1);
    QTRY_COMPARE(deviceValues(d, QStringLiteral("_TaskNo")).value(1), QStringLiteral("2"));
    QVERIFY(settle(d));
    QCOMPARE(mpcaddSets(d), 1);
    table->closePersistentEditor(table->item(taskRow, 1));
    QTest::keyClick(taskEditor, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    d.scanner.device()->clearReceivedFrames();
    const int expRow = page->rowOf(QStringLiteral("EXPFET"));
    table->setCurrentCell(expRow, 0);
    table->editItem(table->item(expRow, 0));
    auto *spin = qobject_cast<QSpinBox *>(table->indexWidget(table->model()->index(expRow, 0)));
    QVERIFY(spin);
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("100"));
    QVERIFY(settle(d));
    QCOMPARE(mpcaddSets(d), 0);
    QTest::keyClick(spin, Qt::Key_Return);
    QTRY_COMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(0), QStringLiteral("100"));
    QTRY_COMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(1), QStringLiteral("100"));
    QVERIFY(settle(d));
    // One MPCADD per library of the image group, none for the keystrokes 1 and 10.
    QCOMPARE(mpcaddSets(d), 2);
}

// The editors on a bare table: what each offers or clamps, without a device.
void TstScannerConfigLib::editorContents_data()
{
    QTest::addColumn<QString>("editor"); // "combo", "task" or "spin"
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("cellText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("result"); // the selected item's text, or the cell after commit
    QTest::newRow("combo selects the cell's option") << "combo" << 0 << "On" << "" << QStringList{"Off", "On"} << "On";
    QTest::newRow("combo cell matching no option") << "combo" << 0 << "Other" << "" << QStringList{"Off", "On"} << "Off";
    QTest::newRow("task column of count 3") << "task" << 0 << "2" << "" << QStringList{"1", "2", "3"} << "2";
    QTest::newRow("task column beyond the counts") << "task" << 2 << "1" << "" << QStringList{} << "";
    QTest::newRow("spin clamps 300 to 255") << "spin" << 0 << "7" << "300" << QStringList{} << "255";
}

void TstScannerConfigLib::editorContents()
{
    QFETCH(QString, editor);
    QFETCH(int, column);
    QFETCH(QString, cellText);
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    QFETCH(QString, result);
    QTableWidget table(1, 3);
    int counts[2] = {3, 1};
    std::unique_ptr<ConfigLibEditDelegate> delegate;
    if (editor == QLatin1String("combo")) {
        auto *d = new CEComboBoxDelegate(&table);
        QVariantList options;
        parseFeatureList(QStringLiteral("0:Off|1:On"), options);
        d->setItems(options);
        delegate.reset(d);
    } else if (editor == QLatin1String("task")) {
        auto *d = new CETaskNoDelegate(&table);
        d->setTaskCounts(counts, 2);
        delegate.reset(d);
    } else {
        auto *d = new CESpinBoxDelegate(&table);
        d->setRange(1, 255, 1);
        delegate.reset(d);
    }
    table.setItemDelegateForRow(0, delegate.get());
    table.setItem(0, column, new QTableWidgetItem(cellText));
    QSignalSpy changed(&table, &QTableWidget::itemChanged);
    table.show();
    table.editItem(table.item(0, column));
    QWidget *w = table.indexWidget(table.model()->index(0, column));
    QVERIFY(w);
    QCOMPARE(changed.count(), 0); // opening commits nothing
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->hidePopup();
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, offered);
        QCOMPARE(combo->currentText(), result);
    } else {
        auto *spin = qobject_cast<QSpinBox *>(w);
        QVERIFY(spin);
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QCOMPARE(changed.count(), 0);
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(table.item(0, column)->text(), result);
    }
    table.setItemDelegateForRow(0, nullptr);
}

void TstScannerConfigLib::renameDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("result"); // the new name, or the toast
    QTest::newRow("colons and blanks dropped") << " Fa:st " << true << "Fast";
    QTest::newRow("own name") << "Lib0" << true << "Lib0";
    QTest::newRow("only colons") << ": :" << false << "#IDS_ConfigNameIsEmpty";
    QTest::newRow("another library's name") << "Lib1" << false << "#IDS_ConfigNameIsExist";
}

void TstScannerConfigLib::renameDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, result);
    OpenScanner d;
    QVERIFY(openPage(d, QStringLiteral("LIB5"), libraries({0, 1})));
    ConfigLibRenameDlg dlg(d.model, 0);
    QVERIFY(dlg.lineEdit());
    // 33 bytes of UTF-8 (eleven three-byte characters) never stand in the field.
    dlg.lineEdit()->setText(QString(11, QChar(0x4E2D)));
    QCOMPARE(dlg.lineEdit()->text(), QStringLiteral("Lib0"));
    dlg.lineEdit()->setText(typed);
    QCOMPARE(dlg.onConfirm(), accepted);
    if (accepted) {
        QVERIFY(dlg.isChanged);
        QCOMPARE(dlg.newName, result);
    } else {
        QCOMPARE(scannertest::toastText(&dlg), translateText(result));
    }
}

// Each switch sends at once; losing the activation closes the popup.
void TstScannerConfigLib::enablePopupSendsPerToggle()
{
    OpenScanner d;
    QVERIFY(openPage(d, QStringLiteral("LIB6"), libraries({0, 3})));
    QPointer<ConfigLibEnableDlg> dlg = new ConfigLibEnableDlg(d.model);
    dlg->show();
    dlg->activateWindow();
    QList<ToggleButton *> toggles = dlg->findChildren<ToggleButton *>();
    QCOMPARE(toggles.size(), 2);
    QTest::mouseClick(toggles.at(1), Qt::LeftButton);
    QTRY_COMPARE(deviceValues(d, QStringLiteral("_Enable")).value(3), QStringLiteral("0"));
    QCOMPARE(deviceValues(d, QStringLiteral("_Enable")).value(0), QStringLiteral("1"));
    m_frame->activateWindow();
    QApplication::setActiveWindow(m_frame.get());
    QTRY_VERIFY(!dlg);
}

void TstScannerConfigLib::popupsCollectValues()
{
    OpenScanner d;
    QVERIFY(openPage(d, QStringLiteral("LIB7"), libraries({0}), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("C128EN"), "0");
        s.set(QStringLiteral("EAN13E"), "0");
    }));
    ConfigLib *lib = d.model->configLib(0);

    // The symbology popup keeps each touched code's last value only.
    TablePopupDlg codes;
    QVERIFY(codes.loadCodePage(d.model, lib, QStringLiteral("1D"), QStringLiteral("_1DCode")));
    QVERIFY(!codes.loadCodePage(d.model, lib, QStringLiteral("x"), QStringLiteral("_Name")));
    ZDControlBase *c128 = codes.propertyWidget()->control(QStringLiteral("C128EN"));
    QVERIFY(c128);
    for (const char *value : {"1", "0"}) {
        c128->setWidgetValue(QString::fromLatin1(value));
        c128->notifyValueChanged(true);
    }
    QCOMPARE(codes.changedValues, (QMap<QString, QString>{{QStringLiteral("C128EN"), QStringLiteral("0")}}));

    // LEDs clicked one by one tick the select-all box; unticking it switches all off. The panel
    // keeps its picture's aspect ratio at its height.
    LedPopupDlg led;
    led.command = d.model;
    led.rowKey = QStringLiteral("ILLPOS");
    led.rowRange = QStringLiteral("0-15");
    led.ledValue = 1; // LED 1 alone
    led.initUi();
    LedBasePanel *panel = led.ledPanel();
    QCOMPARE(panel->height(), panel->panelHeight());
    QCOMPARE(panel->width(), panel->scaleValue(panel->panelHeight()));
    QVERIFY(led.selectAllBox());
    QVERIFY(!led.selectAllBox()->isChecked());
    QSignalSpy boxClicked(led.selectAllBox(), &QCheckBox::clicked);
    for (int i : {0, 2, 3})
        clickLed(panel, i);
    QCOMPARE(led.ledValue, 14);
    QVERIFY(led.selectAllBox()->isChecked());
    QCOMPARE(boxClicked.count(), 0);
    led.selectAllBox()->click();
    QCOMPARE(led.ledValue, 15);

    // Accepted without an edit, the pre-processing popup returns the value it was given; an
    // added step reaches it.
    PreImageMethodTable methods;
    methods.load(QStringLiteral("0-1ZI1-4ZS2|4|10ZF3|5|7|9AC0AE3-9AK"));
    PreImagePopupDlg pre;
    pre.command = d.model;
    pre.methodTable = &methods;
    pre.preImageValue = QStringLiteral(CHAIN);
    pre.initUi();
    QCOMPARE(pre.preImageValue, QStringLiteral(CHAIN));
    QCOMPARE(pre.editor()->listWidget()->count(), 2);
    // The combos show the current (last) step; Add appends one like it.
    pre.editor()->addButton()->click();
    QCOMPARE(pre.preImageValue, QStringLiteral("0ZI4ZS2ZF5AC4ZF0AE4ZF0AE0ZF0AA"));
}

// A copy between libraries sends the target's record with the source's parameters. Without a
// current configuration library neither list offers it; the target list never offers the source,
// and a new source keeps the chosen target while it is still offered.
void TstScannerConfigLib::copyBetweenLibraries()
{
    OpenScanner d;
    QByteArray mpcadd = devtest::libraryRecord(0, 3, '1', "A", -1, -1, "EXPFET111;IPPGAM0;ILLPOS3;IPPPRE" CHAIN ";") + "|"
                        + devtest::libraryRecord(4, 3, '1', "B", -1, -1, kParams) + "|"
                        + devtest::libraryRecord(7, 3, '1', "C", -1, -1, kParams);
    ConfigLibSettingsWidget *page = openPage(d, QStringLiteral("LIB8"), mpcadd);
    QVERIFY(page);
    ComboBoxEx *from = page->copyFromBox();
    ComboBoxEx *to = page->copyToBox();
    QCOMPARE(from->findData(255), -1);
    from->setCurrentIndex(from->findData(7));
    QCOMPARE(to->findData(7), -1);
    QCOMPARE(to->findData(255), -1);
    to->setCurrentIndex(to->findData(4));
    from->setCurrentIndex(from->findData(0));
    QCOMPARE(to->findData(0), -1);
    QCOMPARE(to->currentData().toInt(), 4);
    page->copyButton()->click();
    QTRY_COMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(4), QStringLiteral("111"));
    QCOMPARE(deviceValues(d, QStringLiteral("_Name")).value(4), QStringLiteral("B"));
    QCOMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(7), QStringLiteral("300"));
    const int expRow = page->rowOf(QStringLiteral("EXPFET"));
    QCOMPARE(page->table()->item(expRow, page->columnOf(4))->text(), QStringLiteral("111"));
}

// Option cells show the option's text and store its key; symbology summaries; FOCPOS read-only
// on a device without focus adjustment; a parameter the exposure page does not describe has no row.
void TstScannerConfigLib::cellTexts()
{
    OpenScanner d;
    const QByteArray mpcadd = devtest::libraryRecord(0, 3, '1', "A", -1, -1, kParams + "FOCPOS5;BEPENA1;") + "|"
                              + devtest::libraryRecord(1, 3, '1', "B", -1, -1, kParams + "C128EN1;QRCENA0;");
    ConfigLibSettingsWidget *page = openPage(d, QStringLiteral("LIB9"), mpcadd, [](devtest::SimScanner &s) {
        s.set(QStringLiteral("INCQFE"), "1", "1");
        s.set(QStringLiteral("FOCPOS"), "5");
        s.set(QStringLiteral("C128EN"), "0");
        s.set(QStringLiteral("QRCENA"), "0");
    });
    QVERIFY(page);
    QTableWidget *table = page->table();
    auto buttonText = [&](const QString &key, int column) {
        auto *b = qobject_cast<QPushButton *>(table->cellWidget(page->rowOf(key), column));
        return b ? b->text() : QStringLiteral("<none>");
    };
    const QString disabled = translateText(QStringLiteral("#IDS_BarCodeIsDisable"));
    QCOMPARE(buttonText(QStringLiteral("_1DCode"), 0), disabled);
    QCOMPARE(buttonText(QStringLiteral("_1DCode"), 1), translateText(QStringLiteral("#IDS_Cmd_C128EN")));
    QCOMPARE(buttonText(QStringLiteral("_2DCode"), 1), disabled);

    QTableWidgetItem *gamma = table->item(page->rowOf(QStringLiteral("IPPGAM")), 1);
    QCOMPARE(gamma->text(), QStringLiteral("Off"));
    gamma->setData(Qt::EditRole, QStringLiteral("High"));
    QTRY_COMPARE(deviceValues(d, QStringLiteral("IPPGAM")).value(1), QStringLiteral("3"));
    QCOMPARE(gamma->text(), QStringLiteral("High"));

    const int focus = page->rowOf(QStringLiteral("FOCPOS"));
    QVERIFY(focus >= 0);
    QVERIFY(!(table->item(focus, 0)->flags() & Qt::ItemIsEditable));
    QCOMPARE(table->item(focus, 0)->toolTip(), translateText(QStringLiteral("#ID_STRING_Disabled")));
    QCOMPARE(page->rowOf(QStringLiteral("BEPENA")), -1);
    // A chain shows as its description.
    QCOMPARE(buttonText(QStringLiteral("IPPPRE"), 0),
             translateKey(QStringLiteral("ID_PRE_PRO_GAUSSBLUR")) + "(" + translateKey(QStringLiteral("ID_IMAGE_MIDDLE"))
                 + ")," + translateKey(QStringLiteral("ID_PRE_PRO_CONTRASTSTRETCH")));
}

// Moving a library into a used image group takes that group's imaging parameters and recounts
// the task numbers, lowering one that no longer fits.
void TstScannerConfigLib::imageGroupMove()
{
    OpenScanner d;
    const QByteArray mpcadd = devtest::libraryRecord(0, 3, '1', "A", 1, 1, kParams) + "|"
                              + devtest::libraryRecord(1, 3, '1', "B", 1, 2, kParams) + "|"
                              + devtest::libraryRecord(2, 3, '1', "C", 2, 1, "EXPFET777;IPPGAM0;ILLPOS3;IPPPRE" CHAIN ";");
    ConfigLibSettingsWidget *page = openPage(d, QStringLiteral("LIB10"), mpcadd);
    QVERIFY(page);
    QCOMPARE(page->taskCounts(), (std::vector<int>{2, 2, 1}));
    QTableWidget *table = page->table();
    table->item(page->rowOf(QStringLiteral("_ImageGroupNo")), 0)->setData(Qt::EditRole, QStringLiteral("2"));
    QTRY_COMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(0), QStringLiteral("777"));
    QTRY_COMPARE(deviceValues(d, QStringLiteral("_TaskNo")).value(1), QStringLiteral("1"));
    QCOMPARE(page->taskCounts(), (std::vector<int>{2, 1, 2}));
    QCOMPARE(table->item(page->rowOf(QStringLiteral("_TaskNo")), 1)->text(), QStringLiteral("1"));
    QCOMPARE(table->item(page->rowOf(QStringLiteral("EXPFET")), 0)->text(), QStringLiteral("777"));
    // An imaging edit now reaches both libraries of group 2, not group 1.
    table->item(page->rowOf(QStringLiteral("EXPFET")), 2)->setData(Qt::EditRole, QStringLiteral("555"));
    QTRY_COMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(0), QStringLiteral("555"));
    QCOMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(1), QStringLiteral("300"));

    // Into a group no other library uses: only the number changes.
    QVERIFY(settle(d));
    d.scanner.device()->clearReceivedFrames();
    table->item(page->rowOf(QStringLiteral("_ImageGroupNo")), 1)->setData(Qt::EditRole, QStringLiteral("3"));
    QTRY_COMPARE(deviceValues(d, QStringLiteral("_ImageGroupNo")).value(1), QStringLiteral("3"));
    QVERIFY(settle(d));
    QCOMPARE(mpcaddSets(d), 1);
    QCOMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(1), QStringLiteral("300"));
    QCOMPARE(deviceValues(d, QStringLiteral("_TaskNo")).value(1), QStringLiteral("1"));
    QCOMPARE(page->taskCounts(), (std::vector<int>{2, 1, 2}));
}

// The enable toggle and the rename dialog of a column reach that library and tell the frame.
void TstScannerConfigLib::toggleAndRenameReport()
{
    OpenScanner d;
    ConfigLibSettingsWidget *page = openPage(d, QStringLiteral("LIB14"), libraries({0, 2}));
    QVERIFY(page);
    QSignalSpy enabled(page, &ConfigLibSettingsWidget::OnSignalConfigLibEnable);
    QSignalSpy renamed(page, &ConfigLibSettingsWidget::OnSignalConfigLibNameChange);
    QWidget *host = page->table()->cellWidget(page->rowOf(QStringLiteral("_Enable")), 1);
    QVERIFY(host && host->findChild<ToggleButton *>());
    QTest::mouseClick(host->findChild<ToggleButton *>(), Qt::LeftButton);
    QTRY_COMPARE(deviceValues(d, QStringLiteral("_Enable")).value(2), QStringLiteral("0"));
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(deviceValues(d, QStringLiteral("_Enable")).value(0), QStringLiteral("1"));

    // Ten UTF-8 bytes fit the 32-byte field.
    const QString name = QString::fromUtf8("Fast\xe6\xb5\x8b\xe8\xaf\x95");
    widgettest::whenModal<ConfigLibRenameDlg>([&](ConfigLibRenameDlg *dlg) {
        dlg->lineEdit()->setText(name);
        if (dlg->onConfirm())
            dlg->accept();
        else
            dlg->reject();
    });
    auto *button = qobject_cast<QPushButton *>(page->table()->cellWidget(page->rowOf(QStringLiteral("_Name")), 1));
    QVERIFY(button);
    button->click();
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.first(), (QVariantList{2, name}));
    QTRY_COMPARE(deviceValues(d, QStringLiteral("_Name")).value(2), name);
    QCOMPARE(button->text(), name);
    QCOMPARE(deviceValues(d, QStringLiteral("_Name")).value(0), QStringLiteral("Lib0"));
}

// The page deleted while its popup runs: the accepted popup applies nothing and nothing crashes.
void TstScannerConfigLib::pageGoneWhilePopupRuns()
{
    OpenScanner d;
    QPointer<ConfigLibSettingsWidget> page = openPage(d, QStringLiteral("LIB11"), libraries({0}));
    QVERIFY(page);
    widgettest::whenModal<LedPopupDlg>([&](LedPopupDlg *dlg) {
        delete page.data();
        dlg->ledValue = 1;
        dlg->accept();
    });
    auto *led = qobject_cast<QPushButton *>(page->table()->cellWidget(page->rowOf(QStringLiteral("ILLPOS")), 0));
    QVERIFY(led);
    led->click();
    QVERIFY(!page);
    QVERIFY(settle(d));
    QCOMPARE(mpcaddSets(d), 0);
}

// With a current configuration library: the current settings copied into a library, and a
// library sent as the current settings (no MPCADD, no column change).
void TstScannerConfigLib::copyWithCurrentSettings()
{
    OpenScanner d;
    const QByteArray mpcadd = devtest::libraryRecord(0, 3, '1', "A", -1, -1, "EXPFET111;IPPGAM0;ILLPOS3;IPPPRE" CHAIN ";")
                              + "|" + devtest::libraryRecord(4, 3, '1', "B", -1, -1, kParams);
    ConfigLibSettingsWidget *page = openPage(d, QStringLiteral("LIB12"), mpcadd, [](devtest::SimScanner &s) {
        s.remove(QStringLiteral("MPCQL0"));
        s.set(QStringLiteral("EXPFET"), "222", "1-10000");
    });
    QVERIFY(page);
    ComboBoxEx *from = page->copyFromBox();
    ComboBoxEx *to = page->copyToBox();
    QCOMPARE(from->itemData(0).toInt(), 255);
    from->setCurrentIndex(0);
    QCOMPARE(to->findData(255), -1);
    to->setCurrentIndex(to->findData(4));
    page->copyButton()->click();
    QTRY_COMPARE(deviceValues(d, QStringLiteral("EXPFET")).value(4), QStringLiteral("222"));
    const int expRow = page->rowOf(QStringLiteral("EXPFET"));
    QCOMPARE(page->table()->item(expRow, 1)->text(), QStringLiteral("222"));

    d.scanner.device()->clearReceivedFrames();
    from->setCurrentIndex(from->findData(0));
    QVERIFY(to->findData(255) >= 0);
    to->setCurrentIndex(to->findData(255));
    page->copyButton()->click();
    QTRY_VERIFY(d.payloads().join(' ').contains("EXPFET111"));
    QVERIFY(settle(d));
    QCOMPARE(mpcaddSets(d), 0);
    QCOMPARE(page->table()->item(expRow, 0)->text(), QStringLiteral("111"));
}

// What an accepted popup collected reaches the library and its cell button.
void TstScannerConfigLib::popupResultsApplied()
{
    OpenScanner d;
    ConfigLibSettingsWidget *page =
        openPage(d, QStringLiteral("LIB13"),
                 devtest::libraryRecord(0, 3, '1', "A", -1, -1, kParams + "C128EN0;"), [](devtest::SimScanner &s) {
                     s.set(QStringLiteral("C128EN"), "0");
                     s.set(QStringLiteral("EAN13E"), "0");
                 });
    QVERIFY(page);
    auto button = [&](const QString &key) {
        return qobject_cast<QPushButton *>(page->table()->cellWidget(page->rowOf(key), 0));
    };
    widgettest::whenModal<TablePopupDlg>([](TablePopupDlg *dlg) {
        dlg->changedValues.insert(QStringLiteral("C128EN"), QStringLiteral("1"));
        dlg->accept();
    });
    button(QStringLiteral("_1DCode"))->click();
    QTRY_COMPARE(deviceValues(d, QStringLiteral("C128EN")).value(0), QStringLiteral("1"));
    QCOMPARE(button(QStringLiteral("_1DCode"))->text(), translateText(QStringLiteral("#IDS_Cmd_C128EN")));

    // The library's 3 lights LED 2; LED 3 added gives 11.
    widgettest::whenModal<LedPopupDlg>([](LedPopupDlg *dlg) {
        clickLed(dlg->ledPanel(), 3);
        dlg->accept();
    });
    button(QStringLiteral("ILLPOS"))->click();
    QTRY_COMPARE(deviceValues(d, QStringLiteral("ILLPOS")).value(0), QStringLiteral("11"));
    QCOMPARE(button(QStringLiteral("ILLPOS"))->text(), QStringLiteral("11"));
}

QTEST_MAIN(TstScannerConfigLib)
#include "tst_scanner_configlib.moc"
