#include "internal/p2p/loopback.h"

#include "p2p/dialed_nas.h"
#include "p2p/plain_http_client.h"
#include "p2p/recording_logger.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using testing::DialedNas;
using testing::FakeNasRoutes;
using testing::PlainHttpClient;
using testing::SelfSignedCertificate;

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nas.client()) << nas.client().error().text();
        auto started = Loopback::serve(*nas.client(), [this] { return now; }, log);
        ASSERT_TRUE(started) << started.error().text();
        proxy = *started;
    }

    void TearDown() override
    {
        if (proxy.loopback)
            proxy.loopback->close();
    }

    std::string base() const { return "/" + proxy.pathToken; }

    SelfSignedCertificate certificate;
    DialedNas nas{certificate, certificate.pin()};
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    testing::RecordingLogger log;
    Loopback::Started proxy;
};

TEST_F(LoopbackTest, ForwardsUnderThePathToken)
{
    PlainHttpClient client(proxy.port);
    const auto health = client.request("GET", base() + "/api/v1/health?device_id=nas-fake-0001");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(nlohmann::json::parse(health->body)["status"], "ok");
    const auto requests = nas.server().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/v1/health?device_id=nas-fake-0001");
    EXPECT_EQ(requests[0].authority, "kestrova-p2p");
}

} // namespace
} // namespace ksv
