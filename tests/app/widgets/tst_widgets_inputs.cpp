// The setting-page input widgets: range slider, wheel-proof slider and spin boxes, spin slider,
// state button and state slider, toggle button and tab widget, IPv4 editor, line edit with a
// default text.

#include "WidgetTestEnv.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/DoubleSlider.h"
#include "widgets/IpEditWidget.h"
#include "widgets/LineEditEx.h"
#include "widgets/SpinSlider.h"
#include "widgets/StateSlider.h"
#include "widgets/ToggleButton.h"

#include <QClipboard>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLineEdit>
#include <QMetaProperty>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>

Q_DECLARE_METATYPE(QList<QColor>)

namespace {
// Renders the widget off screen with grab() and reads one pixel, so colour checks see exactly what
// paintEvent draws at the current size, whether or not the widget is shown.
QColor pixel(QWidget *widget, int x, int y)
{
    return widget->grab().toImage().pixelColor(x, y);
}

// Sends one vertical wheel notch to the widget's centre: the default delta of -120 scrolls down,
// 120 scrolls up. The event goes straight to the widget through sendEvent, so the wheel-proof
// checks see how the widget itself handles it.
void sendWheel(QWidget *widget, int delta = -120)
{
    const QPointF at(widget->width() / 2, widget->height() / 2);
    QWheelEvent event(at, widget->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// A press, a move and a release at widget coordinates, as a drag delivers them.
void drag(QWidget *widget, QPoint from, QPoint to)
{
    // Only one move lies between press and release, so the widget sees the whole distance as a
    // single jump, and the handle's value comes from the final position alone.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

// Keyboard and focus checks rely on the window being shown and active before keys are sent.
void activate(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

QList<QLineEdit *> octets(IpEditWidget *editor)
{
    // findChildren gives creation order, not screen order; sorting by x makes index 0 the leftmost
    // octet, so callers can address octets by position.
    QList<QLineEdit *> fields = editor->findChildren<QLineEdit *>();
    std::sort(fields.begin(), fields.end(), [](QLineEdit *a, QLineEdit *b) { return a->x() < b->x(); });
    return fields;
}

QString shown(IpEditWidget *editor)
{
    // Empty octets give empty pieces, so four empty fields read "|||" and a full address reads
    // like "192|168|1|10".
    QStringList parts;
    for (QLineEdit *field : octets(editor))
        parts << field->text();
    return parts.join(QLatin1Char('|'));
}
} // namespace

// QtTest runs each private slot as a test, and a slot with a _data twin runs once per row added
// there, reading the columns with QFETCH.
class TestInputs : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any test, so every widget below is built in the prepared environment.
    void initTestCase() { widgettest::initEnvironment(); }

    // --- DoubleSlider -------------------------------------------------------------------------

    void doubleSliderMetaObject()
    {
        const QMetaObject &meta = DoubleSlider::staticMetaObject;
        // All four enum names must be registered with the meta-object, so they can be used by name
        // in properties and style sheets.
        for (const char *name : {"OrientationState", "SliderStyles", "SelectStyle", "SliderDataTypes"})
            QVERIFY2(meta.indexOfEnumerator(name) >= 0, name);
        int brushes = 0;
        // propertyOffset skips the properties inherited from QWidget, so only the ones
        // DoubleSlider declares itself are checked.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            QVERIFY2(property.isReadable() && property.isWritable() && property.hasNotifySignal(), property.name());
            const QByteArray setter = QByteArray("set") + property.name();
            // The setter may take the type by value or by const reference; the by-value signature
            // is tried first and the reference form is the fallback. Either one must be a slot.
            const int slot = meta.indexOfMethod(setter + "(" + property.typeName() + ")") >= 0
                ? meta.indexOfMethod(setter + "(" + property.typeName() + ")")
                : meta.indexOfMethod(setter + "(const " + property.typeName() + "&)");
            QVERIFY2(slot >= 0 && meta.method(slot).methodType() == QMetaMethod::Slot, setter.constData());
            brushes += property.userType() == QMetaType::QBrush;
        }
        // The count of brush-typed properties is fixed at 24, so adding or dropping a colour
        // property has to update this number.
        QCOMPARE(brushes, 24);
        DoubleSlider slider;
        QCOMPARE(slider.property("SliderStyle").toInt(), int(DoubleSlider::SliderRect));
        QCOMPARE(slider.property("SliderDataType").toInt(), int(DoubleSlider::QREALTYPE));
        QCOMPARE(slider.property("PressSlideLeftColor").value<QBrush>(), QBrush(QColor(255, 255, 255)));
    }

    void doubleSliderValues_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        // With equal ends the range is refused: nothing is emitted, and the values stay at 10 and
        // 30, the ones a fresh slider starts with. A real range moves both values to its ends and
        // emits once. A descending range is kept in the given order.
        QTest::newRow("equal ends ignored") << 5.0 << 5.0 << 0 << 10.0 << 30.0;
        QTest::newRow("range to the ends") << 20.0 << 80.0 << 1 << 20.0 << 80.0;
        QTest::newRow("descending range") << 80.0 << 20.0 << 1 << 80.0 << 20.0;
    }

    void doubleSliderValues()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(int, emitted);
        QFETCH(double, first);
        QFETCH(double, second);
        DoubleSlider slider;
        QSignalSpy spy(&slider, &DoubleSlider::UpdateFirstSeconded);
        slider.setRange(minimum, maximum);
        QCOMPARE(spy.count(), emitted);
        double a = 0, b = 0;
        slider.getValue(&a, &b);
        QCOMPARE(a, first);
        QCOMPARE(b, second);
        // Out of range and in reverse order: stored as given.
        slider.setValue(150, -3);
        // setValue neither clamps nor sorts, and the latest signal carries the new first value as
        // its first argument.
        slider.getValue(&a, &b);
        QCOMPARE(a, 150.0);
        QCOMPARE(b, -3.0);
        QCOMPARE(spy.last().at(0).toDouble(), 150.0);
    }

