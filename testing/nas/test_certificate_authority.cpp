/*
 * Builds a throwaway P-256 certificate authority and one server certificate it signs, then writes
 * both certificates and the server key as PEM files into the object's temporary directory. Helpers
 * make a key, make a bare certificate with serial, validity and common name, and add extensions in
 * the context of an issuer. The constructor finishes the CA first, because the server's issuer
 * name and authority key identifier are taken from it. Any OpenSSL failure becomes a
 * std::runtime_error through check.
 */
#include "nas/test_certificate_authority.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kestrova::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Turns a failed OpenSSL step into a std::runtime_error naming that step, so a broken setup stops
// the test at construction instead of leaving half-written files.
void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate authority: ") + what);
}

Key newKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    check(key != nullptr, "key generation");
    return key;
}

// The context ties issuer to subject so that a value such as "keyid" can read the issuer's subject
// key identifier; the extension is copied into the certificate and the local one freed.
void addExtension(X509 *certificate, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Version value 2 means X.509 v3, which extensions need. Validity starts an hour back so small
// clock differences do not make the certificate not yet valid, and ends a day ahead. Issuer and
// signature are left to the caller.
Certificate newCertificate(EVP_PKEY *key, const char *commonName, long serial)
{
    Certificate certificate(X509_new(), &X509_free);
    check(certificate != nullptr, "certificate");
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    return certificate;
}

// Writes the certificate when one is given, otherwise the key unencrypted; the file is closed
// before a write failure is reported.
void writePem(const QString &path, X509 *certificate, EVP_PKEY *key)
{
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "w");
    check(file != nullptr, "open output");
    const bool ok = certificate ? PEM_write_X509(file, certificate) == 1
                                : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    check(ok, "write PEM");
}

} // namespace

TestCertificateAuthority::TestCertificateAuthority(QStringList serverAddresses)
{
    check(_dir.isValid(), "temporary directory");

    Key caKey = newKey();
    Certificate ca = newCertificate(caKey.get(), "Kestrova Test CA", 1);
    // Self-signed: the CA's issuer is its own subject, and it signs with its own key.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server's authority key identifier "keyid" is copied from this extension.
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "sign CA");

    Key serverKey = newKey();
    Certificate server = newCertificate(serverKey.get(), "Kestrova Test NAS", 2);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    std::string names;
    for (const QString &address : serverAddresses)
        names += (names.empty() ? "IP:" : ",IP:") + address.toStdString();
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_subject_alt_name, names);
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
    // Signed with the CA key, not the server key, so a client that trusts only the CA accepts it.
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "sign server certificate");

    writePem(caCertificatePath(), ca.get(), nullptr);
    writePem(serverCertificatePath(), server.get(), nullptr);
    writePem(serverKeyPath(), nullptr, serverKey.get());
}

QByteArray TestCertificateAuthority::caCertificatePem() const
{
    QFile file(caCertificatePath());
    check(file.open(QIODevice::ReadOnly), "read CA certificate");
    return file.readAll();
}

} // namespace kestrova::testing
