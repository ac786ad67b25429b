/*
 * Builds the frameless dialog frame: a column holding the title bar and a body whose content
 * widget is left to the subclass, with a hidden footer below it. initFrame must run before
 * contentWidget or setButtonBox is used, because both stay null until it has built the frame.
 * initTitleBar finds the built title bar, loads the icon, connects its buttons and gives it to the
 * frameless agent, which handles the window frame. Closing through the title button asks onClose,
 * and OK asks onConfirm.
 */
#include "widgets/NDialogEx.h"

#include "FramelessWindowAgent.h"
#include "base/ZDI18nUtil.h"
#include "widgets/MainFrameHandle.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

// A dialog created without a parent is parented to mainFrame.
NDialogEx::NDialogEx(QWidget *parent)
    : QDialog(parent ? parent : mainFrame)
{
    m_agent = new FramelessWindowAgent(this);
    setAttribute(Qt::WA_Hover);
}

NDialogEx::~NDialogEx()
{
    // The agent is deleted here, before the QDialog base destructor runs.
    delete m_agent;
}

QWidget *NDialogEx::createTitleBar()
{
    const BuiltTitleBar bar = buildTitleBar(
        nullptr, this, {/*spacing*/ 12, /*sideMargin*/ 9, /*iconSize*/ 24, /*spacerWidth*/ 6, /*buttonSpacing*/ 12});
    // Minimise and maximise are created disabled, and initTitleBar then hides them; only close
    // stays usable by default. Grid columns 0 to 2 hold minimise, maximise and close.
    auto *minimize = createTitleButton(QStringLiteral("btnMenu_Min"), bar.menu, 24);
    auto *maximize = createTitleButton(QStringLiteral("btnMenu_Max"), bar.menu, 24);
    minimize->setEnabled(false);
    maximize->setEnabled(false);
    bar.buttons->addWidget(minimize, 0, 0);
    bar.buttons->addWidget(maximize, 0, 1);
    bar.buttons->addWidget(createTitleButton(QStringLiteral("btnMenu_Close"), bar.menu, 24), 0, 2);
    return bar.title;
}

void NDialogEx::initFrame()
{
    // A widgetTitle child means the frame is already built; returning here keeps a second call
    // from adding a second title bar and body.
    if (findChild<QWidget *>(QStringLiteral("widgetTitle")))
        return;

    auto *layout = createColumn(this);
    layout->addWidget(createTitleBar());

    const FrameBody body = createFrameBody(this, QStringLiteral("widgetMain"), 1);
    contentWidget = body.content;
    m_footer = new QWidget(body.widget);
    m_footer->setObjectName(QStringLiteral("widgetFooter"));
    m_footer->setFixedHeight(50);
    // The footer stays hidden until setButtonBox shows it with at least one button.
    m_footer->hide();
    body.column->addWidget(m_footer);
    layout->addWidget(body.widget);

    // Runs last because it looks the title bar up by name, so the bar must already be in the
    // widget tree.
    initTitleBar();
}

void NDialogEx::initTitleBar()
{
    setProperty("form", true);
    setProperty("canMove", true);

    auto *title = findChild<QWidget *>(QStringLiteral("widgetTitle"));
    if (!title)
        return;
    title->installEventFilter(this);
    title->setProperty("form", QStringLiteral("title"));
    m_title.parts = TitleBarParts::find(title);
    const TitleBarParts &parts = m_title.parts;

    if (parts.iconLabel) {
        parts.iconLabel->setFixedSize(24, 24);
        parts.iconLabel->setScaledContents(true);
        const QPixmap logo(QStringLiteral(":/res/icon/logo.ico"));
        parts.iconLabel->setPixmap(logo);
        // A logo that fails to load leaves the icon label hidden instead of showing an empty
        // square.
        parts.iconLabel->setVisible(!logo.isNull());
    }
    markTitleLabels(parts);
    m_title.connectButtons(this, false);

    // The whole title bar is clickable for the agent: dialogs are dragged by ZDAppInit
    // ("canMove"), and a double click on their title does not maximise them.
    m_title.attachTo(m_agent, this);
    m_agent->setHitTestVisible(title, true);

    if (parts.minButton)
        parts.minButton->hide();
    if (parts.maxButton)
        parts.maxButton->hide();
}

