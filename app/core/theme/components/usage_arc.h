#pragma once

#include "core/theme/components/themed_painted_item.h"

#include <QColor>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kestrova {

// The ring of the usage gauges: the full track, and over it an arc from
// 12 o'clock clockwise for the used share, with round ends. The share is
// drawn limited to 0..1; its colour follows the used share (neutral when the
// share is unknown) unless `fillColor` is given, and the track is the
// theme's track well unless `trackColor` is given.
class UsageArc : public ThemedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A number, or undefined when the usage is unknown.
    Q_PROPERTY(QVariant fraction READ fraction WRITE setFraction NOTIFY changed)
    Q_PROPERTY(QVariant fillColor READ fillColor WRITE setFillColor NOTIFY changed)
    Q_PROPERTY(QVariant trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
    Q_PROPERTY(qreal ringWidth READ ringWidth WRITE setRingWidth NOTIFY changed)
    Q_PROPERTY(QColor effectiveFill READ effectiveFill NOTIFY changed)
    Q_PROPERTY(QColor effectiveTrack READ effectiveTrack NOTIFY changed)
    Q_PROPERTY(qreal drawnFraction READ drawnFraction NOTIFY changed)

public:
    explicit UsageArc(QQuickItem *parent = nullptr);

    QVariant fraction() const;
    void setFraction(const QVariant &fraction);
    QVariant fillColor() const { return _fill ? QVariant(*_fill) : QVariant(); }
    void setFillColor(const QVariant &color);
    QVariant trackColor() const { return _track ? QVariant(*_track) : QVariant(); }
    void setTrackColor(const QVariant &color);
    qreal ringWidth() const { return _ringWidth; }
    void setRingWidth(qreal width);

    QColor effectiveFill() const;
    QColor effectiveTrack() const;
    qreal drawnFraction() const;

    void paint(QPainter *painter) override;

signals:
    void changed();

protected:
    void themeChanged() override;

private:
    void apply();

    std::optional<double> _fraction;
    std::optional<QColor> _fill;
    std::optional<QColor> _track;
    qreal _ringWidth = 4;
};

} // namespace kestrova
