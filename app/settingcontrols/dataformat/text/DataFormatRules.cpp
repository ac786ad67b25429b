#include "DataFormatRules.h"

#include <QDebug>

#include <algorithm>

namespace {

// The code families that share one layout.
enum class DfRuleLayout {
    Plain,      // the code alone
    Rest,       // code + value (F1, the single-character commands, the NUM-2 commands)
    TwoFixed,   // F2, F3, F4: code + two characters + the rest
    LongCount,  // B9, B0, B1, B2: code + NNNN(characters) + characters
    ShortCount, // FB: code + NN(characters) + characters
    KeyCount,   // B5: code + NN(keys) + keys
    Pairs,      // E4: code + NN(codes) + interleaved codes
    Replace,    // BA: code + NN + NN(U) + U characters + NN(V) + V characters
    Wait        // EF: code + NNNN
};

DfRuleLayout dfRuleLayoutOf(const QString &code)
{
    static const struct {
        const char *code;
        DfRuleLayout layout;
    } table[] = {
        {"F1", DfRuleLayout::Rest},      {"F2", DfRuleLayout::TwoFixed},  {"F3", DfRuleLayout::TwoFixed},
        {"F4", DfRuleLayout::TwoFixed},  {"B9", DfRuleLayout::LongCount}, {"B0", DfRuleLayout::LongCount},
        {"B1", DfRuleLayout::LongCount}, {"B2", DfRuleLayout::LongCount}, {"E9", DfRuleLayout::Rest},
        {"F5", DfRuleLayout::Rest},      {"F6", DfRuleLayout::Rest},      {"EE", DfRuleLayout::Rest},
        {"F8", DfRuleLayout::Rest},      {"F9", DfRuleLayout::Rest},      {"E6", DfRuleLayout::Rest},
        {"E7", DfRuleLayout::Rest},      {"FE", DfRuleLayout::Rest},      {"FB", DfRuleLayout::ShortCount},
        {"B5", DfRuleLayout::KeyCount},  {"E4", DfRuleLayout::Pairs},     {"BA", DfRuleLayout::Replace},
        {"EF", DfRuleLayout::Wait},
    };
    for (const auto &row : table)
        if (code == QLatin1String(row.code))
            return row.layout;
    return DfRuleLayout::Plain;
}

// Fixed characters of a command in a rule for the Rest family: the NUM-2 commands and the
// single-character ones both take the code and two characters.
constexpr int kDfRestCommandSize = 4;
constexpr int kDfFixedCommandSize = 6; // F2, F3, F4, EF
constexpr int kDfHeadSize = 8 + 2 * 99;

QString dfPadded(qint64 n, int width)
{
    return QStringLiteral("%1").arg(std::max<qint64>(n, 0), width, 10, QLatin1Char('0'));
}

// A decimal value as entered; what does not read as a number counts as 0.
qint64 dfNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? n : 0;
}

// A count field of a rule: not a number, or negative, counts as 0, so that a command from a
// device never takes fewer characters than its fixed part.
int dfCount(const QString &field)
{
    bool ok = false;
    const int n = field.toInt(&ok, 10);
    return ok && n > 0 ? n : 0;
}

QString dfValue(const QStringList &values, int i)
{
    return i < values.size() ? values.at(i) : QString();
}

// Characters one command takes, read from the start of `text` (which begins with its code).
qint64 dfCommandSize(const QString &text)
{
    const QString code = text.left(2);
    switch (dfRuleLayoutOf(code)) {
    case DfRuleLayout::Plain:
        return 2;
    case DfRuleLayout::Rest:
        return kDfRestCommandSize;
    case DfRuleLayout::TwoFixed:
    case DfRuleLayout::Wait:
        return kDfFixedCommandSize;
    case DfRuleLayout::LongCount:
        return 6 + 2 * qint64(dfCount(text.mid(2, 4)));
    case DfRuleLayout::ShortCount:
    case DfRuleLayout::Pairs:
        return 4 + 2 * qint64(dfCount(text.mid(2, 2)));
    case DfRuleLayout::KeyCount:
        return 4 + 4 * qint64(dfCount(text.mid(2, 2)));
    case DfRuleLayout::Replace: {
        const qint64 u = dfCount(text.mid(4, 2));
        const qint64 v = u * 2 + 6 < text.size() ? dfCount(text.mid(int(6 + 2 * u), 2)) : 0;
        return 8 + 2 * u + 2 * v;
    }
    }
    return 2;
}

} // namespace

