#pragma once

// The corpus replay of the fuzz targets, for builds without clang's libFuzzer:
// every seed of a target's corpus, then a bounded run of deterministic
// mutations of them. Plain C++ and GoogleTest: the P2P suites use it too.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kestrova::testing {

using FuzzInput = std::vector<std::uint8_t>;

inline std::vector<FuzzInput> fuzzCorpus(const std::string &folder)
{
    std::vector<FuzzInput> inputs;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return inputs;
}

inline void replayFuzzCorpus(const std::string &folder, void (*target)(const std::uint8_t *, std::size_t),
                             int mutations)
{
    const auto seeds = fuzzCorpus(folder);
    ASSERT_FALSE(seeds.empty()) << folder;
    for (const FuzzInput &seed : seeds)
        target(seed.data(), seed.size());

    std::mt19937 random(20240601);
    for (int i = 0; i < mutations; ++i) {
        FuzzInput input = seeds[random() % seeds.size()];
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

} // namespace kestrova::testing
