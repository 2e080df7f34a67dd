#pragma once

#include <QObject>

namespace kestrova {

class ReportBreadcrumbTrail;

// Records "paused" and "resumed" when the application goes to the background
// and comes back.
class LifecycleBreadcrumbs final : public QObject {
    Q_OBJECT
public:
    explicit LifecycleBreadcrumbs(ReportBreadcrumbTrail &trail) : _trail(trail) {}

    void attach();
    void detach();
    bool isAttached() const { return _attached; }

    void onStateChanged(Qt::ApplicationState state);

private:
    ReportBreadcrumbTrail &_trail;
    bool _attached = false;
};

} // namespace kestrova
