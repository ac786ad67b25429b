// The imaging controls against the simulated scanner opened in a real editing frame: the image
// pre-processing editor (live and inert) and its PREIMAGE control, and the LED control with the
// panel its device's ILLTYP range and product name choose. What the device received comes from
// its frame record.
#include "SettingControlsEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/led/LedPanels.h"
#include "settingcontrols/led/ZDLedControl.h"
#include "settingcontrols/preimage/ZDPreImageControl.h"
#include "settingcontrols/preimage/ZDPreImageDlg.h"
#include "widgets/ComboBoxEx.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

const QString kDefinition = QStringLiteral("0-1ZI1-4ZS2|4|10ZF3|5|7|9AC0AE3-9AK");
const QString kChain = QStringLiteral("0ZI4ZS2ZF5AC4ZF0AE0ZF0AA0ZF0AA");
const QString kPreItem = QStringLiteral("<Item Id=\"IPPPRE\" DisplayName=\"Pre-processing\" ControlType=\"PREIMAGE\"/>");
const QString kLedItem = QStringLiteral("<Item Id=\"ILLPOS\" DisplayName=\"LEDs\" ControlType=\"LED\" StringList=\"0-15\"/>");

// The device's ILLTYP value range and the LED setting's current value and range.
std::function<void(devtest::SimScanner &)> ledDevice(const QByteArray &illtyp, const QByteArray &value,
                                                     const QByteArray &limit)
{
    return [=](devtest::SimScanner &s) {
        s.set(QStringLiteral("ILLTYP"), "0", illtyp);
        s.set(QStringLiteral("ILLPOS"), value, limit);
    };
}

// The discovery information naming the model.
ZDDeviceInfoMap modelInfo(const QByteArray &model)
{
    ZDDeviceInfoMap info;
    info.insert(QStringLiteral("Product Name"), QString::fromLatin1(model));
    return info;
}

QStringList stepTexts(ZDPreImageDlg *editor)
{
    QStringList texts;
    for (int i = 0; i < editor->listWidget()->count(); ++i)
        texts << editor->listWidget()->item(i)->text();
    return texts;
}

QPoint ledCentre(LedBasePanel *panel, int led, int rect = 0)
{
    QRect display;
    panel->scaleRect(panel->ledPictureRects(led).at(rect), display);
    return display.center();
}

} // namespace

class TestSettingControlsImaging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void registeredWithoutDevice();
    void editorSteps();
    void editorEdgeCases();
    void inertEditor();
    void preImageControlValues();
    void preImageEditReachesDevice();
    void preImageWideSlotRange();
    void preImageWorstLimit();
    void ledPanelOfDevice_data();
    void ledPanelOfDevice();
    void ledValuesPutIn();
    void ledSelectAll();
    void ledLateAnswer_data();
    void ledLateAnswer();
    void ledWideLimit();
    void ledSameValueSendsNothing();

private:
    settingtest::PageFixture m_fx;
    PreImageMethodTable m_table;
};

void TestSettingControlsImaging::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    m_table.load(kDefinition);
}

void TestSettingControlsImaging::init()
{
    m_fx.init();
}

void TestSettingControlsImaging::cleanup()
{
    m_fx.cleanup();
}

void TestSettingControlsImaging::cleanupTestCase()
{
    m_fx.finish();
}

// Both types registered with empty value types; without an edited device neither builds a widget.
void TestSettingControlsImaging::registeredWithoutDevice()
{
    for (const char *key : {"PREIMAGE", "LED"}) {
        std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(QString::fromLatin1(key), nullptr));
        QVERIFY2(control, key);
        QVERIFY(ZDControlsMnt::instance()->valueType(QString::fromLatin1(key)).isEmpty());
        _tagZDPropertyItem item;
        item.id = QStringLiteral("X");
        item.controlType = QString::fromLatin1(key);
        QWidget parent;
        QVERIFY(!control->init(&item, &parent)); // the widget is not built
        QVERIFY(!control->widget());
    }
    QCOMPARE(QString::fromLatin1(std::unique_ptr<ZDControlBase>(ZDControlsMnt::instance()->create(
                                         QStringLiteral("PREIMAGE"), nullptr))->metaObject()->className()),
             QStringLiteral("ZDPreImageControl"));
}

