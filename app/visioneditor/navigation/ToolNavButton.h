#pragma once

class NavButton;
class QString;
class QWidget;

// A tall navigation entry with the tool-list icon, blue when hovered or checked: the add-tool
// dialog's tool groups and the camera settings dialog's pages look alike.
NavButton *makeToolNavButton(const QString &objectName, const QString &text, QWidget *parent = nullptr);
