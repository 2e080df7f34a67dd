/*
 * Drives the theme change and mirrors the on-screen theme into QML property maps. The constructor
 * settles on the target theme with no animation, fills the constant tokens and publishes once.
 * Later, a mode or brightness change calls retarget, which starts a repeating timer. Each tick
 * interpolates between _from and _to by the time elapsed on the injected clock and publishes
 * again. publish rewrites only the map entries whose values changed, then emits themeChanged,
 * which painted items use to repaint.
 */
#include "core/theme/theme_context.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_gradients.h"
#include "core/theme/app_shadows.h"
#include "core/theme/app_status_tone.h"
#include "core/theme/design_tokens.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_access.h"
#include "platform/qml/qml_container.h"

#include <QQmlEngine>

#include <algorithm>

namespace kestrova {
namespace {

// Frame interval of the theme change; 200 ms is a whole number of frames.
constexpr std::chrono::milliseconds frameInterval{10};

// Turns a text style into a plain map that QML reads by key. The color key exists only when the
// style sets a colour, so QML sees it as undefined otherwise.
QVariantMap textStyleValue(const AppTextStyle &style)
{
    QVariantMap value{{QStringLiteral("font"), style.font()},
                      {QStringLiteral("size"), style.size},
                      {QStringLiteral("weight"), style.weight},
                      {QStringLiteral("lineHeight"), style.lineHeight()},
                      {QStringLiteral("letterSpacing"), style.letterSpacing},
                      {QStringLiteral("tabular"), style.tabularFigures}};
    if (style.color)
        value.insert(QStringLiteral("color"), *style.color);
    return value;
}

// One map per shadow layer, in list order; an empty list gives an empty array.
QVariantList shadowValue(const ShadowList &shadows)
{
    QVariantList list;
    for (const BoxShadowSpec &s : shadows) {
        list.append(QVariantMap{{QStringLiteral("color"), s.color},
                                {QStringLiteral("x"), s.offset.x()},
                                {QStringLiteral("y"), s.offset.y()},
                                {QStringLiteral("blur"), s.blur},
                                {QStringLiteral("spread"), s.spread}});
    }
    return list;
}

QVariantMap gradientValue(const AppGradient &g)
{
    return {{QStringLiteral("top"), g.top}, {QStringLiteral("bottom"), g.bottom}};
}

using ShadowToken = ShadowList (*)(const AppTheme &);
// Name and accessor pairs. publish calls each accessor with the current theme, so a new shadow
// token needs only a row here.
constexpr std::pair<const char *, ShadowToken> shadowTokens[]{
    {"sm", &AppShadows::smOf},           {"card", &AppShadows::cardOf},     {"hero", &AppShadows::heroOf},
    {"raised", &AppShadows::raisedOf},   {"overlay", &AppShadows::overlayOf}, {"floating", &AppShadows::floatingOf},
    {"toggle", &AppShadows::toggleOf},   {"direct", &AppShadows::directOf}, {"relay", &AppShadows::relayOf},
    {"offline", &AppShadows::offlineOf},
};

using GradientToken = AppGradient (*)(const AppTheme &);
constexpr std::pair<const char *, GradientToken> gradientTokens[]{
    {"canvas", &AppGradients::canvasOf},
    {"sidebar", &AppGradients::sidebarOf},
    {"brandPanel", &AppGradients::brandPanelOf},
};

void set(QQmlPropertyMap &map, const QString &key, const QVariant &value)
{
    // Inserting only values that differ limits each tick's notifications to the keys whose values
    // actually moved.
    if (map.value(key) != value)
        map.insert(key, value);
}

} // namespace

// The timer is created from _clock, which is declared before it. The maps are owned here and
// handed to QML as constant pointers.
ThemeContext::ThemeContext(Container &container)
    : _mode(container.read(themeModeProvider)),
      _brightness(container.read(platformBrightnessProvider)),
      _clock(container.read(clockProvider)),
      _timer(_clock.createTimer()),
      _text(std::make_unique<QQmlPropertyMap>()),
      _colors(std::make_unique<QQmlPropertyMap>()),
      _status(std::make_unique<QQmlPropertyMap>()),
      _tones(std::make_unique<QQmlPropertyMap>()),
      _charts(std::make_unique<QQmlPropertyMap>()),
      _appColors(std::make_unique<QQmlPropertyMap>()),
      _shadows(std::make_unique<QQmlPropertyMap>()),
      _gradients(std::make_unique<QQmlPropertyMap>()),
      _tokens(std::make_unique<QQmlPropertyMap>())
{
    // All three themes start equal, so the first publish shows the target with no transition.
    _from = _to = _current = targetTheme();
    // Backdating the start by the full change duration means any tick before a retarget computes t
    // = 1 and stays on _to.
    _startedAt = _clock.now() - tokens::changeDuration;

    _tokens->insert(QStringLiteral("radiusSmall"), tokens::radiusSmall);
    _tokens->insert(QStringLiteral("radiusLarge"), tokens::radiusLarge);
    _tokens->insert(QStringLiteral("radiusPill"), tokens::radiusPill);
    _tokens->insert(QStringLiteral("pressDuration"), int(tokens::pressDuration.count()));
    _tokens->insert(QStringLiteral("changeDuration"), int(tokens::changeDuration.count()));
    _tokens->insert(QStringLiteral("skeletonPeriod"), int(tokens::skeletonPeriod.count()));
    _tokens->insert(QStringLiteral("snackBarDuration"), int(tokens::snackBarDuration.count()));
    _tokens->insert(QStringLiteral("minTapTarget"), tokens::minTapTarget);
    _tokens->insert(QStringLiteral("modalBreakpoint"), tokens::modalBreakpoint);
    _tokens->insert(QStringLiteral("modalMaxWidth"), tokens::modalMaxWidth);
    publish();

    // Repeating: the timer fires every frame until a tick reaches t = 1 and stops it.
    _timer->setSingleShot(false);
    connect(_timer.get(), &Timer::timeout, this, &ThemeContext::tick);
    // A mode change retargets and also notifies the mode property. A brightness change matters
    // only in system mode, which targetTheme checks.
    connect(&_mode, &ThemeModeState::changed, this, [this] {
        retarget();
        emit modeChanged();
    });
    connect(&_brightness, &PlatformBrightness::changed, this, &ThemeContext::retarget);
}

ThemeContext::~ThemeContext() = default;

// QML's singleton factory returns the container's shared context. It is marked C++-owned so the
// JavaScript engine never deletes it.
ThemeContext *ThemeContext::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto &context = containerOf(qmlEngine).read(themeContextProvider);
    QJSEngine::setObjectOwnership(&context, QJSEngine::CppOwnership);
    return &context;
}

