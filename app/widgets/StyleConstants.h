#pragma once
// Style-sheet texts shared by every screen, so that title-bar buttons, push, tool and icon
// buttons and panels look the same everywhere. Apply with QWidget::setStyleSheet; fill the
// templates' %1, %2, %3 with the normal, hover (or checked) and disabled image paths.

#include <QString>

// Title-bar buttons (images under ":/res/images/").
extern const QString MinimizeButtonStyle;
extern const QString MaximizeButtonStyle;
extern const QString RestoreButtonStyle;
extern const QString CloseButtonStyle;
extern const QString InfoButtonStyle;

// Push and tool buttons with text.
extern const QString PrimaryButtonStyle;
extern const QString GrayButtonStyle;
extern const QString GrayBlueButtonStyle;
extern const QString GrayOutlineButtonStyle;
extern const QString GreenButtonStyle;
extern const QString GrayHoverOutlineStyle;
extern const QString GrayAbstractButtonStyle;
extern const QString TabButtonStyle;
extern const QString MenuToolButtonStyle;

// Icon-button templates (%1 normal, %2 hover, %3 disabled image).
extern const QString IconStateButtonStyle;
extern const QString GrayIconButtonStyle;

// Grey rounded panels.
extern const QString PanelStyle;