// Adding, moving and deleting steps, each rebuilding and emitting the value.
void TestSettingControlsImaging::editorSteps()
{
    ZDDeviceConnector connector;
    PreImageMethodTable table;
    table.load(QStringLiteral("1-3ZS2|4|10ZF3|5|7|9AC0AE3-9AK"));
    ZDPreImageDlg editor(connector.deviceCommand(), &table);
    QVERIFY(editor.isLive());
    QCOMPARE(editor.listWidget()->minimumHeight(), 219);
    QCOMPARE(editor.listWidget()->maximumHeight(), 219);
    QCOMPARE(editor.typeCombo()->count(), 3);
    QCOMPARE(editor.levelCombo()->count(), 4);
    QCOMPARE(editor.levelCombo()->itemText(1), translateKey(QStringLiteral("ID_IMAGE_MIDDLE")));
    QSignalSpy changed(&editor, &ZDPreImageDlg::signal_change);

    editor.levelCombo()->setCurrentIndex(1); // no current step: nothing emitted
    QCOMPARE(changed.count(), 0);
    editor.addButton()->click();
    QCOMPARE(changed.last().first().toString(), QStringLiteral("0ZI3ZS2ZF5AC0ZF0AA0ZF0AA"));
    // A single-level method hides the level combo; its step shows the bare name.
    editor.typeCombo()->setCurrentIndex(1);
    QVERIFY(editor.levelCombo()->isHidden());
    QCOMPARE(changed.last().first().toString(), QStringLiteral("0ZI3ZS4ZF0AE0ZF0AA0ZF0AA"));
    editor.addButton()->click();
    editor.typeCombo()->setCurrentIndex(2);
    editor.levelCombo()->setCurrentIndex(6);
    QCOMPARE(changed.last().first().toString(), QStringLiteral("0ZI3ZS4ZF0AE10ZF9AK0ZF0AA"));
    editor.addButton()->click();
    QCOMPARE(stepTexts(&editor), (QStringList{table.methods().at(1)->name, table.methods().at(2)->name + "(" +
                                                  translateKey(QStringLiteral("ID_IMAGE_HIGHEST1")) + ")",
                                              table.methods().at(2)->name + "(" +
                                                  translateKey(QStringLiteral("ID_IMAGE_HIGHEST1")) + ")"}));
    // Three slots: Add stops; Delete brings it back.
    QVERIFY(!editor.addButton()->isEnabled());
    QVERIFY(!editor.downButton()->isEnabled());
    editor.deleteButton()->click();
    QVERIFY(editor.addButton()->isEnabled());
    QCOMPARE(changed.last().first().toString(), QStringLiteral("0ZI3ZS4ZF0AE10ZF9AK0ZF0AA"));
    // On the last row Down is off; Up moves and emits the value.
    editor.listWidget()->setCurrentRow(1);
    QVERIFY(!editor.downButton()->isEnabled());
    editor.upButton()->click();
    QCOMPARE(changed.last().first().toString(), QStringLiteral("0ZI3ZS10ZF9AK4ZF0AE0ZF0AA"));
    QCOMPARE(editor.listWidget()->currentRow(), 0);
    QVERIFY(!editor.upButton()->isEnabled());
    // Selecting a step shows it in the combos, without an emission.
    const int moved = changed.count();
    editor.listWidget()->setCurrentRow(1);
    QCOMPARE(editor.typeCombo()->currentIndex(), 1);
    QVERIFY(editor.levelCombo()->isHidden());
    editor.listWidget()->setCurrentRow(0);
    QCOMPARE(editor.typeCombo()->currentIndex(), 2);
    QCOMPARE(editor.levelCombo()->currentData().toInt(), 9);
    QVERIFY(!editor.levelCombo()->isHidden());
    QCOMPARE(changed.count(), moved);
}

