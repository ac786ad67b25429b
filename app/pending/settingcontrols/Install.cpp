/*
 * Hands the ZDVIBRAT create function and the data-format list parser to their hooks.
 */
#include "settingcontrols/Install.h"

#include "controls/ZDControlHooks.h"
#include "device/DeviceHooks.h"
#include "settingcontrols/DataFormatList.h"
#include "settingcontrols/ZDVIBRAT.h"

void installSettingControls()
{
    setVibrateControlFactory(&createControlOf<ZDVIBRAT>);
    setDataFormatListReader(&parseDataFormatList);
}
