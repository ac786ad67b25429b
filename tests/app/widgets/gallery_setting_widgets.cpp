// The gallery's page of setting-page widgets, each in its main states.

#include "base/ZDI18nUtil.h"
#include "widgets/DoubleSlider.h"
#include "widgets/FullScreenWidget.h"
#include "widgets/ImageClipLabel.h"
#include "widgets/IpEditWidget.h"
#include "widgets/LabelEx.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/LazyPlainTextEdit.h"
#include "widgets/LineEditEx.h"
#include "widgets/NavButton.h"
#include "widgets/ResultStaticsWidget.h"
#include "widgets/SpinSlider.h"
#include "widgets/StateSlider.h"
#include "widgets/ToggleButton.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Builds a 320 x 200 gradient with white bar-like text in the middle and returns it as PNG bytes.
// The clip rectangle 80,50 160x100 used with it is its centre half: (320 - 160) / 2 = 80 and (200
// - 100) / 2 = 50.
QByteArray sampleImage()
{
    QImage image(320, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 320, 200);
    gradient.setColorAt(0, QColor(40, 60, 90));
    gradient.setColorAt(1, QColor(200, 210, 230));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("||| ||  |||| | ||"));
    painter.end();
    QByteArray bytes;
    // The buffer writes into bytes; both are locals, and bytes is returned only after save has
    // finished.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Puts the widgets side by side in a new parentless container. addWidget reparents them to it,
// zero margins keep rows flush in the grid, and the trailing stretch pushes them to the left.
QWidget *row(std::initializer_list<QWidget *> widgets)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return box;
}

// Returns the same pointer with its own type, so a widget can be sized inside a row call; a fixed
// size sets both the minimum and the maximum.
template <typename T>
T *sized(T *widget, int w, int h)
{
    widget->setFixedSize(w, h);
    return widget;
}

// Five toggles, each 56 x 28 except the 80 px one with texts. The first three get the default
// style, and the second is checked through the overload taking "1". The third is checked and then
// disabled. The texts one and the inset-knob one have no default style applied.
QWidget *toggles()
{
    auto *off = new ToggleButton;
    ToggleButton::applyDefaultStyle(off);
    auto *on = new ToggleButton;
    ToggleButton::applyDefaultStyle(on);
    on->setChecked("1");
    auto *disabled = new ToggleButton;
    ToggleButton::applyDefaultStyle(disabled);
    disabled->setChecked(true);
    disabled->setEnabled(false);
    auto *texts = new ToggleButton;
    texts->setText(QStringLiteral("OFF"), QStringLiteral("ON"));
    texts->setChecked(true);
    auto *inset = new ToggleButton;
    inset->setButtonStyle(ToggleButton::InsetPillKnob);
    inset->setRectRadius(9);
    inset->setSpace(4);
    return row({sized(off, 56, 28), sized(on, 56, 28), sized(disabled, 56, 28), sized(texts, 80, 28),
                sized(inset, 56, 28)});
}

// Three nav buttons at 120 x 34: a checked one, one showing a 16 x 16 solid icon with its text
// pushed right by a left padding of 34, and one with a background radius of 8.
QWidget *navButtons()
{
    QPixmap icon(16, 16);
    icon.fill(QColor(0, 187, 158));
    auto *checked = new NavButton;
    checked->setText(QStringLiteral("Camera"));
    checked->setChecked(true);
    auto *normal = new NavButton;
    normal->setText(QStringLiteral("Light"));
    normal->setShowIcon(true);
    normal->setIconNormal(icon);
    normal->setPaddingLeft(34);
    auto *rounded = new NavButton;
    rounded->setText(QStringLiteral("Trigger"));
    rounded->setBgRadius(8);
    return row({sized(checked, 120, 34), sized(normal, 120, 34), sized(rounded, 120, 34)});
}

