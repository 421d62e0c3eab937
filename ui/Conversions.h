// Conversions between the texts of the edit fields and numbers. They are strict: a text
// that is not exactly a number raises ConversionError.
#pragma once

#include <QLocale>
#include <QString>

namespace korvel {

// The integer spelt by `text`: an optional sign followed by decimal digits, nothing else
// (no blanks); it must fit an int.
int StrToInt(const QString& text);

// The number spelt by `text` in `locale`: an optional sign, digits with the locale's
// decimal separator, an optional exponent, blanks around it allowed; no group
// separators, nothing else. Infinities and NaN are refused.
double StrToFloat(const QString& text, const QLocale& locale = QLocale());

// `value` written the shortest way that reads back exactly, with `locale`'s decimal
// separator ("0,05" or "0.05").
QString FloatToStr(double value, const QLocale& locale = QLocale());

}  // namespace korvel
