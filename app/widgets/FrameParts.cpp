/*
 * Builds, finds and drives the title bar and body of the frameless windows. buildTitleBar creates
 * the title widget and labels under the object names that TitleBarParts::find later looks up, so a
 * bar built here or loaded elsewhere yields the same parts. FrameTitle keeps those parts together
 * with a maximised flag. handleFrameEvent updates that flag from window-state events, and
 * toggleMaximized and updateMaximizeButton read it. attachTo hands the bar and its buttons to a
 * FramelessWindowAgent, and createFrameBody builds the inset content area under the bar.
 */
#include "widgets/FrameParts.h"

#include "FramelessWindowAgent.h"
#include "base/ZDI18nUtil.h"
#include "widgets/StyleConstants.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// findChild searches all descendants, not only direct children, and takes the first match. Any
// name it cannot find leaves that part null, and a null titleBar leaves every part null.
TitleBarParts TitleBarParts::find(QWidget *titleBar)
{
    TitleBarParts parts;
    parts.titleBar = titleBar;
    if (!titleBar)
        return parts;
    parts.iconLabel = titleBar->findChild<QLabel *>(QStringLiteral("labIcon"));
    parts.titleLabel = titleBar->findChild<QLabel *>(QStringLiteral("labTitle"));
    parts.minButton = titleBar->findChild<QAbstractButton *>(QStringLiteral("btnMenu_Min"));
    parts.maxButton = titleBar->findChild<QAbstractButton *>(QStringLiteral("btnMenu_Max"));
    parts.closeButton = titleBar->findChild<QAbstractButton *>(QStringLiteral("btnMenu_Close"));
    return parts;
}

void styleMinimizeButton(QAbstractButton *button)
{
    if (!button)
        return;
    button->setToolTip(translateText(QStringLiteral("#IDS_Minimized")));
    button->setStyleSheet(MinimizeButtonStyle);
}

void styleCloseButton(QAbstractButton *button)
{
    if (!button)
        return;
    button->setToolTip(translateText(QStringLiteral("#IDS_Close")));
    button->setStyleSheet(CloseButtonStyle);
}

void styleMaximizeButton(QAbstractButton *button, bool maximized)
{
    if (!button)
        return;
    // A maximised window gets the restore look, so the button always shows the action a click will
    // perform.
    if (maximized) {
        button->setStyleSheet(RestoreButtonStyle);
        button->setToolTip(translateText(QStringLiteral("#IDS_Restore")));
    } else {
        button->setStyleSheet(MaximizeButtonStyle);
        button->setToolTip(translateText(QStringLiteral("#IDS_Maximized")));
    }
}

// These are the same property values buildTitleBar sets, so a bar made any other way gets the same
// style-sheet selectors; a missing label is skipped.
void markTitleLabels(const TitleBarParts &parts)
{
    if (parts.iconLabel)
        parts.iconLabel->setProperty("title", QStringLiteral("icon"));
    if (parts.titleLabel)
        parts.titleLabel->setProperty("title", QStringLiteral("text"));
}

#include <QDebug>
#include <QEvent>
#include <QRegion>
#include <QWidget>

void handleFrameEvent(QWidget *window, QEvent *event, bool &maximized, QAbstractButton *maxButton,
                      const char *traceName)
{
    switch (event->type()) {
    case QEvent::ScreenChangeInternal: {
        // Nudges the native window to repaint its shape on the new screen.
        const QRegion kept = window->mask();
        window->setMask(QRegion(window->rect()));
        window->setMask(kept);
        break;
    }
    case QEvent::WindowStateChange: {
        // Only a flip of the maximised bit restyles the button. For example, a normal window being
        // minimised leaves both values false, and nothing is done.
        const bool nowMaximized = window->windowState() & Qt::WindowMaximized;
        if (nowMaximized != maximized) {
            maximized = nowMaximized;
            styleMaximizeButton(maxButton, maximized);
        }
        break;
    }
    case QEvent::WindowIconChange:
        qDebug().noquote() << QStringLiteral("%1::event...QEvent::WindowIconChange...").arg(QLatin1String(traceName));
        break;
    default:
        break;
    }
}

