#include "FrameParts.h"

#include "StyleConstants.h"
#include "ZDI18nUtil.h"

#include <QAbstractButton>
#include <QLabel>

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
    if (maximized) {
        button->setStyleSheet(RestoreButtonStyle);
        button->setToolTip(translateText(QStringLiteral("#IDS_Restore")));
    } else {
        button->setStyleSheet(MaximizeButtonStyle);
        button->setToolTip(translateText(QStringLiteral("#IDS_Maximized")));
    }
}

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
