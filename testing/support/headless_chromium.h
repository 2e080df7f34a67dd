#pragma once

#include "platform/urls/url_opener.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace kestrova::testing {

// The system browser of the real-browser tests: Debian's chromium, headless,
// with a profile of its own in a temporary directory and its background
// services off, so it talks to nothing but the loopback page it is given.
class HeadlessChromium final : public UrlOpener {
public:
    // The chromium program, or an empty text when it is not installed.
    static QString program();

    HeadlessChromium();
    ~HeadlessChromium() override;

    bool open(const QUrl &address) override;
    QString errors() const;

private:
    QTemporaryDir _profile;
    std::unique_ptr<QProcess> _process;
};

} // namespace kestrova::testing
