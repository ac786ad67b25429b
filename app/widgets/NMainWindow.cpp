#include "NMainWindow.h"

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
    setMenuWidget(titleWidget);

    auto *title = titleWidget->findChild<QWidget *>(QStringLiteral("widgetTitle"));
    if (!title)
        return;
    title->installEventFilter(this);
    title->setProperty("form", QStringLiteral("title"));
    title->setFixedHeight(60);

    m_parts = TitleBarParts::find(title);
    if (m_parts.iconLabel)
        m_parts.iconLabel->hide();
    if (m_parts.minButton) {
        styleMinimizeButton(m_parts.minButton);
        connect(m_parts.minButton, &QAbstractButton::clicked, this, &NMainWindow::onBtnMenu_Min_Clicked);
    }
    if (m_parts.maxButton) {
        styleMaximizeButton(m_parts.maxButton, m_maximized);
        connect(m_parts.maxButton, &QAbstractButton::clicked, this, &NMainWindow::onBtnMenu_Max_Clicked);
    }
    if (m_parts.closeButton) {
        styleCloseButton(m_parts.closeButton);
        connect(m_parts.closeButton, &QAbstractButton::clicked, this, &NMainWindow::onBtnMenu_Close_Clicked);
    }

    // Unlike dialogs, the title bar is a caption: the agent moves and maximises the window.
    m_agent->setup(this);
    m_agent->setTitleBar(title);
    m_agent->setSystemButton(FramelessWindowAgent::Minimize, m_parts.minButton);
    m_agent->setSystemButton(FramelessWindowAgent::Maximize, m_parts.maxButton);
    m_agent->setSystemButton(FramelessWindowAgent::Close, m_parts.closeButton);
    for (QWidget *child : title->findChildren<QWidget *>()) {
        if (child->property("HitTest").isValid())
            m_agent->setHitTestVisible(child, true);
    }
}

void NMainWindow::setTitle(const QString &text)
{
    if (m_parts.titleLabel)
        m_parts.titleLabel->setText(text);
    setWindowTitle(text);
}

void NMainWindow::setTitleIcon(const QPixmap &pixmap)
{
    if (!m_parts.iconLabel)
        return;
    m_parts.iconLabel->setPixmap(pixmap);
    m_parts.iconLabel->setVisible(!pixmap.isNull());
}

void NMainWindow::onBtnMenu_Min_Clicked()
{
    showMinimized();
}

void NMainWindow::onBtnMenu_Max_Clicked()
{
    if (m_maximized)
        showNormal();
    else
        showMaximized();
}

void NMainWindow::onBtnMenu_Close_Clicked()
{
    if (onClose())
        close();
}

void NMainWindow::updateMaximizeButton()
{
    styleMaximizeButton(m_parts.maxButton, m_maximized);
}

bool NMainWindow::event(QEvent *event)
{
    handleFrameEvent(this, event, m_maximized, m_parts.maxButton, "NMainWindow");
    return QMainWindow::event(event);
}

void NMainWindow::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    QMainWindow::showEvent(event);
}
