#pragma once
// Letter-keyed command values taken apart: "640W480H1F" gives W → 640, H → 480, F → 1. Also the
// range helpers that read "min-max" texts and expand range lists such as "1-3|5" into their
// values (bounded by the device codec's expansion limit). Plain values, any thread.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class ZDSplit
{
public:
    // hexMode 1: a-f and A-F belong to values, only g-z and G-Z name keys.
    ZDSplit(const QString &text, int hexMode = 0);
    virtual ~ZDSplit() = default;

    // Empty when the key is absent.
    QString value(const QString &key) const { return values.value(key); }
    // False with out untouched for an empty value; else out = the value as an int (0 when it is
    // none) and the answer says whether it was one.
    bool intValue(const QString &key, int &out) const;
    bool range(const QString &key, int &min, int &max) const;
    // Every value of the key's range list, in order; false when there is none.
    bool rangeValues(const QString &key, QStringList &out) const;
    // Every key here has a value inside the min-max range that rangeText gives for it.
    bool isWithinRanges(const QString &rangeText) const;

    QMap<QString, QString> values;
    bool hexMode = false;

protected:
    bool isDelimiter(QChar c) const;
    void parse(const QString &text);
};

// "min-max" or a single "n" (n-n); min and max are written even when the answer is false.
bool parseRange(const QString &text, int &min, int &max);
// Appends every integer of the ranges as decimal text; false when they cannot be expanded.
bool rangesToStrings(const QList<QPair<QVariant, QVariant>> &ranges, QStringList &out);
// The values of a range list such as "1-3|5_0:Off"; false for an empty text or no value.
bool parseRangeValues(const QString &text, QStringList &out);
// The ranges of such a list as 64-bit bounds, without their values: parseRangeValues gives
// exactly the integers of these, in order, and fails where this fails, but this reads a list of
// 65536 values in the time of its text.
bool parseRangeBounds(const QString &text, QList<QPair<qint64, qint64>> &out);
// The same bounds handed to `take` (low, high) in order instead of kept: for a caller that keeps
// a few values of a list of thousands. False where parseRangeBounds fails (the ranges before the
// one that failed were handed over).
bool forEachRangeBound(const QString &text, const std::function<void(qint64, qint64)> &take);
