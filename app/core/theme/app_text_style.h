#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace kestrova {

// One text role: family (empty keeps the platform's default), size in logical
// pixels, weight, line height as a multiple of the size and letter spacing in
// logical pixels. A role sets no colour unless a control gives it one.
struct AppTextStyle {
    QString family;
    double size = 14;
    int weight = 400;
    double height = 1.0;
    double letterSpacing = 0;
    bool tabularFigures = false;
    std::optional<QColor> color;

    // The line box height in logical pixels.
    double lineHeight() const { return size * height; }
    QFont font() const;

    AppTextStyle withSize(double s) const { auto c = *this; c.size = s; return c; }
    AppTextStyle withWeight(int w) const { auto c = *this; c.weight = w; return c; }
    AppTextStyle withColor(QColor c) const { auto copy = *this; copy.color = c; return copy; }

    bool operator==(const AppTextStyle &) const = default;
};

// Text styles interpolate sizes and spacing; family and flags switch halfway.
AppTextStyle lerpTextStyle(const AppTextStyle &a, const AppTextStyle &b, double t);

// Tabular figures: digits of equal width, for counters, sizes, codes and statistics.
struct NumericStyle {
    static AppTextStyle tabular(AppTextStyle style)
    {
        style.tabularFigures = true;
        return style;
    }
};

} // namespace kestrova