void TestSettingControlsImaging::editorEdgeCases()
{
    ZDDeviceConnector connector;
    // The number before "ZI" is carried; steps the table does not offer are dropped.
    ZDPreImageDlg editor(connector.deviceCommand(), &m_table);
    QSignalSpy changed(&editor, &ZDPreImageDlg::signal_change);
    editor.setValue(QStringLiteral("7ZI9ZS2ZF5AC6ZF0AG2ZF1AC10ZF1AK4ZF0AE"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(editor.listWidget()->count(), 2);
    editor.listWidget()->setCurrentRow(1);
    editor.deleteButton()->click();
    QCOMPARE(changed.last().first().toString(), QStringLiteral("7ZI4ZS2ZF5AC0ZF0AA0ZF0AA0ZF0AA"));
    // Its own value back: nothing rebuilt, the selection kept.
    editor.listWidget()->setCurrentRow(0);
    QListWidgetItem *kept = editor.listWidget()->item(0);
    editor.setValue(changed.last().first().toString());
    QCOMPARE(editor.listWidget()->item(0), kept);
    // Padding steps are items only where method 0 is offered; a value without ZS empties the list.
    editor.setValue(QStringLiteral("0ZI2ZS0ZF0AA0ZF0AA"));
    QCOMPARE(editor.listWidget()->count(), 0);
    PreImageMethodTable withNone;
    withNone.load(QStringLiteral("1-2ZS0|2ZF3|5AC"));
    ZDPreImageDlg padded(connector.deviceCommand(), &withNone);
    padded.setValue(QStringLiteral("0ZI2ZS2ZF3AC0ZF0AA"));
    QCOMPARE(padded.listWidget()->count(), 2);
    padded.setValue(QStringLiteral("5ZI2ZF3AC"));
    QCOMPARE(padded.listWidget()->count(), 0);

    // A level the device names again is one item, in the order first named, also when the
    // list names two levels 65 536 times (the codec's expansion limit).
    QString twoLevels = QStringLiteral("3|5");
    for (int i = 1; i < 32768; ++i)
        twoLevels += QStringLiteral("|3|5");
    for (const QString &levels : {QStringLiteral("3|5|3|3-5"), twoLevels}) {
        PreImageMethodTable repeats;
        repeats.load(QStringLiteral("1-3ZS2ZF") + levels + QStringLiteral("AC"));
        ZDPreImageDlg again(connector.deviceCommand(), &repeats);
        QList<int> items;
        for (int i = 0; i < again.levelCombo()->count(); ++i)
            items << again.levelCombo()->itemData(i).toInt();
        QCOMPARE(items, levels.size() < 20 ? (QList<int>{3, 5, 4}) : (QList<int>{3, 5}));
    }

    // A table without methods: Add adds nothing and emits nothing.
    PreImageMethodTable empty;
    empty.load(QStringLiteral("1-4ZS"));
    ZDPreImageDlg none(connector.deviceCommand(), &empty);
    QSignalSpy noneChanged(&none, &ZDPreImageDlg::signal_change);
    none.addButton()->click();
    QCOMPARE(none.listWidget()->count(), 0);
    QCOMPARE(noneChanged.count(), 0);
}

// A command without a connection: the form shows and does nothing; no command: an empty widget.
void TestSettingControlsImaging::inertEditor()
{
    ZDDeviceCommand lost{QPointer<ZDDeviceConnector>(), nullptr};
    ZDPreImageDlg editor(&lost, &m_table);
    QVERIFY(!editor.isLive());
    QVERIFY(editor.listWidget());
    QCOMPARE(editor.typeCombo()->count(), 0);
    QSignalSpy changed(&editor, &ZDPreImageDlg::signal_change);
    editor.setValue(kChain);
    for (QPushButton *b : {editor.addButton(), editor.upButton(), editor.downButton(), editor.deleteButton()})
        b->click();
    QCOMPARE(editor.listWidget()->count(), 0);
    QCOMPARE(changed.count(), 0);

    ZDPreImageDlg nothing(nullptr, &m_table);
    QVERIFY(!nothing.listWidget());
    nothing.setValue(kChain);
}

// Slot 15: an invalid value and the unchanged text leave the control; a new text reaches the editor.
void TestSettingControlsImaging::preImageControlValues()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("PRE1"), kPreItem,
                      [](devtest::SimScanner &s) { s.set(QStringLiteral("IPPPRE"), kChain.toLatin1(), kDefinition.toLatin1()); }));
    auto *control = qobject_cast<ZDPreImageControl *>(m_fx.control(QStringLiteral("IPPPRE")));
    QVERIFY(control);
    QCOMPARE(control->table().slotCount(), 4);
    QCOMPARE(control->value().toString(), kChain);
    QCOMPARE(stepTexts(control->editor()).size(), 2);
    QCOMPARE(control->saveValue().toString(), control->table().describeValue(kChain));
    QVERIFY(!control->isChanged());

    control->setWidgetValue(QVariant());
    QCOMPARE(control->value().toString(), kChain);
    const QString other = QStringLiteral("0ZI4ZS10ZF3AK0ZF0AA0ZF0AA0ZF0AA");
    control->setWidgetValue(other);
    QCOMPARE(control->value().toString(), other);
    QCOMPARE(stepTexts(control->editor()),
             QStringList{control->table().methods().at(2)->name + "(" + translateKey(QStringLiteral("ID_IMAGE_LOW")) + ")"});
    QVERIFY(control->isChanged());
    control->setWidgetValue(other);
    QCOMPARE(stepTexts(control->editor()).size(), 1);
}