    void doubleSliderDrag_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<double>("expectFirst");
        QTest::addColumn<double>("expectSecond");
        // Range 20 to 80 on 212 pixels: a travel of 200, 0.3 per pixel.
        QTest::newRow("first handle to x 50 is 35") << 20.0 << 80.0 << QPoint(6, 15) << QPoint(56, 15) << 35.0 << 80.0;
        // Both handles start at x 6 + (value - 20) / 0.3: value 20 sits at x 6 and value 50 at x
        // 106. Dragging the first handle to x 200 would reach 78.2, but it stops at the second
        // handle, 50.
        QTest::newRow("first stops covering the second") << 20.0 << 50.0 << QPoint(6, 15) << QPoint(200, 15) << 50.0 << 50.0;
        // Value 80 sits at x 206. Dragging that second handle leftward stops at the first handle's
        // 50 rather than passing it.
        QTest::newRow("second stops at the first") << 50.0 << 80.0 << QPoint(206, 15) << QPoint(2, 15) << 50.0 << 50.0;
        // A press at x 106 hits the second handle, value 50. Dragging to x 400 would go far past
        // the range, so the value is clamped to 80.
        QTest::newRow("second stays inside") << 20.0 << 50.0 << QPoint(106, 15) << QPoint(400, 15) << 20.0 << 80.0;
        QTest::newRow("first stays inside") << 50.0 << 80.0 << QPoint(106, 15) << QPoint(-90, 15) << 20.0 << 80.0;
        // A press at x 60 lands on the band between x 6 and x 106, which moves both values. A 200
        // px move is 60 in value, giving 80 and 110. The band stops at 80 and keeps its length of
        // 30, so the values become 50 and 80.
        QTest::newRow("band keeps its length") << 20.0 << 50.0 << QPoint(60, 15) << QPoint(260, 15) << 50.0 << 80.0;
        // With both handles at x 106, a rightward drag takes the second handle: 40 px times 0.3 is
        // 12, so 50 becomes 62 while the first stays at 50.
        QTest::newRow("coincident: second first") << 50.0 << 50.0 << QPoint(106, 15) << QPoint(146, 15) << 50.0 << 62.0;
    }

    void doubleSliderDrag()
    {
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(double, expectFirst);
        QFETCH(double, expectSecond);
        DoubleSlider slider;
        // 212 px wide with a travel of 200 px gives the pixel-to-value scale that the row data is
        // computed from.
        slider.resize(212, 30);
        slider.setRange(20, 80);
        slider.setValue(first, second);
        QSignalSpy press(&slider, &DoubleSlider::SliderPress);
        QSignalSpy release(&slider, &DoubleSlider::SliderRelease);
        drag(&slider, from, to);
        double a = 0, b = 0;
        slider.getValue(&a, &b);
        QCOMPARE(a, expectFirst);
        QCOMPARE(b, expectSecond);
        // Every drag, whichever handle or band it moves, gives exactly one press and one release
        // signal.
        QCOMPARE(press.count(), 1);
        QCOMPARE(release.count(), 1);
    }

    void doubleSliderWithoutTravel()
    {
        // Exactly as wide as a handle: no position has a value, so a drag emits nothing (no NaN).
        DoubleSlider slider;
        slider.resize(12, 30);
        slider.setValue(10, 30);
        QSignalSpy spy(&slider, &DoubleSlider::UpdateFirstSeconded);
        // Both directions are tried, past the right and left edges; with zero travel neither one
        // may produce a value.
        drag(&slider, QPoint(6, 15), QPoint(40, 15));
        drag(&slider, QPoint(6, 15), QPoint(-40, 15));
        QCOMPARE(spy.count(), 0);
        double a = 0, b = 0;
        slider.getValue(&a, &b);
        QVERIFY(!std::isnan(a) && !std::isnan(b));
        QCOMPARE(a, 10.0);
        // grab() forces a paint at zero travel, so the drawing code is exercised with no room
        // between handles.
        slider.grab(); // paints without trouble
    }

    void doubleSliderLooks()
    {
        DoubleSlider slider;
        slider.resize(212, 30);
        // Pressing at x 6 hits the first handle and hovering at x 206 the second, as the pixel
        // checks below show.
        slider.setValue(0, 100);
        slider.setPressSlideLeftColor(QColor(255, 0, 0));
        slider.setHoverSlideRightColor(QColor(0, 0, 255));
        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(6, 15));
        QCOMPARE(pixel(&slider, 8, 15), QColor(255, 0, 0)); // the pressed handle (drawn 2 px inward)
        QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(6, 15));
        // After the release the first handle no longer uses the pressed colour set above.
        QCOMPARE(pixel(&slider, 8, 15), QColor(255, 255, 255));
        // A move with no button held counts as hover, which selects the hover colour of the second
        // handle.
        QMouseEvent hover(QEvent::MouseMove, QPoint(206, 15), slider.mapToGlobal(QPoint(206, 15)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &hover);
        QCOMPARE(pixel(&slider, 204, 15), QColor(0, 0, 255));
        QCOMPARE(pixel(&slider, 100, 15), QColor(26, 71, 159)); // the band
        // Wheel and keys never change the values.
        sendWheel(&slider);
        QTest::keyClick(&slider, Qt::Key_Left);
        double a = 0, b = 0;
        slider.getValue(&a, &b);
        QCOMPARE(a, 0.0);
        QCOMPARE(b, 100.0);
    }

    // --- wheel-proof widgets ------------------------------------------------------------------

    void wheelProof_data()
    {
        // Each row names one widget class; the test body builds that class and then runs the same
        // wheel checks on it.
        QTest::addColumn<QString>("kind");
        QTest::newRow("SliderEx") << "SliderEx";
        QTest::newRow("SpinBoxEx") << "SpinBoxEx";
        QTest::newRow("DoubleSpinBoxEx") << "DoubleSpinBoxEx";
        QTest::newRow("ComboBoxEx") << "ComboBoxEx";
    }

    void wheelProof()
    {
        QFETCH(QString, kind);
        QScrollArea area;
        // The widget sits between two 600 px spacings inside a 200 x 300 viewport, so the page can
        // scroll both ways.
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        QWidget *widget = nullptr;
        std::function<double()> value;
        if (kind == "SliderEx") {
            auto *s = new SliderEx;
            s->setRange(0, 100);
            s->setSingleStep(1);
            s->setValue(50);
            value = [s] { return double(s->value()); };
            widget = s;
        } else if (kind == "SpinBoxEx") {
            auto *s = new SpinBoxEx;
            s->setValue(50);
            value = [s] { return double(s->value()); };
            widget = s;
        } else if (kind == "DoubleSpinBoxEx") {
            auto *s = new DoubleSpinBoxEx;
            s->setValue(50);
            value = [s] { return s->value(); };
            widget = s;
        } else {
            auto *s = new ComboBoxEx;
            s->addItems({"a", "b", "c"});
            s->setCurrentIndex(1);
            value = [s] { return double(s->currentIndex()); };
            widget = s;
        }
        column->addSpacing(600);
        column->addWidget(widget);
        column->addSpacing(600);
        area.setWidget(page);
        area.resize(200, 300);
        area.show();
        // At a scroll of 500 the viewport shows the widget, so wheel events reach it as they would
        // under the pointer.
        area.verticalScrollBar()->setValue(500);
        const double before = value();
        sendWheel(widget);
        sendWheel(widget, 120);
        // A wheel notch down and one up must leave the value unchanged, and the scroll area must
        // keep its position of 500 as well.
        QCOMPARE(value(), before);
        QCOMPARE(area.verticalScrollBar()->value(), 500);
        if (kind == "SliderEx") {
            // For the slider, keys are checked too: Right would step by one and End would jump to
            // 100 on a plain slider.
            QTest::keyClick(widget, Qt::Key_Right);
            QTest::keyClick(widget, Qt::Key_End);
            QCOMPARE(value(), before);
        }
    }

    void spinBoxClamp_data()
    {
        QTest::addColumn<bool>("clamp");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // With clampToMaximum set, an over-range entry such as 300 is shown as the maximum, 255.
        // Without it the third digit is refused, which leaves "30".
        QTest::newRow("clamped to 255") << true << "300" << "255";
        QTest::newRow("in range kept") << true << "200" << "200";
        QTest::newRow("without clamp refused") << false << "300" << "30";
    }

    void spinBoxClamp()
    {
        QFETCH(bool, clamp);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        SpinBoxEx box;
        box.setRange(0, 255);
        box.clampToMaximum = clamp;
        // Clearing the embedded line edit first means the typed keys make up the whole text,
        // instead of being added to the initial "0".
        box.findChild<QLineEdit *>()->clear();
        QTest::keyClicks(&box, typed);
        QCOMPARE(box.text(), text);
    }

    void spinSlider()
    {
        SpinSlider spin;
        QVERIFY(spin.spinBox() && spin.slider());
        auto buttons = spin.findChildren<QToolButton *>();
        // Sorting by the numbers the two buttons show puts the minimum button first and the
        // maximum button second.
        std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->text().toInt() < b->text().toInt(); });
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons[0]->isEnabled() && buttons[1]->isEnabled()); // before the first change
        spin.setMaximum(1000);
        spin.setSliderMultiplier(10);
        // Zero and negative multipliers are ignored, so the multiplier stays 10 and the slider's
        // maximum is 1000 / 10 = 100.
        spin.setSliderMultiplier(0);
        spin.setSliderMultiplier(-2);
        QCOMPARE(spin.sliderMultiplier(), 10);
        QCOMPARE(spin.slider()->maximum(), 100);
        QCOMPARE(buttons[0]->text(), QString("0"));
        QCOMPARE(buttons[1]->text(), QString("1000"));
        QSignalSpy spy(&spin, &SpinSlider::valueChanged);
        // The slider position is scaled up by the multiplier: 37 becomes 370 in the spin box.
        spin.slider()->setValue(37);
        QCOMPARE(spin.value(), 370);
        // Going the other way, the value is divided and truncated: 375 / 10 gives slider position
        // 37.
        spin.spinBox()->setValue(375);
        QCOMPARE(spin.slider()->value(), 37);
        // The maximum button sets the value to 1000 and then disables itself; setting 0 disables
        // the minimum button and enables the maximum one again.
        buttons[1]->click();
        QCOMPARE(spin.value(), 1000);
        QVERIFY(!buttons[1]->isEnabled());
        spin.setValue(0);
        QVERIFY(!buttons[0]->isEnabled());
        QVERIFY(buttons[1]->isEnabled());
        // Four emissions in order: 370, 375, 1000 and 0. The changes to the maximum and the
        // multiplier happened before the spy existed.
        QCOMPARE(spy.count(), 4);
        QCOMPARE(spy.last().at(0).toInt(), 0);
        spin.setUnitText("ms");
        QCOMPARE(spin.unitText(), QString("ms"));
        QVERIFY(!spin.showTicks());
        spin.setTicksVisible(true);
        QVERIFY(spin.showTicks());
    }

    void typeSelector()
    {
        // Style sheets name these widgets by their class, as "SpinBoxEx{...}".
        QWidget page;
        // A type selector matches by class name, so only the SpinBoxEx gets the red border, not
        // the plain QSpinBox next to it.
        page.setStyleSheet("SpinBoxEx{border: 3px solid rgb(255, 0, 0);}");
        auto *styled = new SpinBoxEx(&page);
        auto *plain = new QSpinBox(&page);
        styled->setGeometry(0, 0, 80, 30);
        plain->setGeometry(0, 40, 80, 30);
        page.show();
        // x 1 lies inside the 3 px border.
        QCOMPARE(pixel(styled, 1, 15), QColor(255, 0, 0));
        QVERIFY(pixel(plain, 1, 15) != QColor(255, 0, 0));
    }

    // --- StateButton and StateSlider ----------------------------------------------------------

    void stateButton()
    {
        QWidget parent;
        parent.resize(200, 100);
        auto *button = new StateButton(&parent);
        button->setGeometry(10, 10, 60, 30);
        const QString icon0 = ":/res/images/run_st_ok.svg", icon1 = ":/res/images/run_st_ng.svg";
        button->setStateIcons(icon0, icon1);
        auto showsIcon = [button](const QString &path) {
            // QIcon has no value comparison, so icons are compared by the images they render at 16
            // px.
            return button->icon().pixmap(16).toImage() == QIcon(path).pixmap(16).toImage();
        };
        QVERIFY(showsIcon(icon0));
        button->setState(1);
        QVERIFY(showsIcon(icon1));
        button->setState(3); // no icon of its own: state 0's
        QVERIFY(showsIcon(icon0));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // Counts mouse presses that reach the parent. Returning false lets every event go on to
        // the parent as usual.
        struct PressWatch : QObject
        {
            int presses = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                presses += e->type() == QEvent::MouseButtonPress;
                return false;
            }
        } watch;
        parent.installEventFilter(&watch);
        // Clicking the button emits no clicked signal, and the parent's filter sees the press, so
        // the press is passed up to the parent instead of being taken by the button.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(watch.presses, 1); // the press went on to the parent
    }

    void stateSliderIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("withoutSignal");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("emitted");
        // "Next state" emits once with index 2, state "c" and the default description. That shows
        // the four-item description list for three states was not taken either.
        QTest::newRow("next state") << 2 << false << 2 << 1;
        QTest::newRow("without signal") << 1 << true << 1 << 0;
        QTest::newRow("current again") << 0 << false << 0 << 0;
        // Indexes outside 0 to 2 are ignored without a signal, and the current index stays 0.
        QTest::newRow("one past the end") << 3 << false << 0 << 0;
        QTest::newRow("negative") << -1 << false << 0 << 0;
    }

    void stateSliderIndex()
    {
        QFETCH(int, index);
        QFETCH(bool, withoutSignal);
        QFETCH(int, current);
        QFETCH(int, emitted);
        StateSlider slider;
        QSignalSpy spy(&slider, &StateSlider::selectchanged);
        slider.setStates({"a", "b", "c"});
        QCOMPARE(slider.currentIndex(), 0);
        QCOMPARE(spy.count(), 0);
        slider.setDescriptions({"only one"}); // wrong size: ignored
        slider.setDescriptions({"da", "db", "dc", "dd"});
        slider.setDefaultDescription("none");
        slider.setIndex(index, withoutSignal);
        QCOMPARE(slider.currentIndex(), current);
        QCOMPARE(spy.count(), emitted);
        if (emitted)
            QCOMPARE(spy.last(), QVariantList({index, QString("c"), QString("none")}));
        slider.setDescriptions({"da", "db", "dc"});
        // When the row already left the slider on "b", setState emits nothing new, so the signal
        // check only runs for the other rows. Once the list has three items, descriptions are
        // used: "db" for "b".
        slider.setState("b");
        if (current != 1)
            QCOMPARE(spy.last(), QVariantList({1, QString("b"), QString("db")}));
        QCOMPARE(slider.currentState(), QString("b"));
        // An unknown state name is ignored and the current state is kept.
        slider.setState("zz");
        QCOMPARE(slider.currentState(), QString("b"));
    }

    void stateSliderMouseAndLooks_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("markMode");
        QTest::addColumn<QPoint>("click");
        QTest::addColumn<int>("current");
        // Width 300, r 16, three states: gap 102, step 134, dots at x 16, 150 and 284.
        QTest::newRow("middle dot") << QStringList{"a", "b", "c"} << 0 << QPoint(150, 45) << 1;
        // x 80 lies between the first and second dots, so the click selects nothing and the index
        // stays 0.
        QTest::newRow("between dots") << QStringList{"a", "b", "c"} << 0 << QPoint(80, 45) << 0;
        QTest::newRow("mark mode 2 ignores the mouse") << QStringList{"a", "b", "c"} << 2 << QPoint(150, 45) << 0;
        // With a single state, a click on its only dot keeps index 0.
        QTest::newRow("one state") << QStringList{"only"} << 0 << QPoint(16, 45) << 0;
    }

    void stateSliderMouseAndLooks()
    {
        QFETCH(QStringList, states);
        QFETCH(int, markMode);
        QFETCH(QPoint, click);
        QFETCH(int, current);
        StateSlider slider;
        slider.resize(300, 60); // no descriptions: the line at y 45
        slider.setStates(states);
        slider.setMarkMode(markMode);
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, click);
        QCOMPARE(slider.currentIndex(), current);
        const QImage image = slider.grab().toImage();
        // Whatever the row, the first state's dot is drawn in the same colours: the inner dot 10
        // px above the line and the outer ring 14 px above it.
        QCOMPARE(image.pixelColor(16, 45 - 10), QColor(255, 104, 124)); // inner dot of the first state
        QCOMPARE(image.pixelColor(16, 45 - 14), QColor(100, 100, 100)); // its outer ring
    }

    // --- ToggleButton and TabWidgetEx ---------------------------------------------------------

    void toggleClicks()
    {
        ToggleButton button;
        button.resize(80, 28);
        QSignalSpy changed(&button, &ToggleButton::checkedChanged);
        QSignalSpy clicked(&button, &ToggleButton::checkedClick);
        // A user click emits both signals with true and sets the user data to "1".
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(changed.last().at(0).toBool(), true);
        QCOMPARE(clicked.last().at(0).toBool(), true);
        QCOMPARE(button.currentUserData(), QString("1"));
        // A change made in code does not emit checkedChanged; the count stays at 1.
        button.setChecked(false);
        QCOMPARE(changed.count(), 1);
        // Once clickable is off, a mouse click neither toggles the button nor emits anything.
        button.setClickable(false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!button.isChecked());
        QCOMPARE(changed.count(), 1);
    }

    void toggleUserData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("checked");
        // Only "1" checks the button; "0" and any other text uncheck it.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("other") << "yes" << false;
    }

    void toggleUserData()
    {
        QFETCH(QString, data);
        QFETCH(bool, checked);
        ToggleButton button;
        // Each call starts from the opposite state, so the check shows a real change rather than a
        // leftover value.
        button.setChecked(!checked);
        // Goes through the const char * overload; the QString overload is tested two lines later.
        button.setChecked(data.toUtf8().constData()); // a literal, as callers write it
        QCOMPARE(button.isChecked(), checked);
        button.setChecked(!checked);
        button.setChecked(data);
        QCOMPARE(button.isChecked(), checked);
    }

    void toggleLiteralOverload()
    {
        ToggleButton button;
        // A bare literal would otherwise become a non-null pointer and convert to true, so "0"
        // unchecking shows that the string overload is the one chosen.
        button.setChecked("1");
        QVERIFY(button.isChecked());
        button.setChecked("0");
        QVERIFY(!button.isChecked());
    }

    void toggleLooks_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QColor>("track");
        QTest::addColumn<QColor>("knob");
        QTest::newRow("off") << true << false << QColor(204, 204, 204) << QColor(255, 255, 255);
        QTest::newRow("on") << true << true << QColor(12, 52, 132) << QColor(255, 255, 255);
        // Disabled buttons use the same greys whether checked or not.
        QTest::newRow("disabled off") << false << false << QColor(249, 249, 249) << QColor(219, 219, 219);
        QTest::newRow("disabled on") << false << true << QColor(249, 249, 249) << QColor(219, 219, 219);
    }

    void toggleLooks()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        QFETCH(QColor, track);
        QFETCH(QColor, knob);
        ToggleButton button;
        button.resize(80, 28);
        button.setChecked(checked);
        button.setEnabled(enabled);
        // Style 0: the knob covers the left half when off, the right half when on.
        const int knobX = checked ? 60 : 20, trackX = checked ? 20 : 60;
        QCOMPARE(pixel(&button, knobX, 14), knob);
        QCOMPARE(pixel(&button, trackX, 3), track);
        // At 120 px wide, a checked knob half the width sits at offset 60 and an unchecked one at
        // 0. grab() forces the paint before the offset is read.
        button.resize(120, 28); // a checked knob stays at the right end
        button.grab();
        QCOMPARE(button.knobOffset(), checked ? 60 : 0);
    }

    void tabWidths()
    {
        TabWidgetEx tabs;
        tabs.addTab(new QWidget, "A rather long tab title");
        tabs.addTab(new QWidget, "x");
        auto *bar = tabs.findChild<TabBarEx *>();
        QVERIFY(bar);
        QFont bold = bar->font();
        // Weight 75 is bold, so a tab must fit its title in bold plus 10 px.
        bold.setWeight(75);
        const int boldWidth = QFontMetrics(bold).horizontalAdvance("A rather long tab title");
        QVERIFY(bar->tabSizeHint(0).width() >= boldWidth + 10);
        // Subclassing only to make QTabBar's protected tabSizeHint callable; it gives the plain
        // width a standard tab bar would use.
        struct OpenTabBar : QTabBar
        {
            using QTabBar::tabSizeHint;
        } plain;
        plain.addTab("x");
        // For a short title, the width is whichever is larger: the standard tab width or the bold
        // text plus 10 px.
        QCOMPARE(bar->tabSizeHint(1).width(), qMax(plain.tabSizeHint(0).width(),
                                                   QFontMetrics(bold).horizontalAdvance("x") + 10));
    }

    // --- IpEditWidget -------------------------------------------------------------------------

    void ipTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("focusedOctet");
        // Three digits fill an octet and move focus on, so "192" and "168" advance by themselves.
        // The "." after "1" advances early, and "10" ends in the last octet.
        QTest::newRow("dots and auto advance") << "1921681.10" << "192|168|1|10" << 3;
        // "256" would exceed 255, so the third digit is refused and focus stays in the first
        // octet.
        QTest::newRow("256 refused at the third digit") << "256" << "25|||" << 0;
        // A dot typed into an empty octet neither fills it nor moves focus.
        QTest::newRow("dot in an empty octet") << "." << "|||" << 0;
        // A leading zero is accepted alone, but no digit may follow it.
        QTest::newRow("leading zero refused") << "01" << "0|||" << 0;
    }

    void ipTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(int, focusedOctet);
        QWidget window;
        auto *editor = new IpEditWidget(&window);
        new QHBoxLayout(&window);
        window.layout()->addWidget(editor);
        activate(&window);
        editor->setFocus();
        for (QChar c : keys)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        // The :: prefix reaches the helper function, which the local variable named shown would
        // otherwise hide.
        QCOMPARE(::shown(editor), shown);
        QCOMPARE(QApplication::focusWidget(), octets(editor).at(focusedOctet));
    }

    void ipPaste_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole address") << "10.0.0.1" << "10|0|0|1";
        // Text that is not a four-part address is left to the octet itself, and all four fields
        // stay empty.
        QTest::newRow("three parts go to the octet") << "10.0.0" << "|||";
        QTest::newRow("four parts, not an address") << "1.2.3.x" << "|||";
        // Parts with leading zeros are read as decimal, so 010 becomes 10, not octal 8.
        QTest::newRow("leading zeros read as decimal") << "010.000.000.001" << "10|0|0|1";
    }

    void ipPaste()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, shown);
        QWidget window;
        auto *editor = new IpEditWidget(&window);
        activate(&window);
        editor->setFocus();
        QApplication::clipboard()->setText(clipboard);
        // The paste goes to the second octet on purpose: a full address still fills all four
        // fields from the first.
        QTest::keySequence(octets(editor).at(1), QKeySequence::Paste);
        QCOMPARE(::shown(editor), shown);
    }

    void ipText()
    {
        IpEditWidget editor;
        auto fields = octets(&editor);
        // Empty octets read as 0 in text(), but an address with an empty octet is not complete.
        QCOMPARE(editor.text(), QString("0.0.0.0"));
        fields[0]->setText("192");
        fields[1]->setText("168");
        fields[3]->setText("5");
        QCOMPARE(editor.text(), QString("192.168.0.5"));
        QVERIFY(!editor.isComplete());
        // With the first octet restricted, 0 and values from 224 up are refused, while 223 is
        // still accepted.
        editor.restrictFirstOctet();
        int pos = 0;
        for (const char *refused : {"0", "224", "255"}) {
            QString text = QString::fromLatin1(refused);
            QCOMPARE(fields[0]->validator()->validate(text, pos), QValidator::Invalid);
        }
        QString ok = "223";
        QCOMPARE(fields[0]->validator()->validate(ok, pos), QValidator::Acceptable);
        QCOMPARE(editor.nextOctet(fields[0]), fields[1]);
        // nextOctet returns null for the last octet and for any widget that is not one of the
        // octets.
        QCOMPARE(editor.nextOctet(fields[3]), nullptr);
        QCOMPARE(editor.nextOctet(&editor), nullptr);
    }

    void ipSetText_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("emitted");
        // One valueChanged per octet whose text changes: a fresh editor gets 4, and a single new
        // octet gets 1.
        QTest::newRow("all new") << "" << "10.1.2.3" << "10|1|2|3" << 4;
        QTest::newRow("one octet changed") << "10.1.2.3" << "10.1.2.4" << "10|1|2|4" << 1;
        QTest::newRow("same address") << "10.1.2.3" << "10.1.2.3" << "10|1|2|3" << 0;
        // Leading zeros are dropped before the comparison, so "001" shows as "1" and matches an
        // existing "1" without a signal.
        QTest::newRow("leading zeros") << "" << "192.168.001.010" << "192|168|1|10" << 4;
        QTest::newRow("leading zeros, same address") << "192.168.1.10" << "192.168.001.010" << "192|168|1|10" << 0;
        // Too few parts or an octet over 255 leave the shown address untouched and emit nothing.
        QTest::newRow("not an address") << "10.1.2.3" << "10.1.2" << "10|1|2|3" << 0;
        QTest::newRow("octet too big") << "10.1.2.3" << "10.1.2.256" << "10|1|2|3" << 0;
    }

    void ipSetText()
    {
        QFETCH(QString, before);
        QFETCH(QString, ip);
        QFETCH(QString, shown);
        QFETCH(int, emitted);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *other = new QLineEdit;
        auto *editor = new IpEditWidget;
        column->addWidget(other);
        column->addWidget(editor);
        activate(&window);
        editor->setText(before);
        // Focus moves away after the first address is set; QTRY_COMPARE waits until the focus
        // change has been processed.
        other->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), other);
        QSignalSpy spy(editor, &IpEditWidget::valueChanged);
        editor->setText(ip);
        QCOMPARE(::shown(editor), shown);
        QCOMPARE(spy.count(), emitted);
        QCOMPARE(QApplication::focusWidget(), other); // the user keeps typing where they were
        // Only a complete address is parsed: its text must match the shown octets in dotted form.
        if (editor->isComplete())
            QCOMPARE(QHostAddress(editor->text()).toString(), shown.replace('|', '.'));
    }

    // --- LineEditEx ---------------------------------------------------------------------------

    void lineEditDefault_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("complete");
        // Restore is on, and "ab" is shorter than the default text, so it counts as incomplete and
        // the default comes back on focus loss.
        QTest::newRow("short input restored") << true << "ab" << "0A0B" << false;
        QTest::newRow("longer input kept") << true << "ABCDE" << "ABCDE" << true;
        // With restore off, isTextComplete reports true even for the short text, and the typed
        // text stays.
        QTest::newRow("restore off") << false << "ab" << "ab" << true;
    }

    void lineEditDefault()
    {
        QFETCH(bool, restore);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(bool, complete);
        LineEditEx edit;
        edit.setDefaultText("0A0B", restore);
        edit.setText(typed);
        QCOMPARE(edit.isTextComplete(typed), complete);
        QSignalSpy finished(&edit, &QLineEdit::editingFinished);
        // A synthetic focus loss is sent directly; the widget need not have had focus first.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit, &out);
        QCOMPARE(edit.text(), after);
        // The restore, or the lack of one, happens without an editingFinished signal from this
        // focus loss.
        QCOMPARE(finished.count(), 0);
    }
};

// QTEST_MAIN creates the application object and runs every slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestInputs)
#include "tst_widgets_inputs.moc"
