// The control base class with its events, the control factory, and the framework's start and
// stop, through a stand-in line-edit control and a parent that records the events.

#include "TestControls.h"
#include "controls/ZDCoreUiLibrary.h"

#include <QFile>
#include <QLabel>
#include <QtTest>
#include <memory>

using controlstest::EventSink;
using controlstest::LineControl;

namespace {

// Builds one LineControl under a recording sink from an item with id BAUDRT and display name Baud.
// The stored value is put into the widget with silent mode on, so the sink starts empty and later
// changes are measured against that stored value.
struct Fixture
{
    EventSink sink;
    _tagZDPropertyItem item;
    LineControl *control = nullptr;

    explicit Fixture(const ZDValueMap &attributes = {}, const QString &stored = QStringLiteral("9600"))
    {
        item.id = QStringLiteral("BAUDRT");
        item.displayName = QStringLiteral("Baud");
        item.controlType = QStringLiteral("LineEdit");
        item.attributes = attributes;
        item.value = stored;
        control = new LineControl(&sink);
        control->init(&item);
        // Silent mode is wrapped around the fill so that loading the stored value sends no value
        // event.
        control->setSilent(true);
        control->setWidgetValue(stored);
        control->setSilent(false);
    }
    ~Fixture()
    {
        // The label is freed first, while the control that hands it out still exists.
        delete control->label();
        delete control;
    }
    QString labelText() const { return static_cast<QLabel *>(control->label())->text(); }
};

} // namespace

class TestControlsBase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void initAndLabel();
    void setValue();
    void silentMode();
    void attributesWithoutCase();
    void changedTips_data();
    void changedTips();
    void restoreValue();
    void customAndExtendEvents();
    void postedEvents();
    void sizeLimits_data();
    void sizeLimits();
    void factory();
    void startAndStop();
};

// The library is initialised once for the whole run; startAndStop takes it down and brings it
// back.
void TestControlsBase::initTestCase()
{
    initCoreUiLibrary();
}

void TestControlsBase::initAndLabel()
{
    // A control that was never given an item: init(nullptr) fails, and id, owner and attribute
    // lookups return empty results.
    LineControl bare;
    QVERIFY(!bare.init(nullptr));
    QVERIFY(bare.id().isEmpty());
    QVERIFY(!bare.owner()); // not below a property panel
    QVERIFY(!bare.attribute("x").isValid());

    // HideDisplayName hides the label even though its value is empty. AutoFit "1" turns off word
    // wrap.
    Fixture f({{"HideDisplayName", ""}, {"AutoFit", "1"}});
    f.item.toolTip = "tip";
    auto *label = static_cast<QLabel *>(f.control->label());
    // The label shows the display name with a colon added, and it is named after the item id.
    QCOMPARE(label->text(), QStringLiteral("Baud:"));
    QCOMPARE(label->objectName(), QStringLiteral("BAUDRT"));
    QVERIFY(!label->wordWrap());
    QVERIFY(label->isHidden());
    QCOMPARE(f.control->id(), QStringLiteral("BAUDRT"));
    QCOMPARE(f.control->controlType(), QStringLiteral("LineEdit"));
    f.control->setLabelWidth(99); // AutoFit: the label keeps its own width
    QCOMPARE(label->minimumWidth(), 0);

    // The spelling "autofit" is not recognised, unlike the attribute keys matched in
    // attributesWithoutCase.
    Fixture g({{"autofit", "1"}}); // spelt otherwise: not AutoFit
    QVERIFY(static_cast<QLabel *>(g.control->label())->wordWrap());
    g.control->setLabelWidth(99);
    QCOMPARE(g.control->label()->minimumWidth(), 99);
}

void TestControlsBase::setValue()
{
    Fixture f;
    // A value equal to the stored one sends nothing. The event for a real change carries no data;
    // the receiver reads the value from the control.
    f.control->setValue(QStringLiteral("9600"));
    QVERIFY(f.sink.received.isEmpty());
    f.control->setValue(QStringLiteral("115200"));
    QCOMPARE(f.control->edit()->text(), QStringLiteral("115200"));
    QCOMPARE(f.sink.received.size(), 1); // sent at once, not posted
    const auto &e = f.sink.received[0];
    QCOMPARE(e.type, ZDValueChangedEvent::eventType());
    QCOMPARE(e.controlId, QStringLiteral("BAUDRT"));
    QCOMPARE(e.sender, f.control);
    QVERIFY(!e.data.isValid());
    QVERIFY(f.control->isChanged());
    // isChanged compares against the stored 9600, while saveValue gives the current widget text.
    QCOMPARE(f.control->saveValue(), QVariant(QStringLiteral("115200")));
}

