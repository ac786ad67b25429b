#pragma once
// Stand-in for the regular-expression tools' pattern check, until they land in the widget
// library. Any thread.

#include <QString>

class RegExpWidget
{
public:
    // True when QRegularExpression accepts the pattern; otherwise `error` gets the translated
    // "#IDS_REGEXP_ERROR_REGEX", ":" and Qt's error text, and `offset` the error offset.
    static bool checkPattern(const QString &pattern, QString *error, int *offset);
};
