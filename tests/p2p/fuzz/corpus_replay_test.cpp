/*
 * Replays each saved fuzz corpus through the same entry points the fuzzers use, so corpus inputs
 * run as ordinary tests.
 */
#include "fuzz_targets.h"
#include "support/fuzz_replay.h"

#include "support/beside_test_program.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

using kestrova::testing::replayFuzzCorpus;

// Each test appends its target's subdirectory to this directory.
const std::string corpus = kestrova::testing::besideTestProgram(KSV_FUZZ_CORPUS_DIR);

TEST(FuzzCorpusReplayTest, StunParser)
{
    replayFuzzCorpus(corpus + "/stun_parser", fuzz::stunParser, 50000);
}

TEST(FuzzCorpusReplayTest, AnswerDecoder)
{
    replayFuzzCorpus(corpus + "/answer_decoder", fuzz::answerDecoder, 20000);
}

TEST(FuzzCorpusReplayTest, LoopbackRequest)
{
    replayFuzzCorpus(corpus + "/loopback_request", fuzz::loopbackRequest, 50000);
}

} // namespace
} // namespace ksv