// The horizontal range slider spans 0 to 255 with handles at 60 and 180. The vertical one gets no
// setRange, so 20 and 70 fall in its default range. The two spin boxes are not sized and take
// their own size hints.
QWidget *sliders()
{
    auto *range = new DoubleSlider;
    range->setRange(0, 255);
    range->setValue(60, 180);
    auto *vertical = new DoubleSlider;
    vertical->setSlideOrientationState(DoubleSlider::SliderVertical);
    vertical->setValue(20, 70);
    auto *slider = new SliderEx(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(40);
    auto *spin = new SpinBoxEx;
    spin->setRange(0, 255);
    spin->setValue(128);
    auto *doubleSpin = new DoubleSpinBoxEx;
    doubleSpin->setValue(2.5);
    return row({sized(range, 200, 24), sized(vertical, 24, 70), sized(slider, 120, 24), spin, doubleSpin});
}

// A four-step indicator with the third step, Exposure, current through setIndex(2, true), plus a
// single-state one and a state button with OK and NG icons.
QWidget *stateSliders()
{
    auto *steps = new StateSlider;
    steps->setStates({QStringLiteral("Idle"), QStringLiteral("Focus"), QStringLiteral("Exposure"), QStringLiteral("Done")});
    steps->setDescriptions({QStringLiteral("ready"), QStringLiteral("auto"), QStringLiteral("12 ms"), QString()});
    steps->setMarkMode(1);
    steps->setIndex(2, true);
    auto *single = new StateSlider;
    single->setStates({QStringLiteral("Only")});
    // The current state's name is white: these indicators stand on dark panels.
    for (StateSlider *slider : {steps, single}) {
        // palette() gives a copy, so it is changed and then set back on the slider.
        QPalette dark = slider->palette();
        dark.setColor(QPalette::Window, QColor(58, 58, 58));
        slider->setPalette(dark);
    }
    auto *state = new StateButton;
    state->setText(QStringLiteral("Connected"));
    state->setStateIcons(QStringLiteral(":/res/images/run_st_ok.svg"), QStringLiteral(":/res/images/run_st_ng.svg"));
    return row({sized(steps, 380, 90), sized(single, 90, 60), state});
}

// Fills a row with a horizontal options bar of three buttons with ids 0 to 2, a two-column panel
// of four cells, an overlay scroll area and a progress widget.
QWidget *layoutWidgets()
{
    auto *options = new ListingOptions;
    options->setOrientation(0);
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(QStringLiteral("Category %1").arg(i + 1));
        options->addButton(button, i);
        // The checked state is set after addButton, so the second button ends checked whatever
        // addButton did to it.
        button->setChecked(i == 1);
    }
    auto *panel = new PanelWidget;
    panel->setColumnCount(2);
    panel->setSpacing(4);
    QList<QWidget *> cells;
    for (const char *text : {"Locate", "Read code", "Whole row", "Output"}) {
        auto *label = new QLabel(QLatin1String(text));
        label->setStyleSheet(QStringLiteral("background:#dbe4f5; padding:4px;"));
        cells << label;
    }
    // The third cell is marked before setWidgets, which takes the whole list at once.
    cells[2]->setProperty("singlerow", true);
    panel->setWidgets(cells);
    auto *overlay = new OverlayScrollArea;
    // The line breaks make the label taller than the 110 px area, so it has something to scroll.
    auto *tall = new QLabel(QStringLiteral("Overlay scroll area\n\n\n\n\n\n\n\n\nbottom"));
    tall->setStyleSheet(QStringLiteral("background:#fff3d6;"));
    overlay->setWidget(tall);
    return row({sized(options, 330, 40), sized(panel, 200, 110), sized(overlay, 160, 110), sized(new ProgressWidget, 140, 20)});
}
} // namespace

