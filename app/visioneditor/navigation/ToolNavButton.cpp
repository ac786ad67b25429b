/*
 * Builds one navigation button with a fixed look: 64 pixels tall, a 40 by 40 icon after a 64-pixel
 * left padding, light grey with black text normally, dark blue with white text when hovered or
 * checked. The caller places the button and gives it the object name it will later recognise it
 * by.
 */
#include "visioneditor/navigation/ToolNavButton.h"

#include "widgets/NavButton.h"

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

NavButton *makeToolNavButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new NavButton(parent);
    button->setFixedHeight(64);
    button->setObjectName(objectName);
    button->setText(text);
    button->setStyleSheet(QStringLiteral("font-size:14px;"));
    button->setBgRadius(8);
    button->setShowLine(false);
    button->setShowIcon(true);
    button->setIconSize(QSize(40, 40));
    button->setIconSpace(10);
    button->setPaddingLeft(64);
    button->setIconNormal(QPixmap(QStringLiteral(":/res/images/addtool_listitem.svg")));
    const QPixmap hover(QStringLiteral(":/res/images/addtool_listitem_hover.svg"));
    button->setIconHover(hover);
    // The checked state reuses the hover icon, so a selected entry looks like a hovered one.
    button->setIconCheck(hover);
    button->setNormalBgColor(QColor(243, 245, 249));
    button->setHoverBgColor(QColor(12, 52, 132));
    button->setCheckBgColor(QColor(12, 52, 132));
    button->setNormalTextColor(QColor(0, 0, 0));
    button->setHoverTextColor(QColor(255, 255, 255));
    button->setCheckTextColor(QColor(255, 255, 255));
    return button;
}
