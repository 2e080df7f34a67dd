/*
 * Swaps the process-wide default TLS configuration for a copy whose CA list holds only the test
 * CA, and restores the saved one on destruction.
 */
#include "nas/trusted_test_ca.h"

#include <QSslCertificate>

namespace kestrova::testing {

TrustedTestCa::TrustedTestCa(const TestCertificateAuthority &ca) : _previous(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusted = _previous;
    trusted.setCaCertificates(QSslCertificate::fromData(ca.caCertificatePem()));
    QSslConfiguration::setDefaultConfiguration(trusted);
}

TrustedTestCa::~TrustedTestCa()
{
    QSslConfiguration::setDefaultConfiguration(_previous);
}

} // namespace kestrova::testing
