// Property panel page build: setProperty of descriptions with 100 and 1 000 items (a label with
// a line edit, text edit or label per item, in groups of 10 with HLayout, FLayout and VLayout
// groups mixed), on 1 and on 10 pages, until the current page is shown and laid out, against a
// bare Qt form of the same widgets (a QTabWidget of QScrollArea pages with group widgets, rows,
// labels and line edits / text edits made directly, with the same style sheets), in the same
// run, median of 5. Also: the rebuild of the current page after a trigger change, and the second
// and the hundredth of 100 successive setProperty calls; and a page with ten of every numeric,
// slider, choice, address, geometry and hex control against the same widgets made directly; and
// a page with ten of every vision tool parameter control (button group, check boxes, benchmark
// toggle, rectangle, script, typed input, model, template, focus) against the same widgets made
// directly.
// Run offscreen: QT_QPA_PLATFORM=offscreen bench_property_panel

#include "controls/ZDControlBase.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "widgets/DoubleSlider.h"
#include "widgets/IpEditWidget.h"
#include "widgets/LineEditEx.h"
#include "widgets/SpinSlider.h"
#include "widgets/ToggleButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QGridLayout>
#include <QLineEdit>
#include <QCheckBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// An odd run count, so medianMs can take the middle of the sorted times: with 5 runs that is
// times[2], two faster and two slower runs on either side.
constexpr int kRuns = 5;
// Indexed by group number modulo 3 in description; bareForm mirrors the order as kind 0 (a row per
// item), 1 (a form) and 2 (label stacked over editor).
const char *const kLayouts[] = {"HLayout", "FLayout", "VLayout"};
// Indexed by the running item number modulo 3; bareForm uses the same n % 3 to pick LineEditEx,
// QTextEdit or QLabel, so both sides build the same mix.
const char *const kTypes[] = {"LineEdit", "TextEdit", "Label"};

// Builds the panel's XML: perPage = items / pages, cut into perPage / 10 groups of 10. For example
// 1 000 items on 10 pages gives 100 per page, 10 groups each; 100 items on 10 pages gives one
// group per page.
QString description(int items, int pages)
{
    QString xml = QStringLiteral("<D><Pages>");
    const int perPage = items / pages;
    // Counts across all pages, so item ids I0, I1, … stay unique over the whole description.
    int n = 0;
    for (int p = 0; p < pages; ++p) {
        xml += QStringLiteral("<Page Id=\"P%1\" DisplayName=\"Page %1\">").arg(p);
        // Page 0 alone gets a Source item with default 0; the rebuild measurement in main flips
        // this item through setValue, and bareForm builds nothing for it.
        if (p == 0)
            xml += QStringLiteral("<Group Id=\"SRC\"><Item Id=\"src\" DisplayName=\"Source\" ControlType=\"LineEdit\" "
                                  "Default=\"0\"/></Group>");
        for (int g = 0; g < perPage / 10; ++g) {
            // Each arg fills the lowest marker left: %1 the page, %2 the group (in Id and
            // DisplayName), %3 the layout, %4 either nothing or the Triggers attribute. Only group
            // 1 of page 0 gets src=0, so with one group per page no group carries a trigger.
            xml += QStringLiteral("<Group Id=\"G%1_%2\" DisplayName=\"Group %2\" Layout=\"%3\"%4>")
                       .arg(p).arg(g).arg(kLayouts[g % 3])
                       .arg(p == 0 && g == 1 ? QStringLiteral(" Triggers=\"src=0\"") : QString());
            for (int i = 0; i < 10; ++i, ++n)
                xml += QStringLiteral("<Item Id=\"I%1\" DisplayName=\"Item %1\" ControlType=\"%2\" Default=\"v%1\"/>")
                           .arg(n).arg(kTypes[n % 3]);
            xml += QStringLiteral("</Group>");
        }
        xml += QStringLiteral("</Page>");
    }
    return xml + QStringLiteral("</Pages></D>");
}

// The result of setContent is not checked. Callers call parse before starting their timer, so
// parsing stays out of every measured span.
_tagZDPropertyInfo *parse(const QString &xml)
{
    QDomDocument document;
    document.setContent(xml);
    return parsePropertyInfo(document, {});
}