// An edit in the editor goes out through the page's change path; the device keeps the chain.
void TestSettingControlsImaging::preImageEditReachesDevice()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("PRE2"), kPreItem,
                      [](devtest::SimScanner &s) { s.set(QStringLiteral("IPPPRE"), kChain.toLatin1(), kDefinition.toLatin1()); }));
    auto *control = qobject_cast<ZDPreImageControl *>(m_fx.control(QStringLiteral("IPPPRE")));
    QVERIFY(control);
    QSignalSpy reported(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);
    ZDPreImageDlg *editor = control->editor();
    editor->listWidget()->setCurrentRow(0);
    editor->downButton()->click();
    const QByteArray expected = "0ZI4ZS4ZF0AE2ZF5AC0ZF0AA0ZF0AA";
    QCOMPARE(reported.count(), 1);
    QCOMPARE(control->value().toString(), QString::fromLatin1(expected));
    QTRY_COMPARE(d.payloads(), QList<QByteArray>{"#IPPPRE" + expected});
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("IPPPRE")), expected);
}

// A device range of two billion slots: one hundred, and the first edit emits them at once.
void TestSettingControlsImaging::preImageWideSlotRange()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("PRE3"), kPreItem, [](devtest::SimScanner &s) {
        s.set(QStringLiteral("IPPPRE"), "0ZI1ZS2147483647ZF0AA", "1-2147483647ZS2ZF3AC");
    }));
    auto *control = qobject_cast<ZDPreImageControl *>(m_fx.control(QStringLiteral("IPPPRE")));
    QVERIFY(control);
    QCOMPARE(control->table().slotCount(), 100);
    QElapsedTimer timer;
    timer.start();
    control->editor()->addButton()->click();
    const QString value = control->value().toString();
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    QCOMPARE(value.count(QStringLiteral("ZF")), 100);
    QVERIFY(value.startsWith(QStringLiteral("0ZI100ZS2ZF3AC0ZF0AA")));
}

// A Limit of 130 KB naming one method 65 001 times, with 65 536 levels: the page builds with the
// one method and its levels (the table loaded for minutes before), and an edit goes out.
void TestSettingControlsImaging::preImageWorstLimit()
{
    QByteArray limit = "1-4ZS";
    for (int i = 0; i < 65000; ++i)
        limit += "1|";
    limit += "1ZF0-65535AB";
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("PRE4"), kPreItem, [&](devtest::SimScanner &s) {
        s.set(QStringLiteral("IPPPRE"), "0ZI4ZS1ZF7AB0ZF0AA0ZF0AA0ZF0AA", limit);
    }));
    auto *control = qobject_cast<ZDPreImageControl *>(m_fx.control(QStringLiteral("IPPPRE")));
    QVERIFY(control);
    QCOMPARE(control->table().methods().size(), 1);
    ZDPreImageDlg *editor = control->editor();
    QCOMPARE(editor->typeCombo()->count(), 1);
    QCOMPARE(editor->levelCombo()->count(), 65536);
    QCOMPARE(editor->levelCombo()->itemData(65535).toInt(), 65535);
    const QString method = control->table().methods().first()->name;
    QCOMPARE(stepTexts(editor), QStringList{method + "(" + translateKey(QStringLiteral("ID_IMAGE_HIGH")) + ")"});
    editor->addButton()->click();
    const QByteArray expected = "0ZI4ZS1ZF7AB1ZF7AB0ZF0AA0ZF0AA";
    QCOMPARE(control->value().toString(), QString::fromLatin1(expected));
    QTRY_COMPARE(d.payloads(), QList<QByteArray>{"#IPPPRE" + expected});
}

