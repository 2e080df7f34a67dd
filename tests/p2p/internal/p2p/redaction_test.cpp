/*
 * Tests the helpers that keep secrets out of logs. redactSignalURL replaces the value after each
 * signal marker with REDACTED, redactAfter does the same after any given marker, sessionLogID
 * shortens session ids, and redactErr wraps a redacted cause as a signal error.
 */
#include "internal/p2p/redaction.h"
#include "internal/p2p/signal_client.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

TEST(RedactionTest, HidesTheValueAfterEveryMarker)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/v1/signal/KEY/ws?role=client", "/v1/signal/REDACTED/ws?role=client"},
        {"https://s.example/v1/signal/KEY", "https://s.example/v1/signal/REDACTED"},
        {"Post \"https://s/v1/signal/KEY/sessions/x/offer\": refused", "Post \"https://s/v1/signal/REDACTED/sessions/x/offer\": refused"},
        {"/v1/signal/K1?x /v1/signal/K2&y /v1/signal/K3\"z", "/v1/signal/REDACTED?x /v1/signal/REDACTED&y /v1/signal/REDACTED\"z"},
        {"/v1/signal/K\tz /v1/signal/K\nz /v1/signal/K'z", "/v1/signal/REDACTED\tz /v1/signal/REDACTED\nz /v1/signal/REDACTED'z"},
        {"no marker here", "no marker here"},
        {"/v1/signal/", "/v1/signal/REDACTED"},
    };
    // The cases show that the hidden value ends at /, ?, &, a double quote, a tab, a newline or an
    // apostrophe, and that an empty value at the very end still gets the placeholder.
    for (const auto &[text, redacted] : cases)
        EXPECT_EQ(redactSignalURL(text), redacted) << text;
    EXPECT_EQ(redactAfter("token=abc&x=1", "token="), "token=REDACTED&x=1");
}

TEST(RedactionTest, SessionIdsAreCutToEightCharacters)
{
    // Twenty-two characters go in and the first eight come out; a shorter id passes through whole.
    EXPECT_EQ(sessionLogID("AbCdEfGhIjKlMnOpQrStUv"), "AbCdEfGh");
    EXPECT_EQ(sessionLogID("short"), "short");
}

TEST(RedactionTest, SignalErrorsWrapTheRedactedCause)
{
    const Error error = redactErr("send offer", Error(ErrorKind::other, "dial /v1/signal/KEY/sessions/1/offer: refused"));
    EXPECT_EQ(error.text(), "p2p signal: send offer: dial /v1/signal/REDACTED/sessions/1/offer: refused");
    EXPECT_TRUE(error.is(ErrorKind::signal));
}

} // namespace
} // namespace ksv
