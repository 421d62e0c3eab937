// Any text typed into the window's edit fields converts to a number or raises the
// conversion error; a converted threshold is finite; and a converted row or column is
// taken by IsUnitOfSheet (which the window asks before any weight is read) as on the
// sheet exactly when the text spells 0 … 71.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QLocale>
#include <QString>

#include "model/ReceptiveField.h"
#include "ui/Conversions.h"
#include "ui/Exception.h"

using namespace korvel;

namespace {
// Whether `text` spells a row or column of the 72 × 72 sheet, read here digit by digit:
// an optional sign, then one or more ASCII digits, of value 0 … 71 ("-0" included).
bool SpellsSheetIndex(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return false;
    long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch < u'0' || ch > u'9')
            return false;
        value = std::min(value * 10 + (ch - u'0'), 1000L);
    }
    return negative ? value == 0 : value <= 71;
}

// One network for the whole run: IsUnitOfSheet reads its sheet size.
const KORVEL& Network()
{
    static const KORVEL* const net = new KORVEL;
    return *net;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        try {
            if (!std::isfinite(StrToFloat(text, locale)))
                __builtin_trap();
        } catch (const ConversionError&) {
        }
    }
    const bool onSheet = SpellsSheetIndex(text);
    try {
        const int value = StrToInt(text);
        // A text with anything but an optional sign and digits must have been refused.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (!(ch.isDigit() && ch.unicode() < 128) && !(i == 0 && (ch == '+' || ch == '-')))
                __builtin_trap();
        }
        // As a row and as a column, beside rows and columns on the sheet and off it.
        const KORVEL& net = Network();
        for (const int other : {0, 35, 71})
            if (IsUnitOfSheet(net, value, other) != onSheet || IsUnitOfSheet(net, other, value) != onSheet)
                __builtin_trap();
        for (const int off : {-1, 72, -2147483647 - 1, 2147483647})
            if (IsUnitOfSheet(net, value, off) || IsUnitOfSheet(net, off, value))
                __builtin_trap();
    } catch (const ConversionError&) {
        // Every row or column of the sheet can be typed.
        if (onSheet)
            __builtin_trap();
    }
    return 0;
}
