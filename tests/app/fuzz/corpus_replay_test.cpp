/*
 * Replays each saved fuzz corpus through the same entry points the libFuzzer programs use, so a
 * failed check fails the test.
 */
#include "fuzz_targets.h"
#include "support/beside_test_program.h"
#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::replayFuzzCorpus;

// The corpus folder is resolved relative to the test program, and each test appends its target's
// subfolder.
const std::string corpus = testing::besideTestProgram(KESTROVA_FUZZ_CORPUS_DIR);

TEST(AppFuzzCorpusReplayTest, DnsMessage)
{
    replayFuzzCorpus(corpus + "/dns_message", fuzz::dnsMessage, 50000);
}

TEST(AppFuzzCorpusReplayTest, SseFramer)
{
    replayFuzzCorpus(corpus + "/sse_framer", fuzz::sseFramer, 2000);
}

TEST(AppFuzzCorpusReplayTest, JsonDocuments)
{
    replayFuzzCorpus(corpus + "/json_documents", fuzz::jsonDocuments, 5000);
}

TEST(AppFuzzCorpusReplayTest, Timestamp)
{
    replayFuzzCorpus(corpus + "/timestamp", fuzz::timestamp, 50000);
}

TEST(AppFuzzCorpusReplayTest, Jwt)
{
    replayFuzzCorpus(corpus + "/jwt", fuzz::jwt, 5000);
}

} // namespace
} // namespace kestrova