bool ThemeContext::animating() const
{
    // Animating means the frame timer is running, from a retarget until the tick that reaches t =
    // 1.
    return _timer->isActive();
}

const AppTheme &ThemeContext::targetTheme() const
{
    const ThemeMode mode = _mode.value();
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && _brightness.isDark());
    return dark ? AppTheme::dark() : AppTheme::light();
}

void ThemeContext::retarget()
{
    const AppTheme &target = targetTheme();
    // Comparing darkness against _to rather than _current ignores a request for the theme already
    // being approached. For example, switching from system mode on a dark palette to dark mode
    // starts nothing.
    if (target.isDark() == _to.isDark())
        return;
    // A change during a change starts from what is on screen.
    _from = _current;
    _to = target;
    _startedAt = _clock.now();
    // t is measured from _startedAt rather than counted in ticks, so late or dropped frames do not
    // stretch the change.
    _timer->start(frameInterval);
}

void ThemeContext::tick()
{
    const auto elapsed = std::chrono::duration<double, std::milli>(_clock.now() - _startedAt).count();
    // With 200 ms, a tick at 50 ms gives t = 0.25. A late tick past 200 ms clamps to 1, and a
    // clock stepping backward clamps to 0.
    const double t = std::clamp(elapsed / double(tokens::changeDuration.count()), 0.0, 1.0);
    // The last step copies _to exactly rather than interpolating, so the final state equals the
    // target.
    _current = t >= 1.0 ? _to : AppTheme::lerp(_from, _to, t);
    if (t >= 1.0)
        _timer->stop();
    publish();
}

void ThemeContext::publish()
{
    const AppTheme &theme = _current;
    for (const auto &role : AppTextTheme::roles())
        set(*_text, QString::fromLatin1(role.name), textStyleValue(theme.text.*role.member));
    set(*_text, QStringLiteral("button"), textStyleValue(theme.buttonText()));

    for (const auto &role : ColorScheme::roles())
        set(*_colors, QString::fromLatin1(role.name), theme.colors.*role.member);
    set(*_colors, QStringLiteral("scrim"), theme.colors.scrimOrBlack());

    // Status and chart colours go through ThemeAccess, so a theme without its own set publishes
    // the light set.
    const StatusColors &status = ThemeAccess::status(theme);
    for (const auto &entry : StatusColors::entries())
        set(*_status, QString::fromLatin1(entry.name), status.*entry.member);

    // Each tone becomes one map of three colours, replaced as a whole when any of them changes.
    for (AppStatusTone tone : AppStatusToneColors::all()) {
        set(*_tones, AppStatusToneColors::name(tone),
            QVariantMap{{QStringLiteral("foreground"), AppStatusToneColors::foreground(tone, theme)},
                        {QStringLiteral("background"), AppStatusToneColors::background(tone, theme)},
                        {QStringLiteral("border"), AppStatusToneColors::border(tone, theme)}});
    }

    const AppChartColors &charts = ThemeAccess::charts(theme);
    QVariantList series;
    // Series colours become a JavaScript array in series order.
    for (const QColor &c : charts.series)
        series.append(c);
    set(*_charts, QStringLiteral("series"), series);
    set(*_charts, QStringLiteral("grid"), charts.grid);
    set(*_charts, QStringLiteral("axisLabel"), textStyleValue(charts.axisLabel));

    set(*_appColors, QStringLiteral("hover"), AppColors::hoverOf(theme));
    set(*_appColors, QStringLiteral("hoverScrim"), AppColors::hoverScrimOf(theme));
    set(*_appColors, QStringLiteral("skeletonHighlight"), AppColors::skeletonHighlightOf(theme));
    set(*_appColors, QStringLiteral("trackWell"), AppColors::trackWellOf(theme));

    for (const auto &[name, shadows] : shadowTokens)
        set(*_shadows, QString::fromLatin1(name), shadowValue(shadows(theme)));
    for (const auto &[name, gradient] : gradientTokens)
        set(*_gradients, QString::fromLatin1(name), gradientValue(gradient(theme)));

    // Emitted even when no value changed, so painted items repaint on every publish.
    emit themeChanged();
}

QString ThemeContext::mode() const
{
    return themeModeName(_mode.value());
}

void ThemeContext::setMode(const QString &name)
{
    // An unknown name sets system mode, because decodeThemeMode returns system for it.
    _mode.set(decodeThemeMode(name));
}

void ThemeContext::toggleMode()
{
    _mode.set(nextThemeMode(_mode.value()));
}

const Provider<ThemeContext> themeContextProvider{
    "themeContext", [](Container &c) { return std::make_unique<ThemeContext>(c); }};

} // namespace kestrova
