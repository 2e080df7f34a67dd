#include "internal/p2p/certificate_pin.h"
#include "internal/p2p/h3_client.h"

#include "p2p/dialed_nas.h"

#include <gtest/gtest.h>

#include <thread>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using testing::DialedNas;
using testing::SelfSignedCertificate;

TEST(H3ClientTest, DialsTheNasWhoseKeyHasThePin)
{
    const SelfSignedCertificate certificate;
    DialedNas nas(certificate, certificate.pin());
    ASSERT_TRUE(nas.client()) << nas.client().error().text();
}

} // namespace
} // namespace ksv
