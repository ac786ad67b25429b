// No echo: a value the editor shows is never written back to the scanner. Against the simulated
// scanner on loopback, opened in a real editing frame with the quick settings page and three
// advanced setting pages built (so every panel that shows a setting listens), each way values
// reach the setting controls is one user action that writes every changed value exactly once and
// nothing for a value the device itself reported: the settings comparison's copy, the read-back
// after a change made on the device, the panels' own controls, an import, an undo, a library
// switch and the restore-defaults button. Values taken from a settings file (copied in the
// comparison or imported) still reach the pages' listeners, reported once as shown. What was
// written is read per command code from the frames the device received, after a marker exchange
// (devtest::settleDevice), never a sleep.
#include "ScannerTestEnv.h"
#include "LibraryRecord.h"
#include "SettingControlsEnv.h"

#include "controls/ZDControlBase.h"
#include "scanner/AdvancedSettingsWidget.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/BCodePropertyWidget.h"
#include "scanner/BCodeToolsWidget.h"
#include "scanner/CompareWidget.h"
#include "scanner/DoSaveChangedCmds.h"
#include "scanner/QuickSettingsWidget.h"
#include "widgets/ComboBoxEx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

using Writes = QMap<QString, QList<QByteArray>>;
using Prepare = std::function<void(devtest::SimScanner &)>;

QString writesText(const Writes &w)
{
    QStringList parts;
    for (auto it = w.cbegin(); it != w.cend(); ++it) {
        QStringList values;
        for (const QByteArray &v : it.value())
            values << QString::fromLatin1(v);
        parts << it.key() + QLatin1Char('=') + values.join(QLatin1Char('/'));
    }
    return parts.join(QLatin1String(", "));
}

// What the device has been written since its frames were last cleared, once everything the
// program had started has been answered.
Writes settledWrites(OpenScanner &d)
{
    if (!devtest::settleDevice(d.model))
        return {{QStringLiteral("(no marker answer)"), {}}};
    return d.scanner.device()->receivedWrites();
}

// The device changes its current values itself.
void deviceSets(OpenScanner &d, const QMap<QString, QByteArray> &values)
{
    d.scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m.settings[it.key()].current = it.value();
    });
}

// A user's edit of a control's own widget, as the widget reports it: a spin box one step up, a
// combo box its next entry, a line edit one character more. Returns the value written for it.
QByteArray userEdits(ZDControlBase *c)
{
    QWidget *w = c ? c->widget() : nullptr;
    if (!w)
        return QByteArray();
    if (auto *box = qobject_cast<QSpinBox *>(w)) {
        QTest::keyClick(box, Qt::Key_Up);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setFocus();
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_7);
    } else {
        return QByteArray();
    }
    return c->value().toString().toUtf8();
}

// Two configuration libraries besides the device's current settings.
void twoLibraries(devtest::SimScanner &s)
{
    s.set(QStringLiteral("MPCADD"), devtest::libraryRecord(0, 3, '1', "A", -1, -1, "EXPTIM300;EXPGAN5;") + "|"
                                        + devtest::libraryRecord(1, 3, '1', "B", -1, -1, "EXPTIM700;EXPGAN9;"));
    s.set(QStringLiteral("MPCQL0"), "", "1");
}

// A settings file of the device's type holding `commands` (<Command> lines) at `path`.
bool writeSettingsFile(OpenScanner &d, const QString &path, const QByteArray &commands)
{
    return scannertest::writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Morvane DeviceType=\""
                                            + d.connector->productName().toUtf8() + "\">\n" + commands
                                            + "</Morvane>\n");
}

} // namespace

class TstScannerEcho : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void compareCopyWritesOnce();
    void deviceChangeReadBackWritesNothing();
    void userEditWritesOnce_data();
    void userEditWritesOnce();
    void importWritesOnce();
    void undoWritesOnce();
    void librarySwitchWritesNothing();
    void restoreDefaultsWritesOnce();
    void fileValuesReachListeners_data();
    void fileValuesReachListeners();

