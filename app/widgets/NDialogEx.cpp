#include "NDialogEx.h"

#include "FramelessWindowAgent.h"
#include "MainFrameHandle.h"
#include "ZDI18nUtil.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QPushButton *createTitleButton(const QString &name, QWidget *parent, bool enabled)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(24, 24);
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setEnabled(enabled);
    return button;
}
} // namespace

NDialogEx::NDialogEx(QWidget *parent)
    : QDialog(parent ? parent : mainFrame)
{
    m_agent = new FramelessWindowAgent(this);
    setAttribute(Qt::WA_Hover);
}

NDialogEx::~NDialogEx()
{
    delete m_agent;
}

QWidget *NDialogEx::createTitleBar()
{
    auto *title = new QWidget;
    title->setObjectName(QStringLiteral("widgetTitle"));
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    title->setFixedHeight(40);
    title->setProperty("form", QStringLiteral("title"));
    title->installEventFilter(this);

    auto *row = new QHBoxLayout(title);
    row->setSpacing(12);
    row->setContentsMargins(9, 0, 9, 0);

    auto *icon = new QLabel(title);
    icon->setObjectName(QStringLiteral("labIcon"));
    icon->setProperty("title", QStringLiteral("icon"));
    icon->setScaledContents(true);
    icon->setFixedSize(24, 24);
    icon->hide();
    row->addWidget(icon);

    auto *text = new QLabel(title);
    text->setObjectName(QStringLiteral("labTitle"));
    text->setProperty("title", QStringLiteral("text"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(text);

    row->addSpacerItem(new QSpacerItem(6, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));

    auto *menu = new QWidget(title);
    menu->setObjectName(QStringLiteral("widgetMenu"));
    auto *grid = new QGridLayout(menu);
    grid->setSpacing(12);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(createTitleButton(QStringLiteral("btnMenu_Min"), menu, false), 0, 0);
    grid->addWidget(createTitleButton(QStringLiteral("btnMenu_Max"), menu, false), 0, 1);
    grid->addWidget(createTitleButton(QStringLiteral("btnMenu_Close"), menu, true), 0, 2);
    row->addWidget(menu);
    return title;
}

void NDialogEx::initFrame()
{
    if (findChild<QWidget *>(QStringLiteral("widgetTitle")))
        return;

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(createTitleBar());

    auto *main = new QWidget(this);
    main->setObjectName(QStringLiteral("widgetMain"));
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(1, 0, 1, 1);
    contentWidget = new QWidget(main);
    mainLayout->addWidget(contentWidget);
    m_footer = new QWidget(main);
    m_footer->setObjectName(QStringLiteral("widgetFooter"));
    m_footer->setFixedHeight(50);
    m_footer->hide();
    mainLayout->addWidget(m_footer);
    layout->addWidget(main);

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
    m_parts = TitleBarParts::find(title);

    if (m_parts.iconLabel) {
        m_parts.iconLabel->setFixedSize(24, 24);
        m_parts.iconLabel->setScaledContents(true);
        const QPixmap logo(QStringLiteral(":/res/icon/logo.ico"));
        m_parts.iconLabel->setPixmap(logo);
        m_parts.iconLabel->setVisible(!logo.isNull());
    }
    markTitleLabels(m_parts);

    if (m_parts.minButton) {
        styleMinimizeButton(m_parts.minButton);
        connect(m_parts.minButton, &QAbstractButton::clicked, this, &NDialogEx::onBtnMenu_Min_Clicked);
    }
    if (m_parts.maxButton) {
        styleMaximizeButton(m_parts.maxButton, false);
        connect(m_parts.maxButton, &QAbstractButton::clicked, this, &NDialogEx::onBtnMenu_Max_Clicked);
    }
    if (m_parts.closeButton) {
        styleCloseButton(m_parts.closeButton);
        connect(m_parts.closeButton, &QAbstractButton::clicked, this, &NDialogEx::onBtnMenu_Close_Clicked);
    }

    // The whole title bar is clickable for the agent: dialogs are dragged by ZDAppInit
    // ("canMove"), and a double click on their title does not maximise them.
    m_agent->setup(this);
    m_agent->setTitleBar(title);
    m_agent->setHitTestVisible(title, true);
    m_agent->setSystemButton(FramelessWindowAgent::Minimize, m_parts.minButton);
    m_agent->setSystemButton(FramelessWindowAgent::Maximize, m_parts.maxButton);
    m_agent->setSystemButton(FramelessWindowAgent::Close, m_parts.closeButton);
    for (QWidget *child : title->findChildren<QWidget *>()) {
        if (child->property("HitTest").isValid())
            m_agent->setHitTestVisible(child, true);
    }

    if (m_parts.minButton)
        m_parts.minButton->hide();
    if (m_parts.maxButton)
        m_parts.maxButton->hide();
}

void NDialogEx::setButtonBox(bool showOk, bool showCancel, const QString &okText, const QString &cancelText)
{
    if (!m_footer || (!showOk && !showCancel))
        return;
    m_footer->show();

    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(9, 9, 9, 9);
    row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));

    if (showCancel) {
        auto *cancel = new QPushButton(m_footer);
        cancel->setObjectName(QStringLiteral("IDD_CANCEL"));
        cancel->setFixedSize(80, 32);
        cancel->setText(cancelText.isEmpty() ? translateText(QStringLiteral("#IDS_Cancel")) : cancelText);
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        row->addWidget(cancel);
    }
    if (showOk) {
        auto *ok = new QPushButton(m_footer);
        ok->setObjectName(QStringLiteral("IDD_OK"));
        ok->setFixedSize(80, 32);
        ok->setText(okText.isEmpty() ? translateText(QStringLiteral("#IDS_Confirm")) : okText);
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
    if (m_parts.titleLabel)
        m_parts.titleLabel->setText(text);
    setWindowTitle(text);
}

void NDialogEx::setTitleIcon(const QString &path)
{
    const QPixmap pixmap(path);
    if (!m_parts.iconLabel)
        return;
    m_parts.iconLabel->setPixmap(pixmap);
    m_parts.iconLabel->setVisible(!pixmap.isNull());
}

void NDialogEx::setCloseButtonEnabled(bool enabled)
{
    if (m_parts.closeButton)
        m_parts.closeButton->setEnabled(enabled);
}

void NDialogEx::setMinMaxButtonsEnabled(bool min, bool max)
{
    if (m_parts.minButton)
        m_parts.minButton->setEnabled(min);
    if (m_parts.maxButton)
        m_parts.maxButton->setEnabled(max);
}

void NDialogEx::setMinMaxButtonsVisible(bool min, bool max)
{
    if (m_parts.minButton)
        m_parts.minButton->setVisible(min);
    if (m_parts.maxButton)
        m_parts.maxButton->setVisible(max);
}

QAbstractButton *NDialogEx::okButton() const
{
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
    if (m_maximized)
        showNormal();
    else
        showMaximized();
}

void NDialogEx::onBtnMenu_Close_Clicked()
{
    if (onClose())
        close();
}

void NDialogEx::updateMaximizeButton()
{
    styleMaximizeButton(m_parts.maxButton, m_maximized);
}

bool NDialogEx::event(QEvent *event)
{
    handleFrameEvent(this, event, m_maximized, m_parts.maxButton, "NDialogEx");
    return QDialog::event(event);
}

bool NDialogEx::eventFilter(QObject *watched, QEvent *event)
{
    return QDialog::eventFilter(watched, event);
}

void NDialogEx::resizeEvent(QResizeEvent *event)
{
    QScreen *screen = this->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen) {
        // A dialog never grows beyond the usable area of its screen.
        const QSize available = screen->availableSize();
        resize(event->size().boundedTo(available));
    }
    QDialog::resizeEvent(event);
}

void NDialogEx::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    QDialog::showEvent(event);
}
