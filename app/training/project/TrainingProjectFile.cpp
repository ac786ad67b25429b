#include "TrainingProjectFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace trainingfile {

bool writeText(const QString &path, const QString &text)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    // exists() also sees a folder or a dangling link at the path: both must go (and a folder
    // cannot), or the new text would land somewhere else than the readers look.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        if (!file.remove()) {
            qWarning() << "project file: cannot delete" << path << "- not written:" << file.errorString();
            return false;
        }
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning() << "project file: cannot open" << path << "-" << file.errorString();
        return false;
    }
    QTextStream stream(&file);
    // The program's 8-bit encoding is UTF-8 on every system; set it here so a changed locale
    // cannot change the bytes.
    stream.setCodec("UTF-8");
    stream.setGenerateByteOrderMark(false);
    stream << text;
    stream.flush();
    const bool ok = stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    if (!ok || file.error() != QFileDevice::NoError) {
        qWarning() << "project file: writing" << path << "failed:" << file.errorString();
        return false;
    }
    return true;
}

bool writeJson(const QString &path, const QJsonDocument &document)
{
    return writeText(path, QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

bool readText(const QString &path, QString *text)
{
    text->clear();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    *text = stream.readAll();
    return true;
}

QJsonDocument readJson(const QString &path, bool *opened)
{
    QString text;
    const bool read = readText(path, &text);
    if (opened)
        *opened = read;
    if (!read)
        return QJsonDocument();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (document.isNull())
        qDebug() << "project file:" << path << "is no JSON:" << error.errorString() << "at" << error.offset;
    return document;
}

bool createEmpty(const QString &path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.close();
    return true;
}

bool isSafeFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString withSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace trainingfile
