#pragma once

#include <QColor>

#include <span>

namespace kestrova {

// The 22 named state colours every theme carries; screens read these instead
// of hard-coding a state colour.
struct StatusColors {
    QColor success;
    QColor successContainer;
    QColor successStrong;
    QColor warning;
    QColor warningContainer;
    QColor caution;
    QColor dangerSubtle;
    QColor info;
    QColor infoContainer;
    QColor accent;
    QColor accentContainer;
    QColor direct;
    QColor directContainer;
    QColor neutral;
    QColor neutralContainer;
    QColor online;
    QColor offline;
    QColor idle;
    QColor badge;
    QColor onHero;
    QColor onHeroMuted;
    QColor muted;

    static const StatusColors &light();
    static const StatusColors &dark();

    // Every colour interpolated toward `other` at t; without another set, this one.
    StatusColors lerp(const StatusColors *other, double t) const;

    bool operator==(const StatusColors &) const = default;

    struct Entry {
        const char *name;
        QColor StatusColors::*member;
    };
    // The colours with their names, in table order.
    static std::span<const Entry> entries();
};

} // namespace kestrova
