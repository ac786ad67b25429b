#pragma once
// Shared by the setting-code tests: reading symbols back with ZXingReader, and a language file
// of the test's own for the texts a test needs to choose.

#include "TestSupport.h"
#include "WidgetTestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QVector>

namespace codetest {

struct Decoded
{
    QByteArray bytes;
    QString format;
    bool readerInit = false;
};

// Every symbol ZXingReader finds in the image file, in its order.
inline QVector<Decoded> decodeFile(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ZXingReader"), {path});
    QVector<Decoded> out;
    if (!p.waitForFinished(zdtest::kHangBoundMs) || p.exitCode() != 0)
        return out;
    Decoded current;
    bool open = false;
    for (const QByteArray &raw : p.readAllStandardOutput().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("Text:")) {
            if (open)
                out.append(current);
            current = Decoded();
            open = true;
        } else if (line.startsWith("Bytes:")) {
            current.bytes = QByteArray::fromHex(line.mid(6).replace(' ', ""));
        } else if (line.startsWith("Format:")) {
            current.format = QString::fromLatin1(line.mid(7).trimmed());
        } else if (line.startsWith("Reader Initialisation")) {
            current.readerInit = true;
        }
    }
    if (open)
        out.append(current);
    return out;
}

// The one symbol of an image, padded with `pad` white pixels on every side (raw symbols have
// no quiet zone); an empty result when there is not exactly one.
inline Decoded decodeImage(const QImage &image, int pad = 20)
{
    QTemporaryDir dir;
    QImage padded(image.width() + 2 * pad, image.height() + 2 * pad, QImage::Format_RGB32);
    padded.fill(Qt::white);
    QPainter(&padded).drawImage(pad, pad, image);
    const QString path = dir.path() + QStringLiteral("/code.png");
    if (!padded.save(path))
        return {};
    const QVector<Decoded> all = decodeFile(path);
    return all.size() == 1 ? all.first() : Decoded();
}

// Loads a language file of the test's own as the device texts: `texts` maps keys (without "#")
// to their texts. The folder must outlive the use.
inline bool useTexts(const QTemporaryDir &dir, const QString &language, const QMap<QString, QString> &texts)
{
    QDir().mkpath(dir.path() + QStringLiteral("/i18n"));
    QFile f(dir.path() + QStringLiteral("/i18n/") + language + QStringLiteral(".xml"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language>\n";
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        xml += "  <property id=\"" + it.key().toUtf8() + "\">" + it.value().toHtmlEscaped().toUtf8() + "</property>\n";
    xml += "</language>\n";
    f.write(xml);
    f.close();
    return true;
}

} // namespace codetest
