#pragma once
// Extraction of zip entries from outside sources (firmware and device resource packages), so it
// refuses what could write outside the target: entry paths that leave it and symbolic links.

#include <QString>
#include <QStringList>

class QuaZip;

class ZipExtractor
{
public:
    // `zip` must be open for unzipping.
    explicit ZipExtractor(QuaZip &zip);

    // Every entry below `dir`. The written paths, or an empty list (and nothing left behind) when
    // an entry could not be written.
    QStringList extractAll(const QString &dir);
    // The named entries below `dir`, as extractAll.
    QStringList extractNamed(const QStringList &names, const QString &dir);
    // The named entry to `dest`, which the caller chose. The absolute path, empty on failure.
    QString extractOne(const QString &name, const QString &dest);

private:
    enum class Outcome { Written, Refused, Failed };

    Outcome extractCurrentTo(const QString &dest);
    Outcome extractCurrentBelow(const QString &root, const QString &name, QString *dest);
    QStringList finish(const QStringList &written);

    QuaZip &m_zip;
};
