#pragma once
// Start and stop of the property control framework, called by the main window's constructor
// (before any property page is built) and destructor. GUI thread.
//
// initCoreUiLibrary: registers the icon-font bundle (":/libcore_res/…") once more, the widget
// resources, the window-drag filter ZDAppInit, the control event types, the core controls and
// the built-in image marks.
// uninitCoreUiLibrary: deletes the control factory, then the mark factory, each with every
// registration; the ones made before main come back with the next registry (a static
// initialiser never runs twice), the core ones with the next initCoreUiLibrary. It unregisters
// the ":/libcore_res/…" bundle once; Qt does not count registrations, so its files are gone
// until the next initCoreUiLibrary (fonts already loaded stay).

void initCoreUiLibrary();
void uninitCoreUiLibrary();