void TestControlsBase::silentMode()
{
    Fixture f;
    f.control->setChangedTipsMode(true);
    f.control->setSilent(true);
    f.control->setValue(QStringLiteral("1"));
    // Custom changes are held back too, yet the changed mark on the label is still refreshed.
    f.control->notifyCustomChanged("T", QVariant(), true);
    QVERIFY(f.sink.received.isEmpty());
    QCOMPARE(f.labelText(), QStringLiteral("<font color=red>Baud:*</font>")); // mark refreshed
    f.control->setSilent(false);
    // Only this one event arrives; the changes made while silent are not replayed later.
    f.control->notifyValueChanged(true);
    QCOMPARE(f.sink.received.size(), 1);
}

void TestControlsBase::attributesWithoutCase()
{
    // Attribute names match regardless of case: minwidth, ENABLE and MAXHEIGHT all take effect.
    Fixture f({{"minwidth", "120"}, {"ENABLE", "0"}, {"MaxWidth", "abc"}, {"MAXHEIGHT", "40"}});
    QCOMPARE(f.control->edit()->minimumWidth(), 120);
    QVERIFY(!f.control->edit()->isEnabled());
    QCOMPARE(f.control->edit()->maximumWidth(), 0); // unreadable reads as 0
    QCOMPARE(f.control->edit()->maximumHeight(), 40);
    Fixture g({{"Enable", "1"}});
    QVERIFY(g.control->edit()->isEnabled());
    // attribute() returns the raw stored string, not a converted value.
    QCOMPARE(g.control->attribute("Enable"), QVariant(QStringLiteral("1")));
}

void TestControlsBase::changedTips_data()
{
    QTest::addColumn<QString>("changedTips");
    QTest::addColumn<bool>("mode");
    // A null string stands for no ChangedTips attribute at all, so the fixture receives an empty
    // map.
    QTest::newRow("default") << QString() << true;
    QTest::newRow("ChangedTips 0") << "0" << false;
    QTest::newRow("ChangedTips 1") << "1" << true;
}

void TestControlsBase::changedTips()
{
    QFETCH(QString, changedTips);
    QFETCH(bool, mode);
    Fixture f(changedTips.isNull() ? ZDValueMap() : ZDValueMap{{"ChangedTips", changedTips}});
    // "ChangedTips" "0" overrides setChangedTipsMode(true); the default and "1" let the mode be
    // turned on.
    f.control->setChangedTipsMode(true);
    QCOMPARE(f.control->changedTipsMode(), mode);
    f.control->setValue(QStringLiteral("19200"));
    // While the widget differs from the stored value, the label turns red and gains an asterisk.
    QCOMPARE(f.labelText(), mode ? QStringLiteral("<font color=red>Baud:*</font>") : QStringLiteral("Baud:"));
    // Copies the widget value into item.value. 19200 becomes the new stored value, so the mark
    // goes and isChanged turns false.
    f.control->acceptValue();
    QCOMPARE(f.item.value, QVariant(QStringLiteral("19200")));
    QCOMPARE(f.labelText(), QStringLiteral("Baud:"));
    QVERIFY(!f.control->isChanged());
}

void TestControlsBase::restoreValue()
{
    Fixture f;
    f.control->setChangedTipsMode(true);
    f.control->setValue(QStringLiteral("1"));
    f.sink.received.clear();
    f.control->setSilent(true);
    // Puts back the stored 9600 without an event and clears the silent flag.
    f.control->restoreValue(false);
    QCOMPARE(f.control->edit()->text(), QStringLiteral("9600"));
    QVERIFY(!f.control->isSilent()); // left false, whatever it was before
    QVERIFY(f.sink.received.isEmpty());
    f.control->setValue(QStringLiteral("2"));
    f.sink.received.clear();
    // With true, one value event is sent and the mark is removed.
    f.control->restoreValue(true);
    QCOMPARE(f.sink.received.size(), 1);
    QCOMPARE(f.labelText(), QStringLiteral("Baud:"));
    f.control->restoreValue(true); // not changed: no event
    QCOMPARE(f.sink.received.size(), 1);
    // Moves the comparison base to 7 while the widget still shows 9600, so the control now counts
    // as changed.
    f.control->setStoredValue(QStringLiteral("7"));
    QVERIFY(f.control->isChanged());
}

