#include "widgets/FullScreenWidget.h"

#include "base/ZDI18nUtil.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVBoxLayout>

FullScreenTips::FullScreenTips(QWidget *parent)
    : QLabel(parent)
{
    setText(translateText(QStringLiteral("#IDS_FullScreen_Tips")));
    setStyleSheet(QStringLiteral("font-size: 24px;color: white;background-color: black;border-color: white;"
                                 "border-width: 2px;border-style: solid;padding: 20px"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
    auto *group = new QSequentialAnimationGroup(this);
    group->addPause(3000);
    auto *fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(2000);
    fade->setEasingCurve(QEasingCurve::OutQuad);
    group->addAnimation(fade);
    connect(this, &FullScreenTips::shown, group, [group] { group->start(); }, Qt::DirectConnection);
    connect(group, &QSequentialAnimationGroup::finished, this, &QWidget::hide, Qt::DirectConnection);
}

FullScreenTips::~FullScreenTips() = default;

void FullScreenTips::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    // Nothing clears the flag on hide: the hint fades only once per label.
    if (!m_wasVisible && isVisible())
        emit shown();
    m_wasVisible = isVisible();
}

FullScreenWidget::FullScreenWidget(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_tips(new FullScreenTips(this))
{
    if (content)
        m_sourceGeometry = content->window()->geometry();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        layout->addWidget(content);
        content->stackUnder(m_tips);
    }
    auto *escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    addAction(escape);
    connect(escape, &QAction::triggered, this, &FullScreenWidget::releaseContent);
    setGeometry(m_sourceGeometry);
    showFullScreen();
}

FullScreenWidget::~FullScreenWidget()
{
    qDebug() << "FullScreenWidget::~FullScreenWidget...";
    hide();
}

void FullScreenWidget::releaseContent()
{
    if (m_released)
        return;
    m_released = true;
    if (m_content)
        m_content->setParent(nullptr);
    emit stateChanged(false); // the handler may delete this window: nothing may follow
}

void FullScreenWidget::closeEvent(QCloseEvent *event)
{
    if (m_released) {
        QWidget::closeEvent(event);
        return;
    }
    // Closed by the window manager while the content is held: do what Esc does, so the owner
    // gets its content back and deletes the window. Done from the event loop, because the
    // owner deletes this window in its handler and close() still runs after this event.
    event->ignore();
    QTimer::singleShot(0, this, &FullScreenWidget::releaseContent);
}

void FullScreenWidget::resizeEvent(QResizeEvent *event)
{
    m_tips->resize(m_tips->sizeHint());
    QRect tipsRect = m_tips->rect();
    tipsRect.moveCenter(rect().center());
    m_tips->move(tipsRect.topLeft());
    QWidget::resizeEvent(event);
}
