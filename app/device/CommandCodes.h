#pragma once
// What may stand as a command code in a command the program builds from outside text (a settings
// file, a device's list): six ASCII letters or digits, nothing that could end the command or start
// another. Pure function, any thread.

#include <QString>

inline bool isCommandCode(const QString &code)
{
    if (code.size() != 6)
        return false;
    for (const QChar c : code)
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    return true;
}