void TestControlsBase::customAndExtendEvents()
{
    Fixture f;
    // An empty type sends nothing, whatever the parameters.
    f.control->notifyCustomChanged("", 1, true);
    QVERIFY(f.sink.received.isEmpty());
    // The data always holds Type. Params is added only for a valid value, so the second call gives
    // {Type, Params: {id: b}}.
    f.control->notifyCustomChanged("ButtonClicked", QVariant(), true);
    f.control->notifyCustomChanged("ButtonClicked", QVariantMap{{"id", "b"}}, true);
    f.control->setSilent(true);
    // ControlID in the data names the other control, while the event's controlId stays this
    // control's own id.
    f.control->notifyExtend("OTHER"); // silent mode does not stop it
    QCOMPARE(f.sink.received.size(), 3);
    QCOMPARE(f.sink.received[0].type, ZDCustomChangedEvent::eventType());
    QCOMPARE(f.sink.received[0].data, QVariant(QVariantMap{{"Type", "ButtonClicked"}}));
    QCOMPARE(f.sink.received[1].data,
             QVariant(QVariantMap{{"Type", "ButtonClicked"}, {"Params", QVariantMap{{"id", "b"}}}}));
    QCOMPARE(f.sink.received[2].type, ZDExtendEvent::eventType());
    QCOMPARE(f.sink.received[2].data, QVariant(QVariantMap{{"ControlID", "OTHER"}}));
    QCOMPARE(f.sink.received[2].controlId, QStringLiteral("BAUDRT"));

    // four distinct registered types
    const QSet<int> types{ZDValueChangedEvent::eventType(), ZDCustomChangedEvent::eventType(),
                          ZDExtendEvent::eventType(), ZDROIChangedEvent::eventType()};
    // All four types must be distinct registered values inside the user range.
    QCOMPARE(types.size(), 4);
    for (int t : types)
        QVERIFY(t >= QEvent::User && t <= QEvent::MaxUser);
}

void TestControlsBase::postedEvents()
{
    Fixture f;
    f.control->edit()->setText("posted");
    // With false the events are posted. They arrive, in posting order, only when the event loop
    // runs.
    f.control->notifyValueChanged(false);
    f.control->notifyCustomChanged("Type", QVariant(), false);
    QVERIFY(f.sink.received.isEmpty()); // queued, delivered (and deleted) by Qt
    QCoreApplication::processEvents();
    QCOMPARE(f.sink.received.size(), 2);
    QCOMPARE(f.sink.received[0].type, ZDValueChangedEvent::eventType());
    QCOMPARE(f.sink.received[1].type, ZDCustomChangedEvent::eventType());

    // A ROI event carries an id of its own, here ROI1 and not the control's. It is posted by hand;
    // Qt deletes it after delivery.
    auto *roi = new ZDROIChangedEvent("ROI1", f.control);
    roi->data = QVariantMap{{"x", 1}};
    QCoreApplication::postEvent(&f.sink, roi);
    QCoreApplication::processEvents();
    QCOMPARE(f.sink.received.last().controlId, QStringLiteral("ROI1"));
    QCOMPARE(f.sink.received.last().data.toMap().value("x"), QVariant(1));
}

void TestControlsBase::sizeLimits_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // A maximum of 0 or below, or one under the minimum, leaves the maximum at QWIDGETSIZE_MAX; a
    // minimum of 0 keeps the minimum at 0.
    QTest::newRow("both") << 10 << 50 << 10 << 50;
    QTest::newRow("no maximum") << 10 << 0 << 10 << QWIDGETSIZE_MAX;
    QTest::newRow("maximum below minimum") << 60 << 50 << 60 << QWIDGETSIZE_MAX;
    QTest::newRow("none") << 0 << -1 << 0 << QWIDGETSIZE_MAX;
}

