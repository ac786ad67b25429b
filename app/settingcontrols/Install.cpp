/*
 * Points the vibrate control hook at a factory that makes ZDVIBRAT controls.
 */
#include "settingcontrols/Install.h"

#include "controls/ZDControlHooks.h"
#include "settingcontrols/command/ZDVIBRAT.h"

void installSettingControls()
{
    setVibrateControlFactory(&createControlOf<ZDVIBRAT>);
}