void FrameTitle::attachTo(FramelessWindowAgent *agent, QWidget *window) const
{
    // Null parts reach the agent as null pointers; only the hit-test scan below needs the title
    // bar itself.
    agent->setup(window);
    agent->setTitleBar(parts.titleBar);
    agent->setSystemButton(FramelessWindowAgent::Minimize, parts.minButton);
    agent->setSystemButton(FramelessWindowAgent::Maximize, parts.maxButton);
    agent->setSystemButton(FramelessWindowAgent::Close, parts.closeButton);
    if (!parts.titleBar)
        return;
    // findChildren is recursive, so nested widgets count too. Only the presence of "HitTest"
    // matters, so even a false value marks the child.
    for (QWidget *child : parts.titleBar->findChildren<QWidget *>()) {
        if (child->property("HitTest").isValid())
            agent->setHitTestVisible(child, true);
    }
}

void FrameTitle::setText(QWidget *window, const QString &text) const
{
    if (parts.titleLabel)
        parts.titleLabel->setText(text);
    // The window title is set even when there is no title label, so the task bar and similar
    // places still show the text.
    window->setWindowTitle(text);
}

void FrameTitle::setIcon(const QPixmap &pixmap) const
{
    if (!parts.iconLabel)
        return;
    parts.iconLabel->setPixmap(pixmap);
    // The icon label starts hidden in buildTitleBar, so it first appears when a non-null pixmap
    // arrives and hides again for a null one.
    parts.iconLabel->setVisible(!pixmap.isNull());
}

void FrameTitle::toggleMaximized(QWidget *window) const
{
    // This trusts the tracked flag rather than windowState(), so it is only correct while
    // handleEvent receives the window's state-change events.
    if (maximized)
        window->showNormal();
    else
        window->showMaximized();
}

BuiltTitleBar buildTitleBar(QWidget *parent, QObject *filter, const TitleBarMetrics &metrics)
{
    BuiltTitleBar bar;
    bar.title = new QWidget(parent);
    bar.title->setObjectName(QStringLiteral("widgetTitle"));
    bar.title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height is fixed at 40 whatever the metrics say; the metrics only control horizontal
    // spacing and the icon size.
    bar.title->setFixedHeight(40);
    bar.title->setProperty("form", QStringLiteral("title"));
    // Only the title widget is filtered; its children's events do not reach `filter` through this
    // call.
    bar.title->installEventFilter(filter);

    auto *row = new QHBoxLayout(bar.title);
    row->setSpacing(metrics.spacing);
    row->setContentsMargins(metrics.sideMargin, 0, metrics.sideMargin, 0);

    bar.iconLabel = new QLabel(bar.title);
    bar.iconLabel->setObjectName(QStringLiteral("labIcon"));
    bar.iconLabel->setProperty("title", QStringLiteral("icon"));
    bar.iconLabel->setScaledContents(true);
    bar.iconLabel->setFixedSize(metrics.iconSize, metrics.iconSize);
    bar.iconLabel->hide();
    row->addWidget(bar.iconLabel);

    bar.titleLabel = new QLabel(bar.title);
    bar.titleLabel->setObjectName(QStringLiteral("labTitle"));
    bar.titleLabel->setProperty("title", QStringLiteral("text"));
    bar.titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(bar.titleLabel);

    // The expanding spacer takes all spare width, which pushes the button area to the right edge.
    row->addSpacerItem(new QSpacerItem(metrics.spacerWidth, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));

    bar.menu = new QWidget(bar.title);
    bar.menu->setObjectName(QStringLiteral("widgetMenu"));
    // The grid belongs to the menu widget and starts empty; the caller places the buttons in it.
    bar.buttons = new QGridLayout(bar.menu);
    bar.buttons->setSpacing(metrics.buttonSpacing);
    bar.buttons->setContentsMargins(0, 0, 0, 0);
    row->addWidget(bar.menu);
    return bar;
}

QPushButton *createTitleButton(const QString &name, QWidget *parent, int size)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(size, size);
    button->setCursor(Qt::ArrowCursor);
    // With NoFocus, clicking a title button does not take keyboard focus away from the window's
    // content.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QVBoxLayout *createColumn(QWidget *owner, const QMargins &margins)
{
    auto *column = new QVBoxLayout(owner);
    column->setSpacing(0);
    column->setContentsMargins(margins);
    return column;
}

FrameBody createFrameBody(QWidget *window, const QString &objectName, int inset)
{
    FrameBody body;
    body.widget = new QWidget(window);
    body.widget->setObjectName(objectName);
    // The top margin is zero so the content meets the title bar. For example, inset 8 gives
    // margins of 8, 0, 8, 8 (left, top, right, bottom).
    body.column = createColumn(body.widget, QMargins(inset, 0, inset, inset));
    body.content = new QWidget(body.widget);
    body.column->addWidget(body.content);
    return body;
}
