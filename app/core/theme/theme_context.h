#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/theme_mode.h"
#include "platform/time/clock.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace kestrova {

class PlatformBrightness;

// The current theme as screens see it. It applies the theme mode (following the
// system's brightness in the system mode), animates every change of theme over
// 200 ms, and publishes the text roles, colour scheme, status colours, tones,
// chart colours, brightness-dependent colours, shadows and gradients to QML.
class ThemeContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    Q_PROPERTY(QColor canvas READ canvas NOTIFY themeChanged)
    Q_PROPERTY(QQmlPropertyMap *text READ text CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *colors READ colors CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *status READ status CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *tones READ tones CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *charts READ charts CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *appColors READ appColors CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *shadows READ shadows CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *gradients READ gradients CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *tokens READ tokens CONSTANT)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)

public:
    explicit ThemeContext(Container &container);
    ~ThemeContext() override;

    static ThemeContext *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The theme on screen now (between light and dark while a change runs).
    const AppTheme &current() const { return _current; }
    bool animating() const;

    bool dark() const { return _current.isDark(); }
    QColor canvas() const { return _current.canvas; }
    QQmlPropertyMap *text() const { return _text.get(); }
    QQmlPropertyMap *colors() const { return _colors.get(); }
    QQmlPropertyMap *status() const { return _status.get(); }
    QQmlPropertyMap *tones() const { return _tones.get(); }
    QQmlPropertyMap *charts() const { return _charts.get(); }
    QQmlPropertyMap *appColors() const { return _appColors.get(); }
    QQmlPropertyMap *shadows() const { return _shadows.get(); }
    QQmlPropertyMap *gradients() const { return _gradients.get(); }
    QQmlPropertyMap *tokens() const { return _tokens.get(); }

    // The application's theme mode by name ("system", "light", "dark").
    QString mode() const;
    void setMode(const QString &name);
    // The avatar menu's "Toggle theme": system, light, dark, system.
    Q_INVOKABLE void toggleMode();

signals:
    void themeChanged();
    void modeChanged();

private:
    const AppTheme &targetTheme() const;
    void retarget();
    void tick();
    void publish();

    ThemeModeState &_mode;
    PlatformBrightness &_brightness;
    Clock &_clock;
    std::unique_ptr<Timer> _timer;
    AppTheme _from;
    AppTheme _to;
    AppTheme _current;
    Timestamp _startedAt;

    std::unique_ptr<QQmlPropertyMap> _text;
    std::unique_ptr<QQmlPropertyMap> _colors;
    std::unique_ptr<QQmlPropertyMap> _status;
    std::unique_ptr<QQmlPropertyMap> _tones;
    std::unique_ptr<QQmlPropertyMap> _charts;
    std::unique_ptr<QQmlPropertyMap> _appColors;
    std::unique_ptr<QQmlPropertyMap> _shadows;
    std::unique_ptr<QQmlPropertyMap> _gradients;
    std::unique_ptr<QQmlPropertyMap> _tokens;
};

extern const Provider<ThemeContext> themeContextProvider;

} // namespace kestrova