private:
    // The scanner opened on the quick settings page, with the advanced pages below built too.
    bool open(OpenScanner &d, const QString &id, const Prepare &prepare = {});
    QuickSettingsWidget *quick() const;
    AdvancedSettingsWidget *advanced() const;
    // The panel of the advanced page built from `page` (a layout entry's property page).
    CommandPropertyWidget *advancedPanel(const QString &page) const;
    ZDControlBase *control(const QString &panel, const QString &code) const;
    QScopedPointer<MainFrame> m_frame;
};

void TstScannerEcho::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerEcho::init()
{
    m_frame.reset(new MainFrame);
}

void TstScannerEcho::cleanup()
{
    fileDialogCalls() = FileDialogCalls::standard();
    m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TstScannerEcho::open(OpenScanner &d, const QString &id, const Prepare &prepare)
{
    const Prepare values = [prepare](devtest::SimScanner &s) {
        // The device offers its current settings as a library: the library commands follow it.
        s.set(QStringLiteral("MPCQL0"), "", "1");
        s.sim.device()->changeModel([](zdsim::SimDeviceModel &m) {
            auto number = [&m](const char *code, const QByteArray &value, const QByteArray &lo, const QByteArray &hi) {
                zdsim::SimSetting &setting = m.settings[QLatin1String(code)];
                setting.current = value;
                setting.minimum = lo;
                setting.maximum = hi;
            };
            number("EXPTIM", "500", "1", "10000");
            number("EXPGAN", "10", "0", "63");
            m.settings[QStringLiteral("EXPMOD")].current = "1";
            m.settings[QStringLiteral("GLBVOL")].current = "1";
            m.settings[QStringLiteral("PREENA")].current = "0";
            m.settings[QStringLiteral("PRESTR")].current = "AB";
            m.settings[QStringLiteral("IPPOPM")].current = "0";
        });
        if (prepare)
            prepare(s);
    };
    if (!d.start(id, {}, values))
        return false;
    m_frame->showPanel(DeviceEditPanel, id, 1);
    BCodeEditFrame *frame = BCodeEditFrame::instance();
    if (!frame || !quick() || !frame->switchPage(BCodeEditFrame::AdvancedPage) || !advanced())
        return false;
    for (QAbstractButton *button : advanced()->navButtons())
        button->click();
    if (!frame->switchPage(BCodeEditFrame::QuickPage))
        return false;
    if (!advancedPanel(QStringLiteral("Page Prefix Suffix")) || !advancedPanel(QStringLiteral("Page Device Control")))
        return false;
    if (!devtest::settleDevice(d.model))
        return false;
    d.scanner.device()->clearReceivedFrames();
    return true;
}

QuickSettingsWidget *TstScannerEcho::quick() const
{
    BCodeEditFrame *frame = BCodeEditFrame::instance();
    return frame ? qobject_cast<QuickSettingsWidget *>(frame->quickPage()) : nullptr;
}

AdvancedSettingsWidget *TstScannerEcho::advanced() const
{
    BCodeEditFrame *frame = BCodeEditFrame::instance();
    return frame ? qobject_cast<AdvancedSettingsWidget *>(frame->advancedPage()) : nullptr;
}

CommandPropertyWidget *TstScannerEcho::advancedPanel(const QString &page) const
{
    for (QAbstractButton *button : advanced()->navButtons())
        if (button->property("propertyId").toString() == page)
            return advanced()->showPropertyPage(button->objectName(), page);
    return nullptr;
}

ZDControlBase *TstScannerEcho::control(const QString &panel, const QString &code) const
{
    BCodePropertyWidget *p = nullptr;
    if (panel == QLatin1String("quick exposure"))
        p = quick()->configLibProperties();
    else if (panel == QLatin1String("quick global"))
        p = quick()->commandProperties();
    else
        p = advancedPanel(panel);
    return p ? p->control(code) : nullptr;
}

// The comparison's copy to the device writes each chosen value once, whichever panels show it.
void TstScannerEcho::compareCopyWritesOnce()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("ECHOCMP")));
    CompareWidget dialog(nullptr);
    CompareDefaultWidget *tab = dialog.defaultTab();
    QVERIFY(tab);
    tab->showUnmatchedBox()->click();
    QTableWidget *table = tab->table();
    // The device's defaults (its table's): a spin box and two combo boxes, one shown twice.
    const Writes expected{{QStringLiteral("EXPTIM"), {"400"}},
                          {QStringLiteral("EXPMOD"), {"0"}},
                          {QStringLiteral("GLBVOL"), {"2"}}};
    int ticked = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        if (expected.contains(table->item(r, 1)->data(Qt::UserRole).toString())) {
            qobject_cast<QCheckBox *>(table->cellWidget(r, 0))->click();
            ++ticked;
        }
    QCOMPARE(ticked, expected.size());
    tab->findChild<QPushButton *>(QStringLiteral("IDS_Copy"))->click();
    const Writes written = settledWrites(d);
    QVERIFY2(written == expected, qPrintable(writesText(written)));
    QCOMPARE(control(QStringLiteral("quick exposure"), QStringLiteral("EXPTIM"))->value().toString(), QStringLiteral("400"));
}

