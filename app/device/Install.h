#pragma once
// Fills the hooks of the control framework the device model answers: the panel's extend events
// go to the layout rules. Called at the program's start; GUI thread.

void installDevice();
