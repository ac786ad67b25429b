#pragma once
// Tells the user of a project file that a store could not write (trainingfile::noteStoreWrite):
// the files told within one turn of the event loop become one toast naming them, shown over the
// training wizard while it is on screen, else over the main window. Shown a turn later, so that a
// failure met as a dialog or the wizard closes is seen where it outlives them.
// Any thread may tell; the toast is made on the GUI thread.

#include <QString>

namespace projectsave {

void tellNotWritten(const QString &path);
// Drops the files not shown yet (a question names them instead).
void dropUnshown();

} // namespace projectsave
