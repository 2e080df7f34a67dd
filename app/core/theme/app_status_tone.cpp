#include "core/theme/app_status_tone.h"

#include "core/theme/theme_access.h"

#include <array>

namespace kestrova {
namespace {

using Tone = AppStatusTone;

constexpr std::array<Tone, 7> toneOrder{Tone::neutral, Tone::success, Tone::warning, Tone::info,
                                        Tone::danger,  Tone::accent,  Tone::direct};
constexpr std::array<const char *, 7> toneNames{"neutral", "success", "warning", "info",
                                                "danger",  "accent",  "direct"};

} // namespace

QColor AppStatusToneColors::foreground(AppStatusTone tone, const AppTheme &theme)
{
    const StatusColors &s = ThemeAccess::status(theme);
    switch (tone) {
    case Tone::neutral:
        return s.neutral;
    case Tone::success:
        return s.success;
    case Tone::warning:
        return s.warning;
    case Tone::info:
        return s.info;
    case Tone::danger:
        return theme.colors.error;
    case Tone::accent:
        return s.accent;
    case Tone::direct:
        return s.direct;
    }
    return s.neutral;
}

QColor AppStatusToneColors::background(AppStatusTone tone, const AppTheme &theme)
{
    const StatusColors &s = ThemeAccess::status(theme);
    switch (tone) {
    case Tone::neutral:
        return s.neutralContainer;
    case Tone::success:
        return s.successContainer;
    case Tone::warning:
        return s.warningContainer;
    case Tone::info:
        return s.infoContainer;
    case Tone::danger:
        return theme.colors.errorContainer.isValid() ? theme.colors.errorContainer : theme.colors.error;
    case Tone::accent:
        return s.accentContainer;
    case Tone::direct:
        return s.directContainer;
    }
    return s.neutralContainer;
}

QColor AppStatusToneColors::border(AppStatusTone tone, const AppTheme &theme)
{
    return tone == Tone::neutral ? theme.colors.outline : foreground(tone, theme);
}

QString AppStatusToneColors::name(AppStatusTone tone)
{
    return QString::fromLatin1(toneNames[static_cast<std::size_t>(tone)]);
}

std::optional<AppStatusTone> AppStatusToneColors::fromName(const QString &name)
{
    for (std::size_t i = 0; i < toneNames.size(); ++i) {
        if (name == QLatin1String(toneNames[i]))
            return toneOrder[i];
    }
    return std::nullopt;
}

std::span<const AppStatusTone> AppStatusToneColors::all()
{
    return toneOrder;
}

} // namespace kestrova
