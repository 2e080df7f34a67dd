/*
 * Declares the value type from which the report QML takes its colours, fonts and sizes, and the
 * function that fills it from an AppTheme. bugReportThemeOf sets the colours and fonts. The
 * integer sizes are fixed defaults that it leaves untouched. The overlay controller holds one copy
 * and replaces it whenever the app theme changes.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

struct AppTheme;

// What the report UI (pull tab, sheet, notice) draws with, taken from the
// application's theme so that the report looks like the rest of the app.
struct BugReportTheme {
    // As a gadget registered as a QML value type, each member is reachable from QML through its
    // MEMBER property.
    Q_GADGET
    QML_VALUE_TYPE(bugReportTheme)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor raisedSurface MEMBER raisedSurface)
    Q_PROPERTY(QColor mutedText MEMBER mutedText)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor scrim MEMBER scrim)
    Q_PROPERTY(QFont title MEMBER title)
    Q_PROPERTY(QFont body MEMBER body)
    Q_PROPERTY(QFont label MEMBER label)
    Q_PROPERTY(int gap MEMBER gap)
    Q_PROPERTY(int padding MEMBER padding)
    Q_PROPERTY(int smallRadius MEMBER smallRadius)
    Q_PROPERTY(int radius MEMBER radius)
    Q_PROPERTY(int iconSize MEMBER iconSize)
    Q_PROPERTY(int tabWidth MEMBER tabWidth)
    Q_PROPERTY(int tabHeight MEMBER tabHeight)
    Q_PROPERTY(int sheetMaxWidth MEMBER sheetMaxWidth)
    Q_PROPERTY(int thumbnailSize MEMBER thumbnailSize)

public:
    QColor surface;
    QColor onSurface;
    QColor raisedSurface;
    QColor mutedText;
    QColor primary;
    QColor onPrimary;
    QColor outline;
    QColor error;
    QColor scrim;
    QFont title;
    QFont body;
    QFont label;
    int gap = 8;
    int padding = 16;
    int smallRadius = 6;
    int radius = 8;
    int iconSize = 24;
    // These are the same values as the overlay controller's tabWidth and tabHeight constants,
    // which are declared separately.
    int tabWidth = 44;
    int tabHeight = 18;
    int sheetMaxWidth = 560;
    int thumbnailSize = 96;

    // The defaulted equality compares every colour, font and size member.
    bool operator==(const BugReportTheme &) const = default;
};

BugReportTheme bugReportThemeOf(const AppTheme &theme);

} // namespace kestrova