// The same widgets made directly.
QWidget *bareForm(int items, int pages)
{
    // Returns one top-level widget; every page, group, label and editor ends up parented under it
    // through the layouts and addTab, so deleting the result frees the whole form. The tab style
    // sheet is taken from ZDPropertyWidget so both sides pay the same style cost.
    auto *tabs = new QTabWidget;
    tabs->setStyleSheet(ZDPropertyWidget::baseTabStyleSheet());
    const int perPage = items / pages;
    int n = 0;
    for (int p = 0; p < pages; ++p) {
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *pageLayout = new QVBoxLayout(content);
        for (int g = 0; g < perPage / 10; ++g) {
            auto *group = new QWidget;
            const int kind = g % 3;
            // Exactly one of form and box is set: kind 1 uses a QFormLayout, kinds 0 and 2 a
            // QVBoxLayout.
            QFormLayout *form = kind == 1 ? new QFormLayout(group) : nullptr;
            QVBoxLayout *box = kind == 1 ? nullptr : new QVBoxLayout(group);
            for (int i = 0; i < 10; ++i, ++n) {
                auto *label = new QLabel(QStringLiteral("Item %1:").arg(n));
                label->setWordWrap(true); // as the controls' labels
                label->setStyleSheet(QStringLiteral(".QLabel{font-size:14px; min-height:28px; color:#1f1f1f;}"));
                QWidget *editor = nullptr;
                // Same order as kTypes: 0 LineEdit, 1 TextEdit, 2 Label.
                if (n % 3 == 0) {
                    auto *line = new LineEditEx;
                    line->setText(QStringLiteral("v%1").arg(n));
                    editor = line;
                } else if (n % 3 == 1) {
                    editor = new QTextEdit(QStringLiteral("v%1").arg(n));
                    editor->setFixedHeight(60);
                } else {
                    auto *text = new QLabel(QStringLiteral("v%1").arg(n));
                    text->setWordWrap(true);
                    editor = text;
                }
                editor->setStyleSheet(QStringLiteral("font-size:14px; color:#1f1f1f;"));
                if (form) {
                    form->addRow(label, editor);
                } else if (kind == 2) {
                    box->addWidget(label);
                    box->addWidget(editor);
                } else {
                    auto *row = new QHBoxLayout;
                    row->addWidget(label);
                    row->addWidget(editor);
                    box->addLayout(row);
                }
            }
            pageLayout->addWidget(group);
        }
        area->setWidget(content);
        tabs->addTab(area, QStringLiteral("Page %1").arg(p));
    }
    return tabs;
}

// Ten items of each control type on one page, with typical values.
const char *const kCoreItems[][2] = {
    {"SpinBox", "10"}, {"DoubleSpinBox", "2.5"}, {"Slider", "25"}, {"DoubleSlider", "10,20"},
    {"SpinSlider", "12"}, {"RangeBox", "10|20"}, {"DoubleRangeBox", "1|2"}, {"Radio", "1"},
    {"ToggleButton", "1"}, {"ToggleSlider", "1|10"}, {"Ipv4", "198.51.100.10"}, {"Point", "1,2"},
    {"DoublePoint", "1.5,2.5"}, {"Size", "3,4"}, {"DoubleSize", "3.5,4.5"}, {"Line", "1,2|3,4"},
    {"HexEdit", "414243"},
};
// Seventeen control types, each repeated ten times, gives 170 items.
const int kCoreItemCount = 10 * int(sizeof kCoreItems / sizeof kCoreItems[0]);

// All items share one page and one group. Every item carries the same StringList whether or not
// its type uses one; the two-argument arg fills %2 with the type and %3 with the value. The values
// here contain no XML-special characters, so they go in unescaped.
QString coreDescription()
{
    QString xml = QStringLiteral("<D><Pages><Page Id=\"C\" DisplayName=\"Core\"><Group Id=\"G\">");
    int n = 0;
    for (int copy = 0; copy < 10; ++copy) {
        for (const auto &item : kCoreItems)
            xml += QStringLiteral("<Item Id=\"C%1\" DisplayName=\"Item %1\" ControlType=\"%2\" Default=\"%3\" "
                                  "StringList=\"0:Zero|1:One|2:Two\"/>").arg(n++).arg(item[0], item[1]);
    }
    return xml + QStringLiteral("</Group></Page></Pages></D>");
}

