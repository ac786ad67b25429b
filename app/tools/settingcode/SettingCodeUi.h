#pragma once
// What the two setting-code dialogs share: the content style and the sheet's scroll area.

#include <QString>

class QScrollArea;
class QWidget;
class MakeBarcodeWidget;

namespace settingcode {

QString contentStyleSheet();
// The sheet resized to 800 x 600 inside a scroll area of its width that scrolls only vertically.
QScrollArea *sheetScrollArea(MakeBarcodeWidget *sheet, QWidget *parent);

} // namespace settingcode
