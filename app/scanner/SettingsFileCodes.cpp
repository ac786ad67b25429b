/*
 * Turns lists of command codes into the texts an import needs. One is a device query built from
 * the codes that pass isCommandCode; the other two are display strings that break long lists into
 * lines.
 */
#include "scanner/SettingsFileCodes.h"

#include "device/CommandCodes.h"

#include "ZDDataStreamCodec.h"

namespace SettingsFileCodes {

QString unknownCmdsQuery(const QStringList &codes, QStringList *rejected)
{
    QString query;
    for (const QString &code : codes) {
        if (isCommandCode(code))
            query += code + QStringLiteral("^;");
        else if (rejected)
            rejected->append(code);
    }
    // With two acceptable codes A and B the result is "@A^;B^;". When every code is rejected, an
    // empty string is returned rather than a bare "@".
    return query.isEmpty() ? QString() : QLatin1Char('@') + query;
}

QString joinFailCmds(const QStringList &codes)
{
    QString text;
    // Because the counter starts at 1 and is raised before the test, the line feed comes before
    // the 4th code (counter 5), then before the 9th (counter 10).
    int counter = 1;
    for (const QString &code : codes) {
        ++counter;
        if (counter % 5 == 0)
            text += QLatin1Char('\n');
        text += code;
    }
    return text;
}

QString joinUnknownCmds(const DataStreamTagList &reply, int *count)
{
    QString text;
    int found = 0;
    int m = 0;
    for (const auto &tag : reply) {
        // m always equals found + 1, so a line feed comes before the 4th, 9th … unknown code,
        // ahead of that code's comma.
        m = found + 1;
        for (const _tagDataStreamSubTag &sub : tag.second) {
            QByteArray value;
            if (ZDParseDataStreamResult(sub.data, value) != DataResult_ENQ)
                continue;
            ++found;
            ++m;
            if (m % 5 == 0)
                text += QLatin1Char('\n');
            if (!text.isEmpty())
                text += QLatin1Char(',');
            text += tag.first + sub.name;
        }
    }
    if (count)
        *count = found;
    return text;
}

} // namespace SettingsFileCodes
