#pragma once

#include "nas/test_certificate_authority.h"

#include <QSslConfiguration>

namespace kestrova::testing {

// While it lives, the process's TLS clients trust the test CA and nothing
// else; the previous default comes back when it goes.
class TrustedTestCa {
public:
    explicit TrustedTestCa(const TestCertificateAuthority &ca);
    ~TrustedTestCa();
    TrustedTestCa(const TrustedTestCa &) = delete;
    TrustedTestCa &operator=(const TrustedTestCa &) = delete;

private:
    QSslConfiguration _previous;
};

} // namespace kestrova::testing
