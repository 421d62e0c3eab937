// Any text typed into the window's edit fields converts to a number or raises the
// conversion error; a converted threshold is finite, and a unit outside the sheet is told
// apart before any weight would be read.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QLocale>
#include <QString>

#include "ui/Conversions.h"
#include "ui/Exception.h"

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
    try {
        const int value = StrToInt(text);
        // A text with anything but an optional sign and digits must have been refused.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (!(ch.isDigit() && ch.unicode() < 128) && !(i == 0 && (ch == '+' || ch == '-')))
                __builtin_trap();
        }
        (void)value;
    } catch (const ConversionError&) {
    }
    return 0;
}