// The panel the device's ILLTYP range and model name choose, and the container's size.
void TestSettingControlsImaging::ledPanelOfDevice_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("illtyp");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QSize>("size");
    QTest::newRow("no ILLTYP range, unknown model") << QByteArray("SimScanner X1") << QByteArray() << "LedDefaultPanel"
                                                    << true << QSize(500 * 110 / 331, 140);
    QTest::newRow("ILLTYP range not a number") << QByteArray("SimScanner X1") << QByteArray("0-9") << "LedDefaultPanel"
                                               << true << QSize(500 * 110 / 331, 140);
    QTest::newRow("ILLTYP 7: no select-all") << QByteArray("SimScanner X1") << QByteArray("7") << "LedIlvashPanel"
                                             << false << QSize(400 * 260 / 551, 260);
    QTest::newRow("model wins over ILLTYP") << QByteArray("ZD-TrovikB 20") << QByteArray("7") << "LedTrovikAPanel"
                                            << true << QSize(500 * 90 / 285, 120);
    QTest::newRow("ILLTYP 1") << QByteArray("SimScanner X1") << QByteArray("1") << "LedTrovikD_1Panel" << true
                              << QSize(500 * 230 / 685, 260);
}

void TestSettingControlsImaging::ledPanelOfDevice()
{
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, illtyp);
    QFETCH(QString, className);
    QFETCH(bool, selectAll);
    QFETCH(QSize, size);
    OpenScanner d;
    static int row = 0;
    const auto prepare = [&](devtest::SimScanner &s) {
        ledDevice(illtyp, "2", "0-15")(s);
        s.device()->changeModel([&](zdsim::SimDeviceModel &m) { m.identity.productName = model; });
    };
    QVERIFY(m_fx.open(d, QStringLiteral("LEDP%1").arg(++row), kLedItem, prepare, -1, modelInfo(model)));
    QCOMPARE(d.connector->productName(), QString::fromLatin1(model));
    auto *control = qobject_cast<ZDLedControl *>(m_fx.control(QStringLiteral("ILLPOS")));
    QVERIFY(control);
    QCOMPARE(QString::fromLatin1(control->panel()->metaObject()->className()), className);
    QCOMPARE(control->selectAllBox() != nullptr, selectAll);
    QCOMPARE(control->widget()->size(), size);
    QCOMPARE(control->value().toString(), QStringLiteral("2"));
}

// A number the panel cannot show leaves the LEDs and the value becomes theirs.
void TestSettingControlsImaging::ledValuesPutIn()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("LEDV"), kLedItem, ledDevice("", "2", "0-15")));
    auto *control = qobject_cast<ZDLedControl *>(m_fx.control(QStringLiteral("ILLPOS")));
    QVERIFY(control);
    control->setWidgetValue(QStringLiteral("20"));
    QCOMPARE(control->value().toString(), QStringLiteral("2"));
    control->setWidgetValue(QStringLiteral("14"));
    QCOMPARE(control->value().toString(), QStringLiteral("14"));
    QVERIFY(control->selectAllBox()->isChecked());
    control->setWidgetValue(QStringLiteral("x"));
    QCOMPARE(control->value().toString(), QStringLiteral("0"));
    QVERIFY(!control->selectAllBox()->isChecked());
}

// Checking the box reports once when a LED changed; unchecking keeps LED 0 on where 15 is not
// accepted. Each report goes to the device.
void TestSettingControlsImaging::ledSelectAll()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("LEDS"), kLedItem, ledDevice("", "2", "0-14")));
    auto *control = qobject_cast<ZDLedControl *>(m_fx.control(QStringLiteral("ILLPOS")));
    QVERIFY(control);
    QSignalSpy reported(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);
    control->selectAllBox()->click();
    QCOMPARE(reported.count(), 1);
    QCOMPARE(control->value().toString(), QStringLiteral("14"));
    control->selectAllBox()->click();
    QCOMPARE(reported.count(), 2);
    QCOMPARE(control->value().toString(), QStringLiteral("0"));
    QVERIFY(control->panel()->ledState(0));
    QTRY_COMPARE(d.payloads(), (QList<QByteArray>{"#ILLPOS14", "#ILLPOS0"}));
    control->panel()->selectAll(false);
    QCOMPARE(reported.count(), 2);
}

