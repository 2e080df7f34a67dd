#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// One bar of a loading skeleton: a rounded box painted with a horizontal
// gradient track, highlight, track (stops 0.1, 0.5, 0.9) that is shifted
// sideways by (2 * progress - 1) times the bar's width, so the highlight sweeps
// from one bar width left to one bar width right during every cycle.
class SkeletonBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY appearanceChanged)
    Q_PROPERTY(qreal shift READ shift NOTIFY progressChanged)

public:
    explicit SkeletonBar(QQuickItem *parent = nullptr);

    qreal progress() const { return _progress; }
    void setProgress(qreal progress);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    QColor trackColor() const { return _track; }
    void setTrackColor(const QColor &color);
    QColor highlightColor() const { return _highlight; }
    void setHighlightColor(const QColor &color);

    // How far the gradient is moved to the right, in logical pixels.
    qreal shift() const { return (2 * _progress - 1) * width(); }

    void paint(QPainter *painter) override;

signals:
    void progressChanged();
    void appearanceChanged();

private:
    void setColor(QColor &field, const QColor &color);

    qreal _progress = 0;
    qreal _radius = 0;
    QColor _track;
    QColor _highlight;
};

} // namespace kestrova
