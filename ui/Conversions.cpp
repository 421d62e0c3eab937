/*
 * Converts between field texts and numbers, throwing ConversionError for a text it refuses.
 */
#include "ui/Conversions.h"

#include <climits>
#include <cmath>

#include "ui/Exception.h"

namespace korvel {

int StrToInt(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype firstDigit = i;
    // A sign alone leaves i at firstDigit, so "-" is refused below, as is "12a", where the scan
    // stops early.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    bool ok = i == text.size() && i > firstDigit;
    long long value = 0;
    if (ok)
        value = text.toLongLong(&ok, 10);
    // 2147483648 fits a long long but not an int, and is refused here.
    if (!ok || value < INT_MIN || value > INT_MAX)
        throw ConversionError("\"" + text.toStdString() + "\" is not a whole number");
    return static_cast<int>(value);
}

double StrToFloat(const QString& text, const QLocale& locale)
{
    QLocale strict = locale;
    // With this option "1,000" is refused in an English locale instead of being read as 1000.
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        throw ConversionError("\"" + text.toStdString() + "\" is not a number");
    return value;
}

QString FloatToStr(double value, const QLocale& locale)
{
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace korvel