// Values the device changed itself and the program read back (the re-read after a save) are
// shown and never written; the save writes only what the user changed.
void TstScannerEcho::deviceChangeReadBackWritesNothing()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("ECHOSYNC")));
    const QByteArray gain = userEdits(control(QStringLiteral("quick exposure"), QStringLiteral("EXPGAN")));
    QCOMPARE(gain, QByteArray("11"));
    Writes written = settledWrites(d);
    QVERIFY2(written == Writes({{QStringLiteral("EXPGAN"), {gain}}}), qPrintable(writesText(written)));

    deviceSets(d, {{QStringLiteral("EXPTIM"), "777"},
                   {QStringLiteral("GLBVOL"), "3"},
                   {QStringLiteral("PRESTR"), "CD"},
                   {QStringLiteral("IPPOPM"), "1"}});
    d.scanner.device()->clearReceivedFrames();
    quick()->form()->widgetBarcodeTools->findChild<QPushButton *>(QStringLiteral("Id_Btn_SaveToDevice"))->click();
    QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_SaveChangedCmds_Success")));
    written = settledWrites(d);
    QVERIFY2(written == Writes({{QStringLiteral("EXPGAN"), {gain}}}), qPrintable(writesText(written)));
    // The read-back reached the controls.
    QCOMPARE(control(QStringLiteral("quick exposure"), QStringLiteral("EXPTIM"))->value().toString(), QStringLiteral("777"));
    QCOMPARE(control(QStringLiteral("quick global"), QStringLiteral("GLBVOL"))->value().toString(), QStringLiteral("3"));
    QCOMPARE(control(QStringLiteral("Page Prefix Suffix"), QStringLiteral("PRESTR"))->value().toString(),
             QStringLiteral("CD"));
}

void TstScannerEcho::userEditWritesOnce_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("code");
    QTest::newRow("quick page: spin box") << "quick exposure" << "EXPTIM";
    QTest::newRow("quick page: combo box") << "quick exposure" << "EXPMOD";
    QTest::newRow("quick page, global settings: combo box") << "quick global" << "GLBVOL";
    QTest::newRow("advanced page: line edit") << "Page Prefix Suffix" << "PRESTR";
    QTest::newRow("advanced page: combo box with a trigger") << "Page Prefix Suffix" << "PREENA";
    QTest::newRow("advanced page: combo box followed by the frame") << "Page Device Control" << "IPPOPM";
    QTest::newRow("advanced page, global settings: combo box") << "Page Global Settings" << "GLBVOL";
}

// One edit in one panel writes its value once, whichever other panels show the same setting.
void TstScannerEcho::userEditWritesOnce()
{
    QFETCH(QString, panel);
    QFETCH(QString, code);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("ECHOEDIT")));
    ZDControlBase *c = control(panel, code);
    QVERIFY(c);
    const QByteArray value = userEdits(c);
    QVERIFY(!value.isEmpty());
    const Writes written = settledWrites(d);
    QVERIFY2(written == Writes({{code, {value}}}), qPrintable(writesText(written)));
    QCOMPARE(QString::fromUtf8(d.scanner.device()->settingValue(code)), QString::fromUtf8(value));
}

