/*
 * Checks a pattern by compiling it with QRegularExpression; error and offset are optional outputs,
 * written only on failure.
 */
#include "widgets/RegExpWidget.h"

#include "base/ZDI18nUtil.h"

#include <QRegularExpression>

bool RegExpWidget::checkPattern(const QString &pattern, QString *error, int *offset)
{
    const QRegularExpression re(pattern);
    if (re.isValid())
        return true;
    if (error)
        *error = translateText(QStringLiteral("#IDS_REGEXP_ERROR_REGEX")) + QLatin1Char(':')
                 + translateText(QLatin1Char('#') + re.errorString());
    if (offset)
        *offset = re.patternErrorOffset();
    return false;
}
