// A test pane's appendData on any bytes: the first byte picks mode 1 (letter records) or mode 3
// (framed messages and JSON reports) and grading; the rest is the message, also sent framed as a
// report. The counters never go negative and the pane stays usable.
#include "device/ZDDeviceConfigs.h"
#include "scannerview/ResultOutputTable.h"
#include "scannerview/ResultOutputTestWidget.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QApplication *paneFuzzApp = nullptr;
ResultOutputTestExWidget *paneFuzzWidget = nullptr;
void quietPaneMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietPaneMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    paneFuzzApp = new QApplication(*argc, *argv);
    ZDDeviceConfigs::initInstance();
    paneFuzzWidget = new ResultOutputTestExWidget;
    paneFuzzWidget->setupPane();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const QByteArray message(reinterpret_cast<const char *>(data + 1), int(size - 1));
    ResultOutputTestExWidget &pane = *paneFuzzWidget;
    pane.m_nMode = (data[0] & 1) ? 1 : (data[0] & 2) ? 4 : 3;
    pane.m_parser.m_bGradeBQ = data[0] & 4;
    pane.appendData(message, true);
    QByteArray report("QOMRAX\xFF\x01\0\0\0\0", 12);
    pane.m_nMode = 3;
    pane.appendData(report + message, true);
    if (pane.m_nTriggers < 0 || pane.m_nReads < 0)
        std::abort();
    if (pane.model()->rowCount() > ResultOutputNetWidget::kMaxRows)
        std::abort();
    if (pane.model()->rowCount() > 20000)
        pane.clearResults();
    return 0;
}