// "Select all", then clearing, before the device answers the first: its answer leaves the LEDs
// cleared; the clear's answer confirms them or, refused, shows every LED on again, as the device
// holds.
void TestSettingControlsImaging::ledLateAnswer_data()
{
    QTest::addColumn<bool>("clearRefused");
    QTest::newRow("clear acknowledged") << false;
    QTest::newRow("clear refused") << true;
}

void TestSettingControlsImaging::ledLateAnswer()
{
    QFETCH(bool, clearRefused);
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("LEDL%1").arg(clearRefused), kLedItem, ledDevice("", "2", "0-14")));
    auto *control = qobject_cast<ZDLedControl *>(m_fx.control(QStringLiteral("ILLPOS")));
    QVERIFY(control);
    zdsim::SimulatedDevice *device = d.scanner.device();
    if (clearRefused)
        device->setCannedReply("#ILLPOS0", zdsim::SimFrames::reply7E01("#ILLPOS0\x15"));
    device->holdReplies(true);
    control->selectAllBox()->click();
    QTRY_VERIFY(d.payloads().contains("#ILLPOS14"));
    control->selectAllBox()->click();
    device->releaseHeldReplies();
    // The worker hands the first answer to this thread before it sends the second write.
    QTRY_VERIFY(d.payloads().contains("#ILLPOS0"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(control->value().toString(), QStringLiteral("0"));
    QVERIFY(!control->selectAllBox()->isChecked());
    device->holdReplies(false);
    QVERIFY(devtest::settleDevice(d.model));
    const QByteArray held = clearRefused ? "14" : "0";
    QCOMPARE(control->value().toString(), QString::fromLatin1(held));
    QCOMPARE(control->selectAllBox()->isChecked(), clearRefused);
    QCOMPARE(device->settingValue(QStringLiteral("ILLPOS")), held);
}

// A Limit whose ranges hold billions of values still allows the clicks its keys allow, at once.
void TestSettingControlsImaging::ledWideLimit()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("LEDW"), kLedItem, ledDevice("", "15", "0-4294967295")));
    auto *control = qobject_cast<ZDLedControl *>(m_fx.control(QStringLiteral("ILLPOS")));
    QVERIFY(control);
    LedBasePanel *panel = control->panel();
    QCOMPARE(panel->allowedValues().size(), 16);
    panel->grab();
    QSignalSpy reported(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, ledCentre(panel, 1));
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, ledCentre(panel, 3));
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    QCOMPARE(control->value().toString(), QStringLiteral("9"));
    QCOMPARE(reported.count(), 2);
    QTRY_COMPARE(d.payloads(), (QList<QByteArray>{"#ILLPOS1", "#ILLPOS9"}));
}

// Ilvash clicks always report; one that leaves the value as it was sends nothing.
void TestSettingControlsImaging::ledSameValueSendsNothing()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("LEDI"), kLedItem, ledDevice("7", "4", "0-63")));
    auto *control = qobject_cast<ZDLedControl *>(m_fx.control(QStringLiteral("ILLPOS")));
    QVERIFY(control);
    LedBasePanel *panel = control->panel();
    panel->grab();
    QSignalSpy panelReports(panel, &LedBasePanel::signal_change);
    QSignalSpy reported(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QCOMPARE(panelReports.count(), 1);
    QCOMPARE(reported.count(), 0);
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, ledCentre(panel, 0));
    QCOMPARE(control->value().toString(), QStringLiteral("2"));
    QCOMPARE(reported.count(), 1);
    // The page putting 0 in shows every LED dark at once.
    control->setWidgetValue(QStringLiteral("0"));
    const QImage shot = panel->grab().toImage();
    QCOMPARE(control->value().toString(), QStringLiteral("0"));
    QVERIFY(!panel->ledState(0));
    QVERIFY(shot.pixelColor(ledCentre(panel, 0)) != QImage(QStringLiteral(":/res/led/IlvashRed.png"))
                                                         .pixelColor(panel->ledPictureRects(0).first().center()));
    QTRY_COMPARE(d.payloads(), QList<QByteArray>{"#ILLPOS2"});
}

QTEST_MAIN(TestSettingControlsImaging)
#include "tst_settingcontrols_imaging.moc"