void TestControlsBase::sizeLimits()
{
    QFETCH(int, low);
    QFETCH(int, high);
    // Must accept a null widget without failing.
    applyWidthLimits(nullptr, low, high);
    QWidget w;
    w.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Changes only the vertical policy, to Minimum; the horizontal Expanding policy stays.
    applyHeightLimits(&w, low, high);
    QCOMPARE(w.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(w.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    QTEST(w.minimumHeight(), "minimum");
    QTEST(w.maximumHeight(), "maximum");
    // Width limits set the horizontal policy to Minimum and also put the vertical policy back to
    // Preferred.
    applyWidthLimits(&w, low, high);
    QCOMPARE(w.sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(w.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QTEST(w.minimumWidth(), "minimum");
    QTEST(w.maximumWidth(), "maximum");
}

void TestControlsBase::factory()
{
    // Destroying the singleton empties the registry, and instance() then builds a fresh one
    // holding only what is registered next.
    ZDControlCreator::destroyInstance(); // the stand-ins alone: the core has its own "SpinBox"
    controlstest::registerStandInControls();
    ZDControlCreator *creator = ZDControlCreator::instance();
    ZDControlsMnt *mnt = ZDControlsMnt::instance();
    // Unknown, null and registered-without-type keys all answer an empty value type.
    QCOMPARE(mnt->valueType("SpinBox"), QStringLiteral("int"));
    QCOMPARE(mnt->valueType("ComboBox"), QString());
    QCOMPARE(mnt->valueType("Unknown"), QString());
    QCOMPARE(mnt->valueType(QString()), QString());

    QObject parent;
    std::unique_ptr<ZDControlBase> created(mnt->create("SpinBox", &parent));
    QVERIFY(qobject_cast<LineControl *>(created.get()));
    QCOMPARE(created->parent(), &parent);
    // Keys are case-sensitive, and a null key creates nothing.
    QVERIFY(!mnt->create("spinbox", &parent));
    QVERIFY(!mnt->create(QString(), &parent));

    // a second registration keeps the first entry
    auto other = [](QObject *) -> ZDControlBase * { return nullptr; };
    // The second registration reports success, yet the first entry is kept: the value type is
    // still int, and create still returns a control where the new factory would return null.
    QVERIFY(creator->registerControl("SpinBox", other, &destroyControl, "double"));
    QCOMPARE(mnt->valueType("SpinBox"), QStringLiteral("int"));
    std::unique_ptr<ZDControlBase> again(mnt->create("SpinBox", nullptr));
    QVERIFY(again);

    // A null key is refused, while the empty string "" is a key that can be registered.
    QVERIFY(!creator->registerControl(QString(), &createControlOf<LineControl>, &destroyControl));
    QVERIFY(creator->registerControl(QString(""), &createControlOf<LineControl>, &destroyControl, "empty"));
    QVERIFY(creator->types().contains(QString("")));
    QCOMPARE(mnt->valueType(""), QStringLiteral("empty"));
    std::unique_ptr<ZDControlBase> fromEmpty(mnt->create("", nullptr));
    QVERIFY(fromEmpty);
    // The entry's destroy deletes the control. release() stops the unique_ptr from deleting it
    // again, and destroy also accepts null.
    creator->entry("SpinBox")->destroy(created.release());
    creator->entry("SpinBox")->destroy(nullptr);
}

void TestControlsBase::startAndStop()
{
    // The library's resources are present while it is initialised.
    const QString arrow = QStringLiteral(":/libcore_res/icon/top.png");
    QVERIFY(QFile::exists(arrow));
    QVERIFY(QFile::exists(":/libcore_res/icon/bottom.png"));
    QVERIFY(!QImage(arrow).isNull());
    controlstest::registerStandInControls();

    // Shutting down removes the library's resources and empties the control registry, so create
    // returns null.
    uninitCoreUiLibrary();
    QVERIFY(!QFile::exists(arrow));
    QVERIFY(!QFile::exists(":/libcore_res/font/iconfont.ttf"));
    QVERIFY(ZDControlCreator::instance()->types().isEmpty());
    QVERIFY(!ZDControlsMnt::instance()->create("SpinBox", nullptr));

    initCoreUiLibrary();
    QVERIFY(QFile::exists(arrow));
    QVERIFY(QFile::exists(":/libcore_res/font/fontawesome-webfont.ttf"));
    QVERIFY(QFile::exists(":/res/images/close.png")); // the widget resources stay
}

QTEST_MAIN(TestControlsBase)
#include "tst_controls_base.moc"