void NDialogEx::setButtonBox(bool showOk, bool showCancel, const QString &okText, const QString &cancelText)
{
    // Does nothing before initFrame, which creates the footer, or when neither button is asked
    // for.
    if (!m_footer || (!showOk && !showCancel))
        return;
    m_footer->show();

    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(9, 9, 9, 9);
    row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));

    // Cancel is added before OK, so after the expanding spacer OK is the rightmost button.
    if (showCancel) {
        auto *cancel = new QPushButton(m_footer);
        cancel->setObjectName(QStringLiteral("IDD_CANCEL"));
        cancel->setFixedSize(80, 32);
        cancel->setText(cancelText.isEmpty() ? translateText(QStringLiteral("#IDS_Cancel")) : cancelText);
        // Cancel rejects without asking the subclass.
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        row->addWidget(cancel);
    }
    if (showOk) {
        auto *ok = new QPushButton(m_footer);
        ok->setObjectName(QStringLiteral("IDD_OK"));
        ok->setFixedSize(80, 32);
        ok->setText(okText.isEmpty() ? translateText(QStringLiteral("#IDS_Confirm")) : okText);
        // As the default button, OK is triggered by Enter; accept runs only when onConfirm returns
        // true, so a subclass can keep the dialog open.
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] {
            if (onConfirm())
                accept();
        });
        row->addWidget(ok);
    }
}

void NDialogEx::setTitle(const QString &text)
{
    m_title.setText(this, text);
}

void NDialogEx::setTitleIcon(const QString &path)
{
    m_title.setIcon(QPixmap(path));
}

void NDialogEx::setCloseButtonEnabled(bool enabled)
{
    if (m_title.parts.closeButton)
        m_title.parts.closeButton->setEnabled(enabled);
}

void NDialogEx::setMinMaxButtonsEnabled(bool min, bool max)
{
    if (m_title.parts.minButton)
        m_title.parts.minButton->setEnabled(min);
    if (m_title.parts.maxButton)
        m_title.parts.maxButton->setEnabled(max);
}

void NDialogEx::setMinMaxButtonsVisible(bool min, bool max)
{
    if (m_title.parts.minButton)
        m_title.parts.minButton->setVisible(min);
    if (m_title.parts.maxButton)
        m_title.parts.maxButton->setVisible(max);
}

QAbstractButton *NDialogEx::okButton() const
{
    // Found by object name; null when setButtonBox did not create that button.
    return findChild<QAbstractButton *>(QStringLiteral("IDD_OK"));
}

QAbstractButton *NDialogEx::cancelButton() const
{
    return findChild<QAbstractButton *>(QStringLiteral("IDD_CANCEL"));
}

void NDialogEx::onBtnMenu_Min_Clicked()
{
    showMinimized();
}

void NDialogEx::onBtnMenu_Max_Clicked()
{
    m_title.toggleMaximized(this);
}

void NDialogEx::onBtnMenu_Close_Clicked()
{
    // onClose can veto closing; the default always allows it.
    if (onClose())
        close();
}

void NDialogEx::updateMaximizeButton()
{
    m_title.updateMaximizeButton();
}

bool NDialogEx::event(QEvent *event)
{
    // Every event goes to the shared title handling first; its result is ignored and the QDialog
    // base still handles the event.
    m_title.handleEvent(this, event, "NDialogEx");
    return QDialog::event(event);
}

bool NDialogEx::eventFilter(QObject *watched, QEvent *event)
{
    return QDialog::eventFilter(watched, event);
}

void NDialogEx::resizeEvent(QResizeEvent *event)
{
    // Without a screen of its own, the dialog uses the screen under the mouse cursor; with no
    // screen at all the size is left alone.
    QScreen *screen = this->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen) {
        // A dialog never grows beyond the usable area of its screen.
        const QSize available = screen->availableSize();
        // Example: a resize to 2000×900 on a screen with 1920×1040 available becomes 1920×900.
        resize(event->size().boundedTo(available));
    }
    QDialog::resizeEvent(event);
}

void NDialogEx::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    QDialog::showEvent(event);
}
