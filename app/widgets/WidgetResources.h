#pragma once
// Registers the Qt resources the widget library draws from (style sheet, images, icon fonts).
// The resource groups are static libraries, so a program (or test) calls this once at start.

void initWidgetResources();
