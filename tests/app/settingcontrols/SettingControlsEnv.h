#pragma once
// Shared set-up of the setting-control tests: a real main window, the simulated scanner on
// loopback logged in through the real connection object and opened in the editing frame (so
// currentEditDevice answers as in the program), and a one-page description shown in a scanner
// property panel filled from the device. What the device received comes from its frame record.

#include "ScannerTestEnv.h"

#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyReader.h"
#include "scanner/BCodePropertyWidget.h"
#include "shell/MainFrame.h"

#include <QDomDocument>
#include <QtTest>

#include <memory>

namespace settingtest {

class PagePanel : public CommandPropertyWidget
{
public:
    using CommandPropertyWidget::CommandPropertyWidget;
    // `items`: the <Item .../> elements of one group, or whole <Group> elements. With a library
    // index the page edits that configuration library, as a library page does.
    bool showItems(QPointer<ZDDeviceCommand> command, const QString &items, int libraryIndex = -1)
    {
        const QString groups = items.startsWith(QLatin1String("<Group"))
            ? items
            : QStringLiteral("<Group Id=\"G1\" DisplayName=\"Settings\">%1</Group>").arg(items);
        const QString page =
            QStringLiteral("<Root><Pages><Page Id=\"P1\" DisplayName=\"Test\">%1</Page></Pages></Root>").arg(groups);
        QDomDocument doc;
        if (!setDeviceCommand(command) || !doc.setContent(page))
            return false;
        if (libraryIndex >= 0 && (!setConfigLib(libraryIndex) || !m_configLib))
            return false;
        _tagZDPropertyInfo *info = parsePropertyInfo(doc, {});
        ZDParamTree values;
        command->fillPageValues(info, &values, m_configLib);
        return showInfo(info, values);
    }
};

// One main window for the whole test program, as in the program. One scanner per `open`;
// cleanup returns to the main page and logs every device out.
struct PageFixture
{
    QScopedPointer<MainFrame> frame;
    std::unique_ptr<PagePanel> panel;

    void init()
    {
        if (!frame)
            frame.reset(new MainFrame);
    }
    void cleanup()
    {
        panel.reset();
        if (frame)
            frame->showPanel(MainPanel);
        scannertest::logoutAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // At the end of the test program.
    void finish()
    {
        cleanup();
        frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Starts the device (`prepare` adds its codes, `info` its discovery information), opens it in
    // the editing frame and shows `items` from the device's values; once the device has answered
    // all that opening the frame and the page handed it, the frame record starts empty, so that it
    // holds only what the test causes.
    bool open(scannertest::OpenScanner &d, const QString &id, const QString &items,
              const std::function<void(devtest::SimScanner &)> &prepare = {}, int libraryIndex = -1,
              const ZDDeviceInfoMap &info = {})
    {
        if (!d.start(id, {}, prepare, info))
            return false;
        frame->showPanel(DeviceEditPanel, id, 1);
        panel = std::make_unique<PagePanel>();
        const bool shown = panel->showItems(d.model, items, libraryIndex);
        panel->show();
        const bool settled = devtest::settleDevice(d.model);
        d.scanner.device()->clearReceivedFrames();
        return shown && settled;
    }
    ZDControlBase *control(const QString &id) const { return panel ? panel->control(id) : nullptr; }
};

} // namespace settingtest
