#pragma once
// Shared by the calculator tests: a temporary program folder holding a catalogue written by the
// test, and the message boxes the calculators open.

#include "base/ZDConfig.h"
#include "widgets/NMessageBox.h"
#include "WidgetTestEnv.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

namespace calctest {

// Points the shipped-files folder at `dir` and writes `xml` as its catalogue (nothing written for
// a null text, so the file is missing).
inline bool useCatalogue(const QTemporaryDir &dir, const QByteArray &xml)
{
    ZDConfig::instance()->setProgramFolderForTest(dir.path());
    const QString folder = dir.path() + QStringLiteral("/models/barcodesetting/tool");
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/deviceTool_quick.xml"));
    if (xml.isNull())
        return true;
    QFile f(folder + QStringLiteral("/deviceTool_quick.xml"));
    return f.open(QIODevice::WriteOnly) && f.write(xml) == xml.size();
}

// Accepts the next message box and hands back its text (empty when none opened within `ms`).
struct MessageCatcher
{
    QString text;
    int count = 0;
    QPointer<QTimer> poll;

    void arm()
    {
        poll = widgettest::whenModal<NMessageBox>([this](NMessageBox *box) {
            ++count;
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("IDD_MSGBOX_INFO")))
                text = label->text();
            box->accept();
        });
    }
    void disarm()
    {
        delete poll.data(); // a poll that gave up has deleted itself
        poll = nullptr;
    }
};

} // namespace calctest
