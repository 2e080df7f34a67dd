/*
 * Maps each status tone to its colours and name through a table indexed by the tone's value.
 * Foreground and background are member pointers into the theme's status colours. Danger has none
 * and takes the colour scheme's error colours instead. Names convert both ways, and all() lists
 * the tones in a fixed order.
 */
#include "core/theme/app_status_tone.h"

#include "core/theme/theme_access.h"

#include <array>

namespace kestrova {
namespace {

using Tone = AppStatusTone;
using S = StatusColors;

// Each tone's foreground and background among the status colours; danger
// alone takes the colour scheme's error colours instead.
struct ToneSpec {
    Tone tone;
    const char *name;
    // Applied with .* to the theme's StatusColors; null for danger.
    QColor S::*foreground;
    QColor S::*background;
};

// spec() indexes this table by the tone's value, so entries follow the enum's order.
constexpr std::array<ToneSpec, 7> tones{{
    {Tone::neutral, "neutral", &S::neutral, &S::neutralContainer},
    {Tone::success, "success", &S::success, &S::successContainer},
    {Tone::warning, "warning", &S::warning, &S::warningContainer},
    {Tone::info, "info", &S::info, &S::infoContainer},
    {Tone::danger, "danger", nullptr, nullptr},
    {Tone::accent, "accent", &S::accent, &S::accentContainer},
    {Tone::direct, "direct", &S::direct, &S::directContainer},
}};
// The order all() returns, matching the table's.
constexpr std::array<Tone, 7> toneOrder{Tone::neutral, Tone::success, Tone::warning, Tone::info,
                                        Tone::danger,  Tone::accent,  Tone::direct};

const ToneSpec &spec(Tone tone)
{
    // A plain index by the tone's numeric value, with no search.
    return tones[static_cast<std::size_t>(tone)];
}

} // namespace

QColor AppStatusToneColors::foreground(AppStatusTone tone, const AppTheme &theme)
{
    // Checked before spec(), because danger's member pointers are null.
    if (tone == Tone::danger)
        return theme.colors.error;
    return ThemeAccess::status(theme).*spec(tone).foreground;
}

QColor AppStatusToneColors::background(AppStatusTone tone, const AppTheme &theme)
{
    // Falls back to the error colour when the scheme's error container is not a valid colour.
    if (tone == Tone::danger)
        return theme.colors.errorContainer.isValid() ? theme.colors.errorContainer : theme.colors.error;
    return ThemeAccess::status(theme).*spec(tone).background;
}

QColor AppStatusToneColors::border(AppStatusTone tone, const AppTheme &theme)
{
    // Neutral borders use the outline colour; every other tone uses its foreground, which for
    // danger is the error colour.
    return tone == Tone::neutral ? theme.colors.outline : foreground(tone, theme);
}

QString AppStatusToneColors::name(AppStatusTone tone)
{
    return QString::fromLatin1(spec(tone).name);
}

std::optional<AppStatusTone> AppStatusToneColors::fromName(const QString &name)
{
    for (const ToneSpec &t : tones) {
        // Exact, case-sensitive comparison; an unknown name gives nullopt.
        if (name == QLatin1String(t.name))
            return t.tone;
    }
    return std::nullopt;
}

std::span<const AppStatusTone> AppStatusToneColors::all()
{
    return toneOrder;
}

} // namespace kestrova
