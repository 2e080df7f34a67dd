#pragma once

#include "platform/state/provider.h"

#include <QUrl>

namespace kestrova {

// Opens web addresses in the system's default browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the browser could not be started.
    virtual bool open(const QUrl &address) = 0;
};

class SystemUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &address) override;
};

extern const Provider<UrlOpener> urlOpenerProvider;

} // namespace kestrova