// The editor widgets of one core control made directly (no control objects, no reports).
QWidget *bareCoreEditor(const QString &type)
{
    // Margins are zeroed so each editor row takes only its widgets' size. The final else serves
    // Point, DoublePoint, Size, DoubleSize and Line: Line gets two X/Y pairs, the others one, and
    // a type starting with "Double" uses DoubleSpinBoxEx. For example DoubleSize gives X: and Y:
    // labels with two DoubleSpinBoxEx.
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    const auto pair = [row](QWidget *a, QWidget *b) { row->addWidget(a); row->addWidget(b); };
    // The static_cast gives both arms of the conditional a common pointer type.
    if (type == "SpinBox" || type == "SpinSlider")
        row->addWidget(type == "SpinBox" ? static_cast<QWidget *>(new SpinBoxEx) : new SpinSlider);
    else if (type == "DoubleSpinBox")
        row->addWidget(new DoubleSpinBoxEx);
    else if (type == "Slider" || type == "ToggleSlider") {
        pair(new SliderEx(Qt::Horizontal), new QLabel(QStringLiteral("25")));
        if (type == "ToggleSlider")
            row->addWidget(new ToggleButton);
    } else if (type == "DoubleSlider")
        pair(new DoubleSlider, new QLabel(QStringLiteral("[10 - 20]")));
    else if (type == "RangeBox")
        pair(new SpinBoxEx, new SpinBoxEx);
    else if (type == "DoubleRangeBox")
        pair(new DoubleSpinBoxEx, new DoubleSpinBoxEx);
    else if (type == "Radio") {
        for (const char *text : {"Zero", "One", "Two"})
            row->addWidget(new QRadioButton(QLatin1String(text)));
    } else if (type == "ToggleButton")
        row->addWidget(new ToggleButton);
    else if (type == "Ipv4")
        row->addWidget(new IpEditWidget);
    else if (type == "HexEdit") {
        pair(new LineEditEx, new QPushButton);
        row->addWidget(new LineEditEx);
    }
    else {
        const int points = type == "Line" ? 2 : 1;
        for (int i = 0; i < points; ++i) {
            const bool isDouble = type.startsWith("Double");
            pair(new QLabel(QStringLiteral("X:")), isDouble ? static_cast<QWidget *>(new DoubleSpinBoxEx) : new SpinBoxEx);
            pair(new QLabel(QStringLiteral("Y:")), isDouble ? static_cast<QWidget *>(new DoubleSpinBoxEx) : new SpinBoxEx);
        }
    }
    return w;
}

// Unlike bareForm there is no tab widget: one scroll area holding a single form, matching the
// one-page, one-group core description.
QWidget *bareCoreForm()
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *form = new QFormLayout(content);
    int n = 0;
    for (int copy = 0; copy < 10; ++copy) {
        for (const auto &item : kCoreItems) {
            auto *label = new QLabel(QStringLiteral("Item %1:").arg(n++));
            label->setWordWrap(true); // as the controls' labels, with their style sheet
            label->setStyleSheet(QStringLiteral(".QLabel{font-size:14px; min-height:28px; color:#1f1f1f;}"));
            form->addRow(label, bareCoreEditor(QLatin1String(item[0])));
        }
    }
    area->setWidget(content);
    return area;
}

// Ten items of each vision tool parameter control on one page, with typical values.
const char *const kVisionItems[][2] = {
    {"VxKitButtonGroup", "1"}, {"VxKitCheckBox", "0|2"}, {"VxKitBenchMarkToggle", "1"},
    {"VxRectangleBox", "10,20,300,400"}, {"VxScriptEdit", "if a<b then x=1 end"}, {"VxKitInputEdit", "1:One"},
    {"VxKitModel", R"({"uuid":"u","name":"Model","path":"/m","op":"","group_uuid":"g"})"},
    {"VxKitTmpl", R"({"uuid":"t","name":"Template","path":"/t","op":"","group_uuid":"g"})"}, {"VxAutoFocus", "300"},
};
// Nine vision control types, ten each, gives 90 items.
const int kVisionItemCount = 10 * int(sizeof kVisionItems / sizeof kVisionItems[0]);

