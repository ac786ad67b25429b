#include "MainFrameHandle.h"

QWidget *mainFrame = nullptr;