// An imported settings file writes each of its values once.
void TstScannerEcho::importWritesOnce()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("ECHOIMP")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xml"));
    QVERIFY(writeSettingsFile(d, path,
                              "  <Command CommandName=\"EXPTIM\" Value=\"900\"/>\n"
                              "  <Command CommandName=\"GLBVOL\" Value=\"0\"/>\n"
                              "  <Command CommandName=\"EXPMOD\" Value=\"2\"/>\n"
                              "  <Command CommandName=\"PREENA\" Value=\"1\"/>\n"
                              "  <Command CommandName=\"PRESTR\" Value=\"XY\"/>\n"));
    QString startedIn;
    scannertest::answerFileDialogs(path, &startedIn);
    quick()->form()->widgetBarcodeTools->findChild<QPushButton *>(QStringLiteral("Id_Btn_ImportCfg"))->click();
    QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_ImportConfig_Success")));
    const Writes written = settledWrites(d);
    const Writes expected{{QStringLiteral("EXPTIM"), {"900"}},
                          {QStringLiteral("GLBVOL"), {"0"}},
                          {QStringLiteral("EXPMOD"), {"2"}},
                          {QStringLiteral("PREENA"), {"1"}},
                          {QStringLiteral("PRESTR"), {"XY"}}};
    QVERIFY2(written == expected, qPrintable(writesText(written)));
    QCOMPARE(control(QStringLiteral("quick exposure"), QStringLiteral("EXPTIM"))->value().toString(), QStringLiteral("900"));
}

// Undoing changes writes the device's earlier values once; the controls show them unwritten.
void TstScannerEcho::undoWritesOnce()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("ECHOUNDO")));
    const QByteArray time = userEdits(control(QStringLiteral("quick exposure"), QStringLiteral("EXPTIM")));
    const QByteArray mode = userEdits(control(QStringLiteral("quick exposure"), QStringLiteral("EXPMOD")));
    Writes written = settledWrites(d);
    QVERIFY2(written == Writes({{QStringLiteral("EXPTIM"), {time}}, {QStringLiteral("EXPMOD"), {mode}}}),
             qPrintable(writesText(written)));
    d.scanner.device()->clearReceivedFrames();
    ChangedCmdsListDlg list(d.model, true);
    list.table()->findChild<QPushButton *>(QStringLiteral("EXPTIM"))->click();
    list.table()->findChild<QPushButton *>(QStringLiteral("EXPMOD"))->click();
    written = settledWrites(d);
    QVERIFY2(written == Writes({{QStringLiteral("EXPTIM"), {"500"}}, {QStringLiteral("EXPMOD"), {"1"}}}),
             qPrintable(writesText(written)));
    QCOMPARE(control(QStringLiteral("quick exposure"), QStringLiteral("EXPTIM"))->value().toString(), QStringLiteral("500"));
    QCOMPARE(control(QStringLiteral("quick exposure"), QStringLiteral("EXPMOD"))->value().toString(), QStringLiteral("1"));
}

// Switching the quick page between the current settings and the libraries fills its panels with
// other values and writes nothing.
void TstScannerEcho::librarySwitchWritesNothing()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("ECHOLIB"), twoLibraries));
    ComboBoxEx *box = quick()->form()->cbxConfigLib;
    QCOMPARE(box->count(), 3); // the current settings and two libraries
    for (int i : {1, 2, 0}) {
        box->setCurrentIndex(i);
        const QString shown = control(QStringLiteral("quick exposure"), QStringLiteral("EXPTIM"))->value().toString();
        QCOMPARE(shown, i == 0 ? QStringLiteral("500") : i == 1 ? QStringLiteral("300") : QStringLiteral("700"));
    }
    Writes written = settledWrites(d);
    QVERIFY2(written.isEmpty(), qPrintable(writesText(written)));

    // An edit in a library's panel writes that library's record once.
    box->setCurrentIndex(2);
    const QByteArray time = userEdits(control(QStringLiteral("quick exposure"), QStringLiteral("EXPTIM")));
    QCOMPARE(time, QByteArray("701"));
    written = settledWrites(d);
    QCOMPARE(written.keys(), QStringList{QStringLiteral("MPCADD")});
    QCOMPARE(written.value(QStringLiteral("MPCADD")).size(), 1);
    QCOMPARE(scannertest::deviceValues(d, QStringLiteral("EXPTIM")),
             (QMap<int, QString>{{0, QStringLiteral("300")}, {1, QStringLiteral("701")}}));
}

