#pragma once
// The Python side of the grading and OCR tests (grading_ocr_fixtures.py): it builds the JSON
// fixtures and reads back what the program wrote.
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace gradingtest {

// The script's first output line; `ok` false (and the error output in `error`) when it failed.
inline QString runFixtures(const QStringList &args, bool *ok = nullptr, QString *error = nullptr)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(MORVANE_SOURCE_DIR "/tests/app/settingcontrols/grading_ocr_fixtures.py")} + args);
    const bool finished = python.waitForFinished(zdtest::kHangBoundMs);
    const bool good = finished && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
    if (ok)
        *ok = good;
    if (error)
        *error = QString::fromUtf8(python.readAllStandardError() + python.readAllStandardOutput());
    return good ? QString::fromUtf8(python.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0) : QString();
}

inline QString ocrFixture(const char *name)
{
    return runFixtures({QStringLiteral("ocr"), QString::fromLatin1(name)});
}

// The JSON of a Base64 text (or "hex:" + hex), sorted, as Python prints it.
inline QString decoded(const QString &text)
{
    return runFixtures({QStringLiteral("decode"), text});
}

// For the look check: with MORVANE_LOOK_DIR set, the widget is written there as <name>.png.
inline void lookGrab(QWidget *widget, const QString &name, const QSize &size = QSize())
{
    const QString dir = QString::fromLocal8Bit(qgetenv("MORVANE_LOOK_DIR"));
    if (dir.isEmpty() || !widget)
        return;
    if (size.isValid())
        widget->resize(size);
    QTest::qWait(300);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace gradingtest
