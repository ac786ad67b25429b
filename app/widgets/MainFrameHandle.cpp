#include "widgets/MainFrameHandle.h"

QWidget *mainFrame = nullptr;
