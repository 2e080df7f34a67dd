#include "core/theme/app_text_style.h"

#include "core/theme/color_lerp.h"

#include <QGuiApplication>

namespace kestrova {

QFont AppTextStyle::font() const
{
    QFont f = family.isEmpty() ? QGuiApplication::font() : QFont(family);
    f.setPixelSize(qRound(size));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // Qt 6.4 cannot switch OpenType features per font; Lato's default figures
    // are already tabular, so the flag needs nothing more here.
    return f;
}

AppTextStyle lerpTextStyle(const AppTextStyle &a, const AppTextStyle &b, double t)
{
    AppTextStyle result = t < 0.5 ? a : b;
    result.size = a.size + (b.size - a.size) * t;
    result.height = a.height + (b.height - a.height) * t;
    result.letterSpacing = a.letterSpacing + (b.letterSpacing - a.letterSpacing) * t;
    if (a.color && b.color)
        result.color = lerpColor(*a.color, *b.color, t);
    return result;
}

} // namespace kestrova
