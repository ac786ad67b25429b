// Shows the main widgets of the library side by side, to be looked at by eye:
//   widgets_gallery            opens them on the current display (for example under xvfb-run)
//   widgets_gallery --grab DIR writes each one as a PNG into DIR and exits (works offscreen)

#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "widgets/AsciiInputWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/MultiSelectComboBox.h"
#include "widgets/NDialogEx.h"
#include "widgets/NMainWindow.h"
#include "widgets/KeyboardWidget.h"
#include "widgets/NMessageBox.h"
#include "widgets/RegExpDialog.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"
#include "widgets/WaittingWidget.h"
#include "widgets/WidgetResources.h"
#include "widgets/ZDAppInit.h"
#include "widgets/ZDIconHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

QWidget *buildSettingWidgetsPage(); // gallery_setting_widgets.cpp

namespace {

class SettingsDialog : public NDialogEx
{
public:
    explicit SettingsDialog(QWidget *parent = nullptr)
        : NDialogEx(parent)
    {
        // initFrame() runs before the title is set and before the form is laid onto contentWidget,
        // so the dialog's frame is in place when the sample fields are added.
        initFrame();
        setTitle(QStringLiteral("Network settings"));
        auto *form = new QFormLayout(contentWidget);
        form->setContentsMargins(20, 20, 20, 10);
        form->addRow(QStringLiteral("Alias:"), new QLineEdit(QStringLiteral("Line 3 scanner")));
        auto *mode = new ComboBoxEx;
        mode->addItems({QStringLiteral("DHCP"), QStringLiteral("Static")});
        form->addRow(QStringLiteral("Address mode:"), mode);
        auto *regions = new MultiSelectComboBox;
        regions->setSingleSelection(false);
        regions->addItem(QStringLiteral("r1"), QStringLiteral("Region 1"));
        regions->addItem(QStringLiteral("r2"), QStringLiteral("Region 2"));
        // Both keys are selected and single selection is off, so the combo shows its several-items
        // state rather than one chosen entry.
        regions->setSelectedNames({QStringLiteral("r1"), QStringLiteral("r2")});
        form->addRow(QStringLiteral("Regions:"), regions);
        form->addRow(QString(), new QCheckBox(QStringLiteral("Save to device")));
        auto *buttons = new QHBoxLayout;
        // One button per shared stylesheet constant, so the three button styles can be compared
        // side by side at the same 90×32 size.
        for (const auto &style : {PrimaryButtonStyle, GrayButtonStyle, GreenButtonStyle}) {
            auto *button = new QPushButton(QStringLiteral("Button"));
            button->setFixedSize(90, 32);
            button->setStyleSheet(style);
            buttons->addWidget(button);
        }
        auto *glyphs = new QHBoxLayout;
        // Each code point is drawn by ZDIconHelper as a 16 px icon on its own 30×30 button. This
        // shows the icon font's rendering next to the styled buttons.
        for (int glyph : {0xE650, 0xE502, 0xE8D6, 0xF00D, 0xF0D7}) {
            auto *button = new QPushButton;
            button->setFixedSize(30, 30);
            ZDIconHelper::setIcon(button, glyph, 16);
            glyphs->addWidget(button);
        }
        form->addRow(QStringLiteral("Styles:"), buttons);
        form->addRow(QStringLiteral("Glyphs:"), glyphs);
        setButtonBox(true, true);
        resize(460, 420);
    }
};

// Builds a custom title bar for NMainWindow out of an icon label, a title label and three buttons,
// each given an object name so they can be found by name. The outer widget wraps titleBar with
// zero margins, so titleBar fills it.
QWidget *buildMainWindow()
{
    auto *window = new NMainWindow;
    auto *title = new QWidget;
    auto *titleBar = new QWidget(title);
    titleBar->setObjectName(QStringLiteral("widgetTitle"));
    auto *outer = new QHBoxLayout(title);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(titleBar);
    auto *row = new QHBoxLayout(titleBar);
    auto *icon = new QLabel(titleBar);
    icon->setObjectName(QStringLiteral("labIcon"));
    row->addWidget(icon);
    auto *label = new QLabel(titleBar);
    label->setObjectName(QStringLiteral("labTitle"));
    row->addWidget(label);
    row->addStretch();
    for (const char *name : {"btnMenu_Min", "btnMenu_Max", "btnMenu_Close"}) {
        auto *button = new QPushButton(titleBar);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(24, 24);
        row->addWidget(button);
    }
    window->setTitleBar(title);
    window->setTitle(QStringLiteral("Morvane widget gallery"));
    auto *central = new QWidget;
    central->setStyleSheet(QStringLiteral("background:#f0f0f0;"));
    window->setCentralWidget(central);
    window->resize(900, 560);
    return window;
}

// QWidget::grab renders the widget into a pixmap, and save picks the image format from the file
// suffix. A failed save is not reported.
void grabTo(QWidget *widget, const QString &file)
{
    widget->grab().save(file);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The returned directory is empty when no grab folder was given. That case runs the gallery
    // interactively instead of writing images.
    const QString grabDir = widgettest::startGallery(app);

    QWidget *window = buildMainWindow();
    window->move(20, 20);
    window->show();

    // The dialog, message box, toast, overlay and regexp dialog are parented to the main window.
    // The setting page, keyboard and character picker are separate top-level windows.
    auto *dialog = new SettingsDialog(window);
    dialog->move(60, 120);
    dialog->show();

    auto *box = new NMessageBox(window);
    box->setFixedWidth(350);
    box->setTitle(QStringLiteral("Tips"));
    box->setMessage(QStringLiteral("Delete the group <font color=red><b>{Line 3}</b></font>?\nIts devices stay."));
    box->move(560, 120);
    box->show();

    QWidget *settingPage = buildSettingWidgetsPage();
    settingPage->move(40, 40);
    settingPage->show();

    // The 60000 ms lifetime keeps the toast alive well past the 800 ms grab below, so it can still
    // be found as a child of the window.
    ToastLabel::showToast(window, QStringLiteral("Settings saved"), 60000, 12, -1, -1);

    auto *waiting = new WaittingWidget(QStringLiteral("MainFrame"), window);
    // The overlay covers the window and its first direct child, as found by findChild with an
    // empty name.
    waiting->setCoverWidgets(window, window->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    waiting->showWaiting(QStringLiteral("Reading the device settings..."), QStringLiteral("Cancel"));

    // Character input and the regular-expression builder.
    auto *regExp = new RegExpDialog(window);
    regExp->setRegExp(QStringLiteral("([0-9]{1}|[A-Z]{1})"));
    regExp->move(80, 40);
    regExp->show();
    auto *keyboard = new KeyboardWidget;
    keyboard->setWindowTitle(QStringLiteral("KeyboardWidget"));
    keyboard->resize(1194, 493);
    keyboard->show();
    auto *picker = new AsciiInputWidget;
    picker->setWindowTitle(QStringLiteral("AsciiInputWidget"));
    picker->setAttribute(Qt::WA_TranslucentBackground, false);
    picker->resize(1040, 480);
    picker->show();

    // Without a grab directory, the event loop runs until the user closes the windows.
    if (grabDir.isEmpty())
        return app.exec();

    QDir().mkpath(grabDir);
    // The 800 ms delay lets every shown window be laid out and painted before it is grabbed. The
    // lambda captures locals by reference, which holds because main stays inside app.exec() below
    // while it runs.
    QTimer::singleShot(800, &app, [&] {
        grabTo(window, grabDir + QStringLiteral("/main_window.png"));
        grabTo(dialog, grabDir + QStringLiteral("/dialog.png"));
        grabTo(box, grabDir + QStringLiteral("/message_box.png"));
        grabTo(settingPage, grabDir + QStringLiteral("/setting_widgets.png"));
        // Every toast found writes to the same toast.png, so if there is more than one, the last
        // grabbed wins.
        for (ToastLabel *toast : window->findChildren<ToastLabel *>())
            grabTo(toast, grabDir + QStringLiteral("/toast.png"));
        // The overlay is translucent: draw it over a plain backdrop to see its panel.
        QPixmap backdrop(waiting->size());
        // The backdrop has the same colour as the main window's central widget, so the overlay is
        // seen as it would appear over the window.
        backdrop.fill(QColor(0xf0, 0xf0, 0xf0));
        QPainter painter(&backdrop);
        painter.drawPixmap(0, 0, waiting->grab());
        painter.end();
        backdrop.save(grabDir + QStringLiteral("/waiting.png"));
        grabTo(regExp, grabDir + QStringLiteral("/regexp_dialog.png"));
        // Each tab and page through its own button, as a user switches them.
        grabTo(keyboard, grabDir + QStringLiteral("/keyboard_usa.png"));
        // Clicking the Euro button switches the keyboard layout the way a user would, so the
        // second grab shows the other layout.
        keyboard->findChild<QPushButton *>(QStringLiteral("btnEuro"))->click();
        grabTo(keyboard, grabDir + QStringLiteral("/keyboard_euro.png"));
        grabTo(picker, grabDir + QStringLiteral("/ascii_0_127.png"));
        // Clicks every checkable button that is not yet checked. This moves the picker off the
        // 0–127 page grabbed above, so the next grab shows the 128–255 page.
        for (QPushButton *tab : picker->findChildren<QPushButton *>()) {
            if (tab->isCheckable() && !tab->isChecked())
                tab->click();
        }
        grabTo(picker, grabDir + QStringLiteral("/ascii_128_255.png"));
        // Quitting ends the event loop, so the app.exec() below returns once all files are
        // written.
        app.quit();
    });
    return app.exec();
}
