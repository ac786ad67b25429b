/*
 * Defines the style-sheet texts declared in the header as global QString constants built from
 * literals. Each string styles the normal state and adds hover, checked, focus or disabled rules
 * in the same sheet, so one setStyleSheet call gives a widget its full look. The three icon
 * templates leave %1, %2 and %3 for QString::arg to fill before use.
 */
#include "widgets/StyleConstants.h"

// Title-bar buttons draw only their background image, with no border and no fill until hovered, so
// the image itself sets what the button shows.
const QString MinimizeButtonStyle = QStringLiteral(
    "QPushButton{border-style:none; border-radius:0px; background-color:transparent;  background-image:url(:/res/images/minimized.png);}"
    " QPushButton:hover{background-color:#333a41;}");

const QString MaximizeButtonStyle = QStringLiteral(
    "QPushButton{border-style:none; border-radius:0px; background-color:transparent;  background-image:url(:/res/images/maximized.png);}"
    " QPushButton:hover{background-color:#333a41;}");

const QString RestoreButtonStyle = QStringLiteral(
    "QPushButton{border-style:none; border-radius:0px; background-color:transparent;  background-image:url(:/res/images/restore.svg);}"
    " QPushButton:hover{background-color:#333a41;}");

// The close button differs from the other title-bar buttons only in its hover colour.
const QString CloseButtonStyle = QStringLiteral(
    "QPushButton{border-style:none; border-radius:0px; background-color:transparent;  background-image:url(:/res/images/close.png);}"
    " QPushButton:hover{background-color:#b94024;}");

// Same pattern as the title-bar buttons but for QToolButton, so it takes effect only on tool
// buttons.
const QString InfoButtonStyle = QStringLiteral(
    "QToolButton{border-style:none; border-radius:0px; background-color:transparent; background-image:url(:/res/images/infos.png);}"
    " QToolButton:hover{background-color:#333a41;}");

// The checked state reuses the hover fill, so a checkable button stays highlighted. The disabled
// rule comes last, so it wins over hover when both match.
const QString PrimaryButtonStyle = QStringLiteral(
    "QPushButton{border:1px solid #dbdbdb; border-radius:6px; background-color:#0c3484; font-size:14px; color:#ffffff;}"
    " QPushButton:hover,QPushButton:checked{background-color:#1a479f;}"
    " QPushButton:focus{font-weight:normal;}"
    " QPushButton:disabled{background:#f9f9f9; color:#848484;}");

const QString GrayButtonStyle = QStringLiteral(
    "QPushButton{border:1px solid #dbdbdb; border-radius:6px; background-color:#f9f9f9; font-size:14px; color:#000000;}"
    " QPushButton:hover,QPushButton:checked{background-color:#0c3484; color:#ffffff;}"
    " QPushButton:disabled{background:#f9f9f9; color:#848484;}");

// Same as the gray style, with 3 px of padding on each side.
const QString GrayBlueButtonStyle = QStringLiteral(
    "QPushButton{border:1px solid #dbdbdb; background-color:#f9f9f9; border-radius:6px; font-size:14px; color:#000000; padding-left:3px; padding-right:3px;}"
    " QPushButton:hover,QPushButton:checked{background-color:#0c3484; color:#ffffff;}"
    " QPushButton:disabled{background:#f9f9f9; color:#848484;}");

// Hover and checked change only the border and text colour and keep the light fill.
const QString GrayOutlineButtonStyle = QStringLiteral(
    "QPushButton{border:1px solid #dbdbdb; border-radius:6px; background-color:#f9f9f9; font-size:14px; color:#000000; padding-left:3px; padding-right:3px;}"
    " QPushButton:hover,QPushButton:checked{border:1px solid #8397bf; color:#0c3484;}"
    " QPushButton:disabled{color:#dbdbdb;}");

const QString GreenButtonStyle = QStringLiteral(
    "QPushButton{border:1px solid #dbdbdb; border-radius:6px; background-color:#06b75b; font-size:14px; color:#ffffff;}"
    " QPushButton:hover,QPushButton:checked{background-color:#07c160;}"
    " QPushButton:focus{font-weight:normal;}"
    " QPushButton:disabled{background:#f9f9f9; color:#848484;}");

// Written for QAbstractButton, so it matches push, tool, check and radio buttons alike; it has no
// disabled rule.
const QString GrayHoverOutlineStyle = QStringLiteral(
    "QAbstractButton{border:1px solid #dbdbdb; border-radius:6px; background-color:#f9f9f9; font-size:14px; color:#000000;}"
    " QAbstractButton:hover{border:1px solid #0c3484; color:#0c3484;}");

const QString GrayAbstractButtonStyle = QStringLiteral(
    "QAbstractButton{border:1px solid #dbdbdb; border-radius:6px; background-color:#f9f9f9; font-size:14px; color:#000000;}"
    " QAbstractButton:hover{background-color:#0c3484; color:#ffffff;}");

// The border width is 0 except on a disabled button, which gets bold text and a 2 px bottom border
// in the colour named in the first rule.
const QString TabButtonStyle = QStringLiteral(
    "QPushButton{font-size:14px; background-color:transparent; border-radius:0px; border:0px solid #0c3484; color:#000000;}"
    " QPushButton:disabled{font-weight:bold; color:#0c3484; border-bottom-width:2px;}");

// A menu-indicator image of None hides the arrow Qt would draw for a tool button that has a menu.
const QString MenuToolButtonStyle = QStringLiteral(
    "QToolButton{background-color:#f0f0f0; border:none; color:#0c3484;"
    " text-align:left; padding-left:5px; border-radius:6px;}"
    " QToolButton:hover,QToolButton:checked{background-color:#0c3484; color:#ffffff;}"
    " QToolButton:disabled{color:#848484;}"
    " QToolButton::menu-indicator{image:None;}");

// Use as IconStateButtonStyle.arg(normal, hover, disabled). The image is centred, unscaled and not
// repeated, with no border or fill.
const QString IconStateButtonStyle = QStringLiteral(
    "QAbstractButton{border:none; background-color:transparent; background-image:url(%1); background-repeat:no-repeat; background-position:center;}"
    " QAbstractButton:hover{background-image:url(%2);}"
    " QAbstractButton:disabled{background-image:url(%3);}");

// Takes the same three placeholders as above, on a bordered, light, rounded button.
const QString GrayIconButtonStyle = QStringLiteral(
    "QAbstractButton{border:1px solid #dbdbdb; border-radius:6px; background-color:#f9f9f9;  background-image:url(%1); background-repeat:no-repeat; background-position:center;}"
    " QAbstractButton:hover,QPushButton:checked{border:1px solid #8397bf; background-image:url(%2);}"
    " QAbstractButton:disabled{background-image:url(%3);}");

// The leading dot makes the selector match only widgets whose class is exactly QWidget, so labels
// and buttons inside the panel keep their own background.
const QString PanelStyle = QStringLiteral(".QWidget{background-color:#f0f0f0; border-radius:8px;}");
