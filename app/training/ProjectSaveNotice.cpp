/*
 * Gathers the paths of files a store failed to write and shows them as one toast per event-loop
 * turn. Calls from other threads are reposted to the GUI thread, each path is kept once, and only
 * one queued flush is posted until it runs.
 */
#include "training/ProjectSaveNotice.h"

#include "training/ZDTrainingMainDlg.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

namespace projectsave {

namespace {

// GUI thread only.
QStringList unshown;
bool flushPosted = false;

void showUnshown()
{
    // Cleared first, so a tell that arrives after this flush posts a new one.
    flushPosted = false;
    if (unshown.isEmpty())
        return;
    const QString text = fileFailureText(QStringLiteral("#IDS_Save_Failed"), unshown.join(QStringLiteral(", ")));
    unshown.clear();
    ZDTrainingMainDlg *wizard = ZDTrainingMainDlg::openWindow();
    if (wizard && wizard->isVisible())
        ToastLabel::showToast(wizard, text, 3000, 12);
    else
        showToast(text, 3000, 12);
}

} // namespace

void tellNotWritten(const QString &path)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object the path is dropped.
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [path] { tellNotWritten(path); }, Qt::QueuedConnection);
        return;
    }
    if (!unshown.contains(path))
        unshown.append(path);
    if (!flushPosted) {
        flushPosted = true;
        QMetaObject::invokeMethod(app, [] { showUnshown(); }, Qt::QueuedConnection);
    }
}

// flushPosted stays set; a flush already posted then finds the list empty and shows nothing.
void dropUnshown()
{
    unshown.clear();
}

} // namespace projectsave
