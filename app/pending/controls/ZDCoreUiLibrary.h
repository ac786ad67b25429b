#pragma once
// Stand-in for the core UI library's start and stop until the property control framework
// lands: the start registers the widget resources and installs the application-wide input
// filter; there are no control or mark registries yet.
void initCoreUiLibrary();
void uninitCoreUiLibrary();
