/*
 * Shows a wait overlay: a frameless, translucent top-level tool window laid over a chosen window
 * or one area of it, with a backdrop that catches clicks and a centred white panel holding an
 * animation, an optional message and an optional cancel button. setCoverWidgets names the target
 * and hooks that window's events. showWaiting fills the panel and shows the overlay, and showEvent
 * then fits it over the target. The event filter follows the window's moves and resizes and keeps
 * the overlay stacked above it. Each close emits closed, after which the overlay deletes itself.
 */
#include "widgets/WaittingWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The nearly transparent layer over the covered area. It lies on the overlay's cleared
// (transparent) surface, so its colour is written, not blended: the same pixels, without
// blending the whole covered area on the overlay's first paint inside a busy wait.
class WaitBackdrop : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), QColor(255, 255, 255, 5));
    }
};

} // namespace

WaittingWidget::WaittingWidget(const QString &id, QWidget *parent)
    : QWidget(parent, Qt::WindowFlags())
    , m_id(id)
{
    // Tool includes the window bit, so the overlay is a separate top-level window even when a
    // parent is given.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground);
    // close() ends the wait by deleting the overlay; closed is emitted in closeEvent before that
    // happens, so listeners must not keep the pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Until a cover target is set, the overlay spans the primary screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Almost transparent, but still opaque enough to catch every click over the covered area.
    auto *backdrop = new WaitBackdrop(this);
    auto *backdropLayout = new QVBoxLayout(backdrop);
    backdropLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(backdrop);

    m_panel = new QWidget(backdrop);
    m_panel->setFixedSize(336, 150);
    m_panel->setStyleSheet(QStringLiteral(".QWidget{background-color:rgb(255, 255, 255); border-radius:6px;}"));
    backdropLayout->addWidget(m_panel, 1, Qt::AlignCenter);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setAlignment(Qt::AlignCenter);
    panelLayout->setContentsMargins(5, 10, 5, 10);
    panelLayout->setSpacing(5);

    m_movie = new QMovie(QStringLiteral(":/res/icon/transmitting.gif"));
    // 316 is the panel's 336 minus its 5-pixel left and right margins.
    m_movie->setScaledSize(QSize(316, 31));
    m_movie->start();
    auto *animation = new QLabel(m_panel);
    animation->setFixedSize(316, 31);
    animation->setScaledContents(true);
    animation->setMovie(m_movie);
    panelLayout->addWidget(animation);

    m_messageLabel = new QLabel(m_panel);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setMinimumHeight(35);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral("padding-left:10px; padding-right:10px; font-size:14px; color:#000000;"));
    panelLayout->addWidget(m_messageLabel);

    m_buttonRow = new QWidget(m_panel);
    m_buttonRow->setFixedHeight(35);
    auto *buttonLayout = new QHBoxLayout(m_buttonRow);
    buttonLayout->setContentsMargins(10, 0, 10, 0);
    m_cancelButton = new QPushButton(m_buttonRow);
    m_cancelButton->setCursor(Qt::PointingHandCursor);
    m_cancelButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_cancelButton->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:rgba(12, 52, 132, 255);border-radius:4px; font-size:14px; color:#ffffff;}"
        "QPushButton::hover{background-color:rgba(12, 52, 132, 240); font-weight:bold;}"
        "QPushButton::pressed{background-color:rgba(12, 52, 132, 240); font-weight:bold;}"));
    connect(m_cancelButton, &QPushButton::clicked, this, &WaittingWidget::onBtnCancelClicked);
    buttonLayout->addWidget(m_cancelButton);
    panelLayout->addWidget(m_buttonRow);

    // The application-wide filter also delivers the overlay's own WindowActivate, which
    // eventFilter needs to keep the covered window beneath it.
    qApp->installEventFilter(this);
}

WaittingWidget::~WaittingWidget()
{
    qDebug() << "WaittingWidget::~WaittingWidget()...";
    // The movie was created without a parent, so nothing else deletes it.
    delete m_movie;
}

void WaittingWidget::setCoverWidgets(QWidget *window, QWidget *area)
{
    m_area = area;
    // The area is replaced on every call, but the window only when it differs, so a repeated call
    // installs no second filter.
    if (!window || window == m_window)
        return;
    m_window = window;
    // The overlay copies the window's stay-on-top hint so it cannot fall behind a window that
    // stays on top.
    const bool onTop = window->windowFlags() & Qt::WindowStaysOnTopHint;
    const bool wasVisible = isVisible();
    // Changing window flags hides a visible widget, so a visible overlay is shown again.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible)
        show();
    window->installEventFilter(this);
}

void WaittingWidget::showWaiting(const QString &text, const QString &buttonText)
{
    m_messageLabel->hide();
    m_buttonRow->hide();
    // Each hidden part removes 45 pixels from the 150 set in the constructor: text and button give
    // 150, either alone 105, neither 60.
    int removed = 45;
    if (!text.isEmpty()) {
        m_messageLabel->setText(text);
        m_messageLabel->show();
        removed = 0;
    }
    if (!buttonText.isEmpty()) {
        m_cancelButton->setText(buttonText);
        m_buttonRow->show();
    } else {
        removed += 45;
    }
    m_panel->setFixedHeight(150 - removed);
    show();
    activateWindow();
}

void WaittingWidget::updateCoverGeometry()
{
    // A live area wins over the window; QPointer turns a deleted widget into null.
    QWidget *target = m_area ? m_area.data() : m_window.data();
    if (!target)
        return;
    const QPoint topLeft = target->mapToGlobal(target->rect().topLeft());
    // bottomRight() is inclusive, as is QRect(topLeft, bottomRight): an 800x600 target at (100,50)
    // gives (899,649) and an 800x600 overlay.
    const QPoint bottomRight = target->mapToGlobal(target->rect().bottomRight());
    setGeometry(QRect(topLeft, bottomRight));
}

bool WaittingWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (m_window && watched == m_window)
            updateCoverGeometry();
        break;
    case QEvent::WindowActivate:
        if (!m_window || !isVisible())
            break;
        // Activating the covered window passes activation to the overlay and stacks the window
        // under it, so the window cannot come in front while waiting.
        if (watched == m_window) {
            activateWindow();
            raise();
            m_window->stackUnder(this);
        } else if (watched == this) {
            raise();
            m_window->stackUnder(this);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WaittingWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

void WaittingWidget::closeEvent(QCloseEvent *event)
{
    // Every close, including the cancel button's, emits closed before the base handler runs.
    emit closed(m_id);
    QWidget::closeEvent(event);
}

void WaittingWidget::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    // The cover is fitted on each show, so it matches the target's current place.
    updateCoverGeometry();
    QWidget::showEvent(event);
}

void WaittingWidget::onBtnCancelClicked()
{
    // Listeners see canceled first, then closed from closeEvent.
    emit canceled(m_id);
    close();
}
