#pragma once
// The edit commands of a data-format rule: composing one command from its parameter values,
// cutting a rule into its commands and reading one command back into its parameters. A command
// is its two-character code followed by its parameters in the code's fixed layout; CHAR values
// are two hex digits per character, KEY values four characters per key, NUM values decimal.
// Plain functions; any thread. Every input, however malformed, ends in time linear in its size.

#include <QString>
#include <QStringList>

struct RuleCommand
{
    QString code;       // the first two characters
    QStringList params; // in catalogue order
};

// The command text for `code` from one value per catalogue parameter (missing values count as
// empty), in upper case. The values are not checked. For E4 the count is the number of codes
// written: every code of the first half and as many of the second as the first holds.
QString composeRuleCommand(const QString &code, const QStringList &values);
// The commands of a rule in order. Each takes at least its two code characters; a count field
// that is not a number, or is negative, counts as 0.
QStringList splitRuleCommands(const QString &rule);
// The code and the parameters of one command.
RuleCommand parseRuleCommand(const QString &command);
