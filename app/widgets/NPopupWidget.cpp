#include "NPopupWidget.h"

#include "ZDI18nUtil.h"
#include "ZDIconHelper.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NPopupWidget::NPopupWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_QuitOnClose);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Popup);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_titleBar = createTitleBar();
    layout->insertWidget(0, m_titleBar);

    auto *main = new QWidget(this);
    main->setObjectName(QStringLiteral("widgetMain_Private"));
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(2, 0, 2, 2);
    contentWidget = new QWidget(main);
    mainLayout->addWidget(contentWidget);
    layout->addWidget(main);
}

NPopupWidget::~NPopupWidget()
{
    qDebug() << "NPopupWidget::~NPopupWidget()...";
}

QWidget *NPopupWidget::createTitleBar()
{
    auto *title = new QWidget(this);
    title->setObjectName(QStringLiteral("widgetTitle"));
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    title->setFixedHeight(40);
    title->setProperty("form", QStringLiteral("title"));
    title->installEventFilter(this);

    auto *row = new QHBoxLayout(title);
    row->setSpacing(10);
    row->setContentsMargins(5, 0, 5, 0);

    m_iconLabel = new QLabel(title);
    m_iconLabel->setObjectName(QStringLiteral("labIcon"));
    m_iconLabel->setProperty("title", QStringLiteral("icon"));
    m_iconLabel->setScaledContents(true);
    m_iconLabel->setFixedSize(30, 30);
    m_iconLabel->hide();
    row->addWidget(m_iconLabel);

    m_titleLabel = new QLabel(title);
    m_titleLabel->setObjectName(QStringLiteral("labTitle"));
    m_titleLabel->setProperty("title", QStringLiteral("text"));
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_titleLabel);

    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));

    auto *menu = new QWidget(title);
    menu->setObjectName(QStringLiteral("widgetMenu"));
    auto *grid = new QGridLayout(menu);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_closeButton = new QPushButton(menu);
    m_closeButton->setObjectName(QStringLiteral("btnMenu_Close"));
    m_closeButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_closeButton->setFixedSize(30, 30);
    m_closeButton->setCursor(Qt::ArrowCursor);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setToolTip(translateText(QStringLiteral("#IDS_Close")));
    ZDIconHelper::setIcon(m_closeButton, 0xF00D, 12);
    connect(m_closeButton, &QPushButton::clicked, this, &NPopupWidget::onBtnMenu_Close_Clicked);
    grid->addWidget(m_closeButton, 0, 2);
    row->addWidget(menu);
    return title;
}

void NPopupWidget::setTitleVisible(bool visible)
{
    if (!visible && !m_titleBar)
        return;
    if (!m_titleBar) {
        auto *box = qobject_cast<QVBoxLayout *>(layout());
        QWidget *title = createTitleBar();
        if (!box) {
            title->deleteLater();
            return;
        }
        box->insertWidget(0, title);
        m_titleBar = title;
    }
    m_titleBar->setVisible(visible);
}

void NPopupWidget::popup(const QPoint &globalPos)
{
    move(globalPos);
    show();
    activateWindow();
}

void NPopupWidget::onBtnMenu_Close_Clicked()
{
    if (canClose())
        close();
}

bool NPopupWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && QApplication::activeWindow() != this)
        close();
    return QWidget::event(event);
}
