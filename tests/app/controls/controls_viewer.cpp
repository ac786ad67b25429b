// Shows a property description in the property panel, with values from a parameter XML file,
// and logs the panel's signals on standard output.
//   controls_viewer DESCRIPTION.xml [PARAMS.xml] [--grab DIR]
// With --grab, every shown page is written as DIR/page_<id>.png and the viewer exits (works
// offscreen or under Xvfb).

#include "base/ZDI18nUtil.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDParamTree.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

namespace {

// Prints one line and flushes at once, so a script reading the pipe sees each signal as it is
// emitted and not only when the output buffer fills.
void log(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString grabDir;
    const int grabAt = args.indexOf(QStringLiteral("--grab"));
    if (grabAt >= 0) {
        grabDir = args.value(grabAt + 1);
        // Removes "--grab" and the directory after it. qMin keeps the erase inside the list when
        // "--grab" comes last: for ["d.xml", "--grab"], grabAt is 1 and only index 1 goes, grabDir
        // stays empty, and the viewer runs interactively.
        args.erase(args.begin() + grabAt, args.begin() + qMin(args.size(), grabAt + 2));
    }
    if (args.isEmpty()) {
        log(QStringLiteral("usage: controls_viewer DESCRIPTION.xml [PARAMS.xml] [--grab DIR]"));
        // Exit code 2 is kept for wrong usage; 1 means a file could not be read.
        return 2;
    }
    ZDI18nUtil::instance()->load(QStringLiteral("en")); // the program's texts, from beside the binary
    // Registers the control types the panel will build. The exits after the panel is shown undo
    // this with uninitCoreUiLibrary; the two early failure returns below do not.
    initCoreUiLibrary();
    _tagZDPropertyInfo *info = loadPropertyInfo(args.at(0));
    if (!info) {
        log(QStringLiteral("cannot read the description %1").arg(args.at(0)));
        return 1;
    }
    ZDParamTree values;
    if (args.size() > 1) {
        QFile file(args.at(1));
        if (!file.open(QIODevice::ReadOnly) || !paramsFromXml(QString::fromUtf8(file.readAll()), values)) {
            log(QStringLiteral("cannot read the parameters %1").arg(args.at(1)));
            // The description is freed here on this failure path only; once it is handed to the
            // panel, main no longer deletes it.
            delete info;
            return 1;
        }
    }

    auto *panel = new ZDPropertyWidget;
    // Closing the window must not delete the panel, because main deletes it itself after exec
    // returns.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setChangedTips(true);
    // The slot captures the panel so it can log the new value read back by id.
    QObject::connect(panel, &ZDPropertyWidget::valueChanged, [panel](const QString &id) {
        log(QStringLiteral("valueChanged %1 = %2").arg(id, panel->value(id).toString()));
    });
    QObject::connect(panel, &ZDPropertyWidget::customChanged,
                     [](const QString &id, const QString &type, const QVariant &params) {
                         log(QStringLiteral("customChanged %1 %2 %3").arg(id, type, params.toString()));
                     });
    QObject::connect(panel, &ZDPropertyWidget::currentPageChanged,
                     [](const QString &id) { log(QStringLiteral("currentPageChanged %1").arg(id)); });
    QObject::connect(panel, &ZDPropertyWidget::pageCreated,
                     [](const QString &id) { log(QStringLiteral("pageCreated %1").arg(id)); });
    panel->setProperty(info, values);
    panel->resize(640, 720);
    panel->show();

    if (grabDir.isEmpty()) {
        const int result = app.exec();
        delete panel;
        uninitCoreUiLibrary();
        return result;
    }
    QDir().mkpath(grabDir);
    // The page tabs are found by object name. If there are none, the loop writes nothing and the
    // viewer still exits with 0.
    auto *tabs = panel->findChild<QTabWidget *>(QStringLiteral("tabWidgetPages"));
    for (int i = 0; tabs && i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Lets the tab switch and the page's layout finish before the grab, so the image shows the
        // new page.
        QCoreApplication::processEvents();
        // Files are named after the current page id, so two pages with the same id write to one
        // file and the later one wins.
        const QString file = QStringLiteral("%1/page_%2.png").arg(grabDir, panel->currentPageId());
        panel->grab().save(file);
        log(QStringLiteral("wrote %1").arg(file));
    }
    delete panel;
    uninitCoreUiLibrary();
    return 0;
}