// Loads the English texts and builds the parentless page, which the caller owns. It is a grid of a
// name label and a sample row for each group; rows are added in order by the add lambda.
QWidget *buildSettingWidgetsPage()
{
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    auto *page = new QWidget;
    page->setWindowTitle(QStringLiteral("Setting-page widgets"));
    // The ID selector matches only the widget named settingPage, so the grey background does not
    // spread to the children.
    page->setStyleSheet(QStringLiteral("QWidget#settingPage{background:#f0f0f0;}"));
    page->setObjectName(QStringLiteral("settingPage"));
    auto *grid = new QGridLayout(page);
    int line = 0;
    // The name goes in column 0, aligned to the top, and the widget in column 1. line is captured
    // by reference, so after the last add it counts the rows.
    auto add = [&](const QString &name, QWidget *widget) {
        grid->addWidget(new QLabel(name), line, 0, Qt::AlignTop);
        grid->addWidget(widget, line++, 1);
    };

    auto *clip = new ImageClipLabel;
    clip->setFixedSize(260, 170);
    clip->setImage(sampleImage(), QRect(80, 50, 160, 100));
    // The strip is a child of the clip label and is sized to its text before it is handed over as
    // the floating widget.
    auto *strip = new QLabel(QStringLiteral(" tools "), clip);
    strip->setStyleSheet(QStringLiteral("background:#0c3484; color:white;"));
    strip->adjustSize();
    clip->setFloatingWidget(strip);
    auto *log = new LazyPlainTextEdit;
    // The first number is padded to five decimal digits and the second is i % 100 as two hex
    // digits. For example, i = 255 gives 55, so the line is "00255 <- 02 30 31 37 0D 0A".
    for (int i = 1; i <= 1200; ++i)
        log->appendLine(QStringLiteral("%1 <- 02 30 31 %2 0D 0A").arg(i, 5, 10, QLatin1Char('0')).arg(i % 100, 2, 16, QLatin1Char('0')));
    auto *hex = new LineEditEx;
    // The same text is given as the default, with the true flag, and as the current text.
    hex->setDefaultText(QStringLiteral("0D0A"), true);
    hex->setText(QStringLiteral("0D0A"));
    add(QStringLiteral("Image clip, log"), row({clip, sized(log, 380, 170), hex}));
    add(QStringLiteral("Layout"), layoutWidgets());
    add(QStringLiteral("Sliders"), sliders());

    auto *spinSlider = new SpinSlider;
    spinSlider->setMaximum(1000);
    spinSlider->setSliderMultiplier(10);
    spinSlider->setUnitText(QStringLiteral("us"));
    // 370 lies within the maximum of 1000 set just before.
    spinSlider->setValue(370);
    add(QStringLiteral("Spin slider"), sized(spinSlider, 420, 30));
    add(QStringLiteral("States"), stateSliders());
    add(QStringLiteral("Toggles"), toggles());

    auto *tabs = new TabWidgetEx;
    for (const char *title : {"Basic", "Advanced settings", "Output"})
        tabs->addTab(new QWidget, QLatin1String(title));
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab:selected{font-weight:bold;}"));
    auto *ip = new IpEditWidget;
    // The address is given with zero-padded octets.
    ip->setText(QStringLiteral("192.168.001.010"));
    auto *elided = new LabelEx;
    // The text is far longer than the 160 x 24 label it is shown in.
    elided->setText(QStringLiteral("Line 3 scanner at the packing station, left side"));
    add(QStringLiteral("Tabs, address, label"), row({sized(tabs, 380, 60), ip, sized(elided, 160, 24)}));
    add(QStringLiteral("Navigation"), navButtons());

    auto *statics = new ResultStaticsWidget;
    statics->setTitle(QStringLiteral("Station 1"));
    statics->setResult(1, 1180, 20);
    auto *ng = new ResultStateWidgetEx;
    // One result widget is set to state 0; the other is left in its default state.
    ng->setState(0);
    auto *notRunning = new ResultStateWidgetEx;
    auto *tips = new FullScreenTips;
    add(QStringLiteral("Results"), row({sized(statics, 360, 130), sized(ng, 110, 120), sized(notRunning, 110, 120), tips}));
    // There are nine add calls, so line is 9 here; the stretch on that empty row takes up the
    // extra height below the samples.
    grid->setRowStretch(line, 1);
    page->resize(1180, 900);
    return page;
}
