#pragma once

#include "nas/fake_nas.h"
#include "platform/state/container.h"
#include "support/fake_active_route.h"
#include "support/test_secure_storage.h"

#include <QTemporaryDir>

namespace kestrova::testing {

// The file browser of a user signed in to a fake NAS on loopback ("nas-1",
// "Home NAS"), with a second NAS of the account ("Office NAS") that is
// offline: what the screens show in the benchmarks and screenshots.
class DemoFileBrowser {
public:
    static inline const QString activeNas = QStringLiteral("nas-1");

    DemoFileBrowser();
    ~DemoFileBrowser();

    FakeNas nas;
    Container container;
    FakeActiveRoute *route = nullptr;

    // Runs the event loop until the task is done.
    void wait(QCoro::Task<> task);

private:
    QTemporaryDir _dataDir;
    TestSecureStorage _storage;
};

} // namespace kestrova::testing
