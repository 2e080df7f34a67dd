#pragma once

#include "nas/fake_discovery_nas.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrova::testing {

// A certificate authority made when a test starts, with one server
// certificate it signed. Keys and certificates are PEM files in a temporary
// directory that disappears with the object; nothing is committed.
class TestCertificateAuthority {
public:
    // The server certificate names these loopback IP addresses.
    explicit TestCertificateAuthority(QStringList serverAddresses = {QStringLiteral("127.0.0.1")});

    QString caCertificatePath() const { return _dir.filePath(QStringLiteral("ca.pem")); }
    QString serverCertificatePath() const { return _dir.filePath(QStringLiteral("server.pem")); }
    QString serverKeyPath() const { return _dir.filePath(QStringLiteral("server-key.pem")); }
    NasTls tls() const { return {serverCertificatePath(), serverKeyPath()}; }
    // The CA certificate in PEM form, for a client to trust.
    QByteArray caCertificatePem() const;

private:
    QTemporaryDir _dir;
};

} // namespace kestrova::testing
