// Starts the shell as the program does and prints "language=<x> loaded=<0|1> ini=<0|1> text=<t>"
// on stdout (ini: whether software.ini existed before the start).
#include "base/IniFile.h"
#include "base/ZDConfig.h"
#include "base/ZDSettings.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ZDConfig::instance()->init();
    const bool iniBefore = isExistingFile(ZDConfig::instance()->settingsFilePath());
    ZDSettings *settings = ZDSettings::instance();
    settings->init();
    // The program translator is loaded when our own text comes back translated.
    const QString probe = QCoreApplication::translate("ZDSettings", "Language");
    std::printf("language=%s loaded=%d ini=%d text=%s\n", qPrintable(settings->language()),
                int(probe != QLatin1String("Language")), int(iniBefore), probe.toUtf8().constData());
    std::fflush(stdout); // before any exit-time report of a sanitizer build
    return 0;
}
