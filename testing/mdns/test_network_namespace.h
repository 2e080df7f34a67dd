#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <stdexcept>

namespace kestrova::testing {

// A command of the test network failed; the message says which and why.
class TestNetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A network namespace of the test's own with one multicast link in it: a veth
// pair whose first end holds `address`/24 (the peer end stays without an
// address). Whatever runs inside sends only to that link, never to the
// computer's networks. Needs root and iproute2; the constructor throws
// TestNetworkError with the reason when the namespace cannot be made.
//
// A namespace made `withoutLink` has only its loopback until another one's
// link reaches into it (`extendLinkInto`): two namespaces on one link, as two
// computers on one network.
class TestNetworkNamespace {
public:
    enum class Link { own, withoutLink };

    explicit TestNetworkNamespace(QString address = QStringLiteral("198.18.0.1"), Link link = Link::own);
    ~TestNetworkNamespace();

    TestNetworkNamespace(const TestNetworkNamespace &) = delete;
    TestNetworkNamespace &operator=(const TestNetworkNamespace &) = delete;

    const QString &name() const { return _name; }
    const QString &address() const { return _address; }
    // The link the address is on.
    static QString interfaceName() { return QStringLiteral("kestrova0"); }

    // The command line (program first) that runs `program` inside the namespace.
    QStringList command(const QString &program, const QStringList &arguments) const;
    // Runs `program` inside and returns what it printed; throws
    // TestNetworkError when it fails or outlasts `limit`.
    QByteArray run(const QString &program, const QStringList &arguments, std::chrono::milliseconds limit) const;

    // Moves the peer end of this namespace's link into `other`, where it holds
    // other's address/24.
    void extendLinkInto(const TestNetworkNamespace &other) const;

private:
    QString _name;
    QString _address;
};

} // namespace kestrova::testing
