#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <span>

namespace kestrova {

// One location pattern of the application and the screen it shows. Segments
// starting with ":" take one path segment as a parameter.
struct RouteDef {
    QString pattern;
    // The screen's name; it picks the screen (see RouteScreens).
    QString screen;
    QString title;
    // The shell branch the route belongs to, or none for the root navigator.
    std::optional<int> branch;
    // Routes whose screen needs an object passed along ("extra") of this type;
    // without it they go to `missingExtraRedirect`.
    const char *extraType = nullptr;
    QString missingExtraRedirect;
};

inline constexpr int shellBranchCount = 6;

// Every route: the shell's branch routes first (branch order), then the routes
// on the root navigator in declaration order.
std::span<const RouteDef> routeTable();

// The location each shell branch starts at.
QString branchRootLocation(int branch);

// A location taken apart: the path as written (still percent-encoded), the
// matching route, its decoded path parameters and the decoded query.
struct RouteMatch {
    QString location;
    QString path;
    const RouteDef *route = nullptr;
    QMap<QString, QString> params;
    QUrlQuery query;

    QString queryValue(const QString &key) const;
};

// Splits off the query and matches the path segment by segment; parameters are
// decoded only after matching, so an id holding "/", "?", "&" or ".." never
// changes which route matches. Nothing matches: `route` is null.
RouteMatch matchLocation(const QString &location);

} // namespace kestrova
