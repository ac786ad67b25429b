// The road of one setting change, to look at: starts a simulated scanner on loopback, logs in,
// fills "Page Interface" from the device and shows it in a panel, then picks the next entry of an
// ordinary drop-down, saves, and restarts the device. Every frame the device receives is printed.
//
//   device_road [--grab DIR] [--stay]
//
// --grab DIR saves a picture of the panel after each step (01-loaded.png, 02-picked.png,
// 03-saved.png); --stay keeps the window open at the end. Run it inside scripts/netns-run.sh
// (under Xvfb to see the window).

#include "RoadFixture.h"

#include "device/LayoutConditions.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

namespace {

void waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Prints the frames the device received since the last call.
struct FrameLog
{
    zdsim::SimulatedDevice *device = nullptr;
    int printed = 0;
    void flush()
    {
        const QList<zdsim::CommandFrame> frames = device->receivedFrames();
        for (; printed < frames.size(); ++printed) {
            const zdsim::CommandFrame &f = frames.at(printed);
            std::printf("  device <- 7E%02d %s\n", f.kind, f.payload.toHex(' ').constData());
            std::printf("            %s\n", QString::fromLatin1(f.payload).toUtf8().constData());
        }
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nzd.*=false"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("Save pictures into DIR."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption stayOption(QStringLiteral("stay"), QStringLiteral("Keep the window open."));
    parser.addOption(grabOption);
    parser.addOption(stayOption);
    parser.process(app);
    const QString grabDir = parser.value(grabOption);
    if (!grabDir.isEmpty() && !QDir().mkpath(grabDir)) {
        std::fprintf(stderr, "device_road: cannot create %s\n", qPrintable(grabDir));
        return 2;
    }

    QTemporaryDir folder;
    if (!road::startProgram(folder.path())) {
        std::fprintf(stderr, "device_road: the setting folder cannot be read or copied\n");
        return 1;
    }

    int status = 1;
    {
        devtest::LoggedInScanner s;
        std::printf("connect and log in to the simulated scanner\n");
        if (!s.start(QStringLiteral("ROADSHOW"), {}, road::prepareScanner)) {
            std::fprintf(stderr, "device_road: the login failed\n");
            return 1;
        }
        FrameLog log{s.scanner.device()};
        LayoutConditions::instance()->load(s.model->rangeTags());
        ZDParamTree values;
        _tagZDPropertyInfo *info = s.model->loadPage(road::pageName(), &values);
        if (!info) {
            std::fprintf(stderr, "device_road: the page is empty for this device\n");
            return 1;
        }
        ZDPropertyWidget panel;
        panel.setWindowTitle(QStringLiteral("Morvane: %1 from the simulated scanner").arg(road::pageName()));
        panel.resize(520, 360);
        panel.setProperty(info, values);
        panel.show();
        road::EditorStandIn editor(&panel, s.model);
        const auto grab = [&](const char *name) {
            QCoreApplication::processEvents();
            if (!grabDir.isEmpty())
                panel.grab().save(grabDir + QLatin1Char('/') + QLatin1String(name));
        };
        grab("01-loaded.png");

        QComboBox *combo = road::comboOf(panel, road::settingCode());
        if (!combo) {
            std::fprintf(stderr, "device_road: no drop-down for %s\n", qPrintable(road::settingCode()));
            return 1;
        }
        std::printf("pick the next entry of %s\n", qPrintable(road::settingCode()));
        bool reported = false;
        QObject::connect(s.model.data(), &ZDDeviceCommand::cmdValueChanged, &panel, [&](QVariantMap changed, bool) {
            std::printf("  cmdValueChanged %s\n",
                        qPrintable(QStringList(changed.keys()).join(QLatin1Char(','))));
            reported = true;
        });
        combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
        waitUntil([&] { return reported; }, 5000);
        log.flush();
        grab("02-picked.png");

        std::printf("save the changed settings\n");
        QString message;
        const bool saved = s.model->saveChangedCmds(message, false);
        log.flush();
        grab("03-saved.png");

        std::printf("restart the device\n");
        s.scanner.device()->restart();
        std::printf("  %s after the restart: %s\n", qPrintable(road::settingCode()),
                    s.scanner.device()->settingValue(road::settingCode()).constData());
        status = reported && saved ? 0 : 1;
        if (parser.isSet(stayOption)) {
            QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
            app.exec();
        }
    }
    road::stopProgram();
    return status;
}