// Values are HTML-escaped because the model and template JSON carry double quotes and the script
// carries '<', either of which would break the attribute. Every item also gets Checkable and
// Maximum attributes.
QString visionDescription()
{
    QString xml = QStringLiteral("<D><Pages><Page Id=\"V\" DisplayName=\"Vision\"><Group Id=\"G\">");
    int n = 0;
    for (int copy = 0; copy < 10; ++copy) {
        for (const auto &item : kVisionItems)
            xml += QStringLiteral("<Item Id=\"V%1\" DisplayName=\"Item %1\" ControlType=\"%2\" Default=\"%3\" "
                                  "StringList=\"0:Zero|1:One|2:Two\" Checkable=\"1\" Maximum=\"4000\"/>")
                       .arg(n++)
                       .arg(QLatin1String(item[0]), QString(QLatin1String(item[1])).toHtmlEscaped());
    }
    return xml + QStringLiteral("</Group></Page></Pages></D>");
}

// The editor widgets of one vision control made directly.
QWidget *bareVisionEditor(const QString &type)
{
    // A grid layout is used because the rectangle editor needs two rows; the other types use row 0
    // only. The final else serves VxKitModel and VxKitTmpl with a single LineEditEx.
    auto *w = new QWidget;
    auto *row = new QGridLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    // Three widgets in row 0, check boxes for VxKitCheckBox and push buttons for VxKitButtonGroup.
    if (type == "VxKitButtonGroup" || type == "VxKitCheckBox") {
        for (int i = 0; i < 3; ++i) {
            const QString text = QStringList{"Zero", "One", "Two"}.at(i);
            row->addWidget(type == "VxKitCheckBox" ? static_cast<QWidget *>(new QCheckBox(text)) : new QPushButton(text), 0, i);
        }
    } else if (type == "VxKitBenchMarkToggle") {
        row->addWidget(new ToggleButton, 0, 0);
    } else if (type == "VxRectangleBox") {
        // Row 0 holds the L and T fields, row 1 the R and B fields, each a label followed by a
        // spin box.
        for (int r = 0; r < 2; ++r) {
            row->addWidget(new QLabel(r ? QStringLiteral("R:") : QStringLiteral("L:")), r, 0);
            row->addWidget(new SpinBoxEx, r, 1);
            row->addWidget(new QLabel(r ? QStringLiteral("B:") : QStringLiteral("T:")), r, 2);
            row->addWidget(new SpinBoxEx, r, 3);
        }
    } else if (type == "VxScriptEdit") {
        auto *edit = new QTextEdit;
        edit->setFixedHeight(240);
        edit->setPlainText(QStringLiteral("if a<b then x=1 end"));
        row->addWidget(edit, 0, 0);
    } else if (type == "VxKitInputEdit") {
        row->addWidget(new QLineEdit(QStringLiteral("One")), 0, 0);
        row->addWidget(new QToolButton, 0, 1);
    } else if (type == "VxAutoFocus") {
        row->addWidget(new SpinBoxEx, 0, 0);
    } else {
        row->addWidget(new LineEditEx, 0, 0);
    }
    return w;
}

QWidget *bareVisionForm()
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *form = new QFormLayout(content);
    int n = 0;
    for (int copy = 0; copy < 10; ++copy) {
        for (const auto &item : kVisionItems) {
            auto *label = new QLabel(QStringLiteral("Item %1:").arg(n++));
            label->setWordWrap(true);
            label->setStyleSheet(QStringLiteral(".QLabel{font-size:14px; min-height:28px; color:#1f1f1f;}"));
            form->addRow(label, bareVisionEditor(QLatin1String(item[0])));
        }
    }
    area->setWidget(content);
    return area;
}

