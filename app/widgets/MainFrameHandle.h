#pragma once
// The program's main window, published by its constructor and cleared by its destructor.
// Dialogs created without a parent take it as their parent; while it is null they stay
// top-level windows.

class QWidget;

extern QWidget *mainFrame;
