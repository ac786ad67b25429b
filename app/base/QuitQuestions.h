#pragma once
// What the user is asked before the program ends: whatever would be given up lives above this
// floor (a training run in its own window, the main window's current panel with unsaved edits),
// so the shell fills the hook at the start (installSubsystems) with its questions, asked in one
// order. Every way the user ends the program (closing the main window, a language change, an
// update's install) asks through askBeforeQuit first and ends nothing on "no". An answer gives
// nothing up by itself: the run and the edits go only when the program really ends. GUI thread.

#include <functional>

// Replaces the questions; an empty function removes them.
void setQuitQuestions(std::function<bool()> questions);

// True when the program may end: every question was answered yes, or no questions are set
// (a test without the shell).
bool askBeforeQuit();
