/*
 * Implements the frameless main window base. The subclass passes its title widget to setTitleBar,
 * which installs it as the menu widget, finds its widgetTitle part, connects the buttons and hands
 * the bar to the frameless agent. Button slots and event handling go to the shared FrameTitle.
 */
#include "widgets/NMainWindow.h"

#include "FramelessWindowAgent.h"

#include <QAbstractButton>
#include <QLabel>

NMainWindow::NMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    m_agent = new FramelessWindowAgent(this);
}

NMainWindow::~NMainWindow()
{
    delete m_agent;
}

void NMainWindow::setTitleBar(QWidget *titleWidget)
{
    if (!titleWidget)
        return;
    // The widget becomes the menu widget even when it has no widgetTitle child; only the title
    // wiring below is then skipped.
    setMenuWidget(titleWidget);

    auto *title = titleWidget->findChild<QWidget *>(QStringLiteral("widgetTitle"));
    if (!title)
        return;
    title->installEventFilter(this);
    title->setProperty("form", QStringLiteral("title"));
    title->setFixedHeight(60);

    m_title.parts = TitleBarParts::find(title);
    if (m_title.parts.iconLabel)
        m_title.parts.iconLabel->hide();
    // Passes the stored maximised state, so the buttons start out matching the window.
    m_title.connectButtons(this, m_title.maximized);

    // Unlike dialogs, the title bar is a caption: the agent moves and maximises the window.
    m_title.attachTo(m_agent, this);
}

void NMainWindow::setTitle(const QString &text)
{
    m_title.setText(this, text);
}

void NMainWindow::setTitleIcon(const QPixmap &pixmap)
{
    m_title.setIcon(pixmap);
}

void NMainWindow::onBtnMenu_Min_Clicked()
{
    showMinimized();
}

void NMainWindow::onBtnMenu_Max_Clicked()
{
    m_title.toggleMaximized(this);
}

void NMainWindow::onBtnMenu_Close_Clicked()
{
    // onClose can veto closing; the default always allows it.
    if (onClose())
        close();
}

void NMainWindow::updateMaximizeButton()
{
    m_title.updateMaximizeButton();
}

bool NMainWindow::event(QEvent *event)
{
    // Every event goes to the shared title handling before the QMainWindow base handles it.
    m_title.handleEvent(this, event, "NMainWindow");
    return QMainWindow::event(event);
}

void NMainWindow::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    QMainWindow::showEvent(event);
}
