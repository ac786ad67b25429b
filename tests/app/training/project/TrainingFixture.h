#pragma once
// Shared set-up of the training project tests: the configuration read from a chosen program
// folder (the shipped data/ or a fixture), projects in temporary folders, and Python's json
// module as the outside reader of the files we write.

#include "training/project/TrainingContext.h"

#include "base/ZDConfig.h"
#include "support/Oracle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace trainingtest {

// The shipped program data (models/trainingsetting/… below it).
inline QString shippedProgramFolder() { return QStringLiteral(MORVANE_SOURCE_DATA); }

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A program folder under root whose training configuration holds the given files.
inline QString programFolderWith(const QString &root, const QString &name, const QByteArray &bytes)
{
    const QString folder = root + QStringLiteral("/program");
    writeBytes(folder + QStringLiteral("/models/trainingsetting/") + name, bytes);
    return folder;
}

// Makes the context name the project parent/name of type and creates its folder.
inline void openProject(const QString &parent, const QString &name, const QString &type)
{
    TrainingContext *context = TrainingContext::instance();
    context->setLocation(parent);
    context->setProjectName(name);
    context->setTrainType(type);
    QDir().mkpath(parent + QLatin1Char('/') + name);
}

// Python's view of a JSON file we wrote: the data as compact JSON with sorted keys and ASCII
// escapes, or "ERROR: …" when the bytes are no strict UTF-8 (a byte-order mark fails too), an
// object's keys are not in ascending order, or the text is not the four-space indented form.
inline QByteArray pythonJson(const QString &path)
{
    static const char *const script = R"(
import json, re, sys
text = open(sys.argv[1], 'rb').read().decode('utf-8')
def pairs(p):
    keys = [k for k, _ in p]
    if keys != sorted(keys):
        sys.exit('ERROR: keys not sorted: %r' % keys)
    return dict(p)
data = json.loads(text, object_pairs_hook=pairs)
layout = json.dumps(data, indent=4, sort_keys=True, ensure_ascii=False) + '\n'
ours = re.sub(r'\[\n\s*\]', '[]', re.sub(r'\{\n\s*\}', '{}', text))
if layout != ours:
    sys.exit('ERROR: not the indented layout:\n' + text)
sys.stdout.write(json.dumps(data, sort_keys=True))
)";
    const oracle::Result r = oracle::run(oracle::python(), {QStringLiteral("-c"), QString::fromLatin1(script), path}, {}, 60000);
    if (r.exitCode != 0)
        return "ERROR: " + r.err.trimmed();
    return r.out;
}

} // namespace trainingtest