QString composeRuleCommand(const QString &code, const QStringList &values)
{
    const QString p0 = dfValue(values, 0);
    const QString p1 = dfValue(values, 1);
    const QString p2 = dfValue(values, 2);
    QString data = code;
    switch (dfRuleLayoutOf(code)) {
    case DfRuleLayout::Plain:
        break;
    case DfRuleLayout::Rest:
        // The NUM commands write their number as two digits, the CHAR ones the codes as given.
        if (code == QLatin1String("E9") || code == QLatin1String("F5") || code == QLatin1String("F6")
            || code == QLatin1String("EE"))
            data += dfPadded(dfNumber(p0), 2);
        else
            data += p0;
        break;
    case DfRuleLayout::TwoFixed:
        if (code == QLatin1String("F2"))
            data += dfPadded(dfNumber(p0), 2) + p1;
        else if (code == QLatin1String("F4"))
            data += p0 + dfPadded(dfNumber(p1), 2);
        else
            data += p0 + p1;
        break;
    case DfRuleLayout::LongCount:
        data += dfPadded(p0.size() / 2, 4) + p0;
        break;
    case DfRuleLayout::ShortCount:
        data += dfPadded(p0.size() / 2, 2) + p0;
        break;
    case DfRuleLayout::KeyCount:
        data += dfPadded(p0.size() / 4, 2) + p0;
        break;
    case DfRuleLayout::Pairs: {
        // The count is what is written, so the command always splits back into itself.
        const int first = p0.size() / 2;
        const int second = std::min(first, p1.size() / 2);
        data += dfPadded(first + second, 2);
        for (int i = 0; i < p0.size(); i += 2) {
            data += p0.mid(i, 2);
            data += p1.mid(i, 2);
        }
        break;
    }
    case DfRuleLayout::Replace:
        data += dfPadded(dfNumber(p0), 2) + dfPadded(p1.size() / 2, 2) + p1 + dfPadded(p2.size() / 2, 2) + p2;
        break;
    case DfRuleLayout::Wait:
        data += dfPadded(dfNumber(p0), 4);
        break;
    }
    qDebug() << "composeRuleCommand: data =" << data;
    return data.toUpper();
}

QStringList splitRuleCommands(const QString &rule)
{
    QStringList commands;
    int pos = 0;
    while (pos < rule.size()) {
        // Only the head of the rest holds count fields (BA's second one ends by character 206).
        const qint64 size = std::max<qint64>(2, dfCommandSize(rule.mid(pos, kDfHeadSize)));
        const int taken = int(std::min<qint64>(size, rule.size() - pos));
        commands << rule.mid(pos, taken);
        pos += taken;
    }
    qDebug() << "splitRuleCommands:" << rule << "cmdList=" << commands;
    return commands;
}

RuleCommand parseRuleCommand(const QString &command)
{
    RuleCommand out;
    out.code = command.left(2);
    const QString rest = command.mid(2);
    switch (dfRuleLayoutOf(out.code)) {
    case DfRuleLayout::Plain:
        break;
    case DfRuleLayout::Rest:
    case DfRuleLayout::Wait:
        out.params << rest;
        break;
    case DfRuleLayout::TwoFixed:
        out.params << rest.left(2) << rest.mid(2);
        break;
    case DfRuleLayout::LongCount:
        out.params << rest.mid(4);
        break;
    case DfRuleLayout::ShortCount:
    case DfRuleLayout::KeyCount:
        out.params << rest.mid(2);
        break;
    case DfRuleLayout::Pairs: {
        const QString codes = rest.mid(2);
        QString first, second;
        for (int i = 0; i < codes.size(); i += 4) {
            first += codes.mid(i, 2);
            second += codes.mid(i + 2, 2);
        }
        out.params << first << second;
        break;
    }
    case DfRuleLayout::Replace: {
        const int u = dfCount(rest.mid(2, 2));
        out.params << rest.left(2) << rest.mid(4, 2 * u) << rest.mid(4 + 2 * u + 2);
        break;
    }
    }
    qDebug() << "parseRuleCommand: cmd=" << out.code << "cmdParams=" << out.params;
    return out;
}
