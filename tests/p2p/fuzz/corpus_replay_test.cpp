#include "fuzz_targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace ksv {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> corpus(const std::string &name)
{
    std::vector<Bytes> inputs;
    for (const auto &entry : std::filesystem::directory_iterator(std::string(KSV_FUZZ_CORPUS_DIR) + "/" + name)) {
        std::ifstream file(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return inputs;
}

// Seeds and a bounded run of deterministic mutations of them: where clang's
// libFuzzer is missing this still walks the decoders over odd inputs.
void replay(const std::string &name, void (*target)(const std::uint8_t *, std::size_t), int mutations)
{
    const auto seeds = corpus(name);
    ASSERT_FALSE(seeds.empty());
    for (const Bytes &seed : seeds)
        target(seed.data(), seed.size());

    std::mt19937 random(20240601);
    for (int i = 0; i < mutations; ++i) {
        Bytes input = seeds[random() % seeds.size()];
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const auto at = input.empty() ? 0 : random() % input.size();
            switch (random() % 4) {
            case 0:
                if (!input.empty())
                    input[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 1:
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
                break;
            case 2:
                input.resize(at);
                break;
            default:
                if (!input.empty())
                    input[at] = static_cast<std::uint8_t>(random());
            }
        }
        target(input.data(), input.size());
    }
}

TEST(FuzzCorpusReplayTest, StunParser)
{
    replay("stun_parser", fuzz::stunParser, 50000);
}

TEST(FuzzCorpusReplayTest, AnswerDecoder)
{
    replay("answer_decoder", fuzz::answerDecoder, 20000);
}

} // namespace
} // namespace ksv
