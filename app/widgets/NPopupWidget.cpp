/*
 * Implements a self-deleting popup window: the constructor builds a column with a title bar
 * holding icon, title and a close button, plus a body whose content widget is left to the
 * subclass. popup moves, shows and activates the window. Losing activation to another window
 * closes it, and WA_DeleteOnClose then deletes it, so a caller must not keep a plain pointer after
 * it closes.
 */
#include "widgets/NPopupWidget.h"

#include "base/ZDI18nUtil.h"
#include "widgets/FrameParts.h"
#include "widgets/ZDIconHelper.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

NPopupWidget::NPopupWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_QuitOnClose);
    // Each close deletes the widget, whether it comes from the close button or from losing
    // activation.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Popup);

    auto *layout = createColumn(this);
    m_titleBar = createTitleBar();
    layout->insertWidget(0, m_titleBar);

    const FrameBody body = createFrameBody(this, QStringLiteral("widgetMain_Private"), 2);
    contentWidget = body.content;
    layout->addWidget(body.widget);
}

NPopupWidget::~NPopupWidget()
{
    qDebug() << "NPopupWidget::~NPopupWidget()...";
}

QWidget *NPopupWidget::createTitleBar()
{
    const BuiltTitleBar bar = buildTitleBar(
        this, this, {/*spacing*/ 10, /*sideMargin*/ 5, /*iconSize*/ 30, /*spacerWidth*/ 40, /*buttonSpacing*/ 0});
    m_iconLabel = bar.iconLabel;
    m_titleLabel = bar.titleLabel;
    // Only a close button is created, in grid column 2; the popup has no minimise or maximise.
    m_closeButton = createTitleButton(QStringLiteral("btnMenu_Close"), bar.menu, 30);
    m_closeButton->setToolTip(translateText(QStringLiteral("#IDS_Close")));
    ZDIconHelper::setIcon(m_closeButton, 0xF00D, 12);
    connect(m_closeButton, &QPushButton::clicked, this, &NPopupWidget::onBtnMenu_Close_Clicked);
    bar.buttons->addWidget(m_closeButton, 0, 2);
    return bar.title;
}

void NPopupWidget::setTitleVisible(bool visible)
{
    // Hiding a title bar that does not exist needs nothing.
    if (!visible && !m_titleBar)
        return;
    if (!m_titleBar) {
        auto *box = qobject_cast<QVBoxLayout *>(layout());
        QWidget *title = createTitleBar();
        // Without a vertical layout the new bar has nowhere to go and is deleted later.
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
    // Activation is needed so that later losing it triggers the close in event.
    activateWindow();
}

void NPopupWidget::onBtnMenu_Close_Clicked()
{
    if (canClose())
        close();
}

bool NPopupWidget::event(QEvent *event)
{
    // This close does not consult canClose; only the close button asks it.
    if (event->type() == QEvent::ActivationChange && QApplication::activeWindow() != this)
        close();
    return QWidget::event(event);
}
