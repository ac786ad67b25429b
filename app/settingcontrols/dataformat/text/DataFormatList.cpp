/*
 * Converts between one entry's text and its DataFormatEntry fields, and between a list text and a
 * list of heap-allocated entries. Joining turns a list back into text. Callers own the entries and
 * delete them; parseDataFormatList does so itself.
 */
#include "DataFormatList.h"

#include <QStringList>

QString DataFormatEntry::toText() const
{
    if (index == -1 || rule.isEmpty())
        return QString();
    // Example: index 1, symbology "999", length 9999 and rule "F1XX" give "169999999999F1XX";
    // fromText reads the fields back from these offsets.
    return QString::number(index) + QLatin1String("6999") + symbology
        + QStringLiteral("%1").arg(length, 4, 10, QLatin1Char('0')) + rule;
}

bool DataFormatEntry::fromText(const QString &text)
{
    const QChar first = text.isEmpty() ? QChar() : text.at(0);
    // Empty text or a non-digit first character gives index 0.
    index = first.isDigit() ? first.digitValue() : 0;
    // Characters 2 to 5 hold the constant 6999, which is not read.
    symbology = text.mid(5, 3);
    bool ok = false;
    length = text.mid(8, 4).toInt(&ok, 10);
    if (!ok)
        length = 0;
    rule = text.mid(12);
    // Only a non-empty rule decides acceptance, so text of 12 characters or fewer is rejected.
    return !rule.isEmpty();
}

bool parseDataFormatEntries(const QString &text, QList<DataFormatEntry *> &list)
{
    // Entries already in the list are deleted first, so the list holds only this parse.
    qDeleteAll(list);
    list.clear();
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(':'));
        // With a colon, only the text between the first and second colon is read; without one, the
        // whole line is read.
        QString entries = parts.size() < 2 ? line : parts.at(1);
        if (entries.isEmpty())
            continue;
        if (entries.endsWith(QLatin1Char(';')))
            entries.chop(1);
        if (entries.isEmpty())
            continue;
        // Each '|' part becomes an entry, and a rejected entry is deleted at once.
        for (const QString &part : entries.split(QLatin1Char('|'))) {
            auto *entry = new DataFormatEntry;
            if (entry->fromText(part))
                list.append(entry);
            else
                delete entry;
        }
    }
    return true;
}

QString joinDataFormatEntries(const QList<DataFormatEntry *> &list)
{
    QStringList texts;
    for (const DataFormatEntry *entry : list) {
        const QString t = entry->toText();
        if (!t.isEmpty())
            texts << t;
    }
    return texts.join(QLatin1Char('|'));
}

bool parseDataFormatList(const QString &text, QString &out)
{
    QList<DataFormatEntry *> entries;
    parseDataFormatEntries(text, entries);
    out = joinDataFormatEntries(entries);
    qDeleteAll(entries);
    return true;
}