// The restore-defaults button of a group writes each default that differs once.
void TstScannerEcho::restoreDefaultsWritesOnce()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("ECHODEF"), [](devtest::SimScanner &s) { s.set(QStringLiteral("GLBDEF"), "0"); }));
    ZDControlBase *button = control(QStringLiteral("quick global"), QStringLiteral("GLBDEF"));
    QVERIFY(button);
    button->widget()->findChild<QPushButton *>()->click();
    const Writes written = settledWrites(d);
    QVERIFY2(written == Writes({{QStringLiteral("GLBVOL"), {"2"}}}), qPrintable(writesText(written)));
    QCOMPARE(control(QStringLiteral("quick global"), QStringLiteral("GLBVOL"))->value().toString(), QStringLiteral("2"));
}

// Values taken from a settings file, copied in the comparison (its file tab) or imported, are
// shown on every page and reported there once as shown, never written back; the device gets each
// once, from the copy or the import itself. The advanced page hears the stream mode with another
// of its pages in front, and the editor follows it (the library box goes); a "Ref" bound follows
// its source.
void TstScannerEcho::fileValuesReachListeners_data()
{
    QTest::addColumn<bool>("compare");
    QTest::newRow("comparison copy") << true;
    QTest::newRow("import") << false;
}

void TstScannerEcho::fileValuesReachListeners()
{
    QFETCH(bool, compare);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("ECHOFILE%1").arg(int(compare)), twoLibraries));
    QVERIFY(!quick()->form()->widgetConfigLib->isHidden());
    settingtest::PagePanel bounded;
    QVERIFY(bounded.showItems(d.model, QStringLiteral("<Item Id=\"EXPTIM\" DisplayName=\"t\" ControlType=\"SpinBox\" "
                                                      "Limit=\"1-10000\"/>"
                                                      "<Item Id=\"EXPGAN\" DisplayName=\"g\" ControlType=\"SpinBox\" "
                                                      "Limit=\"0-10000\" Ref=\"Maximum:EXPTIM\"/>")));
    auto *gain = qobject_cast<QSpinBox *>(bounded.control(QStringLiteral("EXPGAN"))->widget());
    QVERIFY(gain);
    QCOMPARE(gain->maximum(), 500);
    QVERIFY(advancedPanel(QStringLiteral("Page Prefix Suffix"))); // in front of the stream mode's page
    QSignalSpy stream(advanced(), &AdvancedSettingsWidget::OnSignalConfigLibStreamMode);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xml"));
    QVERIFY(writeSettingsFile(d, path,
                              "  <Command CommandName=\"IPPOPM\" Value=\"1\"/>\n"
                              "  <Command CommandName=\"EXPTIM\" Value=\"40\"/>\n"));
    QString startedIn;
    scannertest::answerFileDialogs(path, &startedIn);
    if (compare) {
        CompareWidget dialog(nullptr);
        CompareXmlWidget *tab = dialog.xmlTab();
        tab->findChild<QPushButton *>(QStringLiteral("IDS_BrowseFile"))->click();
        QTRY_COMPARE(tab->pathBox()->text(), path);
        tab->showUnmatchedBox()->click();
        tab->selectAllBox()->click(); // the rows of codes the file lacks copy nothing
        tab->findChild<QPushButton *>(QStringLiteral("IDS_Copy"))->click();
    } else {
        quick()->form()->widgetBarcodeTools->findChild<QPushButton *>(QStringLiteral("Id_Btn_ImportCfg"))->click();
        QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_ImportConfig_Success")));
    }
    const Writes written = settledWrites(d);
    const Writes expected{{QStringLiteral("IPPOPM"), {"1"}}, {QStringLiteral("EXPTIM"), {"40"}}};
    QVERIFY2(written == expected, qPrintable(writesText(written)));
    QCOMPARE(stream.count(), 1);
    QCOMPARE(stream.first().first().toBool(), true);
    QVERIFY(quick()->form()->widgetConfigLib->isHidden());
    QCOMPARE(gain->maximum(), 40);
    QCOMPARE(control(QStringLiteral("Page Device Control"), QStringLiteral("IPPOPM"))->value().toString(),
             QStringLiteral("1"));
}

QTEST_MAIN(TstScannerEcho)
#include "tst_scanner_echo.moc"