// Shows and lays out, and runs what an event loop would, deferred deletions included.
void showAndLayOut(QWidget *w)
{
    // A fixed size so panel and bare form are laid out in the same geometry.
    w->resize(640, 720);
    w->show();
    // Posted events are handled first, so deletions requested during show and layout are queued
    // before the explicit DeferredDelete flush below.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each call runs kRuns timings and returns the median, so one outlier run does not move the
// figure.
double medianMs(const std::function<double()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
        times.push_back(run());
    std::sort(times.begin(), times.end());
    return times[kRuns / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Must happen before QApplication is constructed, as the platform plugin is chosen then; an
    // existing QT_QPA_PLATFORM is kept, otherwise offscreen is used.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Every Qt message is dropped so logging does not enter the timings.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Done once, before any ZDPropertyWidget is created.
    initCoreUiLibrary();
    app.setProperty("localSetting_cmdInputType", QStringLiteral("0")); // the hex control's shipped default

    std::printf("%-28s %10s %10s %8s\n", "setProperty until shown", "panel ms", "bare ms", "ratio");
    // Four cases: 100 and 1 000 items, each on 1 and on 10 pages.
    for (int items : {100, 1000}) {
        for (int pages : {1, 10}) {
            const QString xml = description(items, pages);
            // A fresh panel per run. The elapsed time is computed in the return expression, before
            // the panel goes out of scope, so its destruction is not timed; the bare side likewise
            // deletes its form after reading the timer.
            const double panelMs = medianMs([&] {
                ZDPropertyWidget panel;
                _tagZDPropertyInfo *info = parse(xml);
                QElapsedTimer t;
                t.start();
                panel.setProperty(info);
                showAndLayOut(&panel);
                return t.nsecsElapsed() / 1e6;
            });
            const double bareMs = medianMs([&] {
                QElapsedTimer t;
                t.start();
                QWidget *form = bareForm(items, pages);
                showAndLayOut(form);
                const double ms = t.nsecsElapsed() / 1e6;
                delete form;
                return ms;
            });
            // A ratio above 1 means the panel took longer than the bare widgets; for example 30 ms
            // against 12 ms prints 2.50.
            std::printf("%5d items on %2d page(s)     %10.1f %10.1f %8.2f\n", items, pages, panelMs, bareMs,
                        panelMs / bareMs);
        }
    }

    const QString coreXml = coreDescription();
    const double corePanelMs = medianMs([&] {
        ZDPropertyWidget panel;
        _tagZDPropertyInfo *info = parse(coreXml);
        QElapsedTimer t;
        t.start();
        panel.setProperty(info);
        showAndLayOut(&panel);
        return t.nsecsElapsed() / 1e6;
    });
    const double coreBareMs = medianMs([&] {
        QElapsedTimer t;
        t.start();
        QWidget *form = bareCoreForm();
        showAndLayOut(form);
        const double ms = t.nsecsElapsed() / 1e6;
        delete form;
        return ms;
    });
    std::printf("every core control (%d items)  %10.1f %10.1f %8.2f\n", kCoreItemCount, corePanelMs, coreBareMs,
                corePanelMs / coreBareMs);

    const QString visionXml = visionDescription();
    const double visionPanelMs = medianMs([&] {
        ZDPropertyWidget panel;
        _tagZDPropertyInfo *info = parse(visionXml);
        QElapsedTimer t;
        t.start();
        panel.setProperty(info);
        showAndLayOut(&panel);
        return t.nsecsElapsed() / 1e6;
    });
    const double visionBareMs = medianMs([&] {
        QElapsedTimer t;
        t.start();
        QWidget *form = bareVisionForm();
        showAndLayOut(form);
        const double ms = t.nsecsElapsed() / 1e6;
        delete form;
        return ms;
    });
    std::printf("every vision control (%d items) %9.1f %10.1f %8.2f\n", kVisionItemCount, visionPanelMs, visionBareMs,
                visionPanelMs / visionBareMs);

    // One panel is built and shown once outside the timings; the trigger and successive-call
    // measurements below both reuse it.
    const QString xml = description(1000, 10);
    ZDPropertyWidget panel;
    panel.setProperty(parse(xml));
    showAndLayOut(&panel);
    // Each run changes src twice, away from 0 and back, so the total is halved to give the cost of
    // one change.
    const double rebuild = medianMs([&] {
        QElapsedTimer t;
        t.start();
        panel.setValue(QStringLiteral("src"), QStringLiteral("1"), false); // hides a group: rebuild
        panel.setValue(QStringLiteral("src"), QStringLiteral("0"), false);
        // The same event handling as showAndLayOut, without the resize and show the already
        // visible panel no longer needs.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return t.nsecsElapsed() / 1e6 / 2;
    });
    std::printf("rebuild of the current page after a trigger change: %.1f ms\n", rebuild);

    // 100 setProperty calls on the same panel, each with a freshly parsed description outside the
    // timer. calls[1] is the second call and calls[99] the hundredth; a ratio above 1 means later
    // calls on the same panel took longer.
    std::vector<double> calls;
    for (int i = 0; i < 100; ++i) {
        _tagZDPropertyInfo *info = parse(xml);
        QElapsedTimer t;
        t.start();
        panel.setProperty(info);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        calls.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("successive setProperty (1000 items, 10 pages): 2nd %.1f ms, 100th %.1f ms, ratio %.2f "
                "(goal: within 1.2)\n",
                calls[1], calls[99], calls[99] / calls[1]);
    panel.setProperty(nullptr);
    return 0;
}
