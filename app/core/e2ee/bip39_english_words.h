#pragma once

#include <array>
#include <string_view>

namespace kestrova {

// 2,048 lower-case words of 3 to 8 ASCII letters; a word's index is its
// position.
extern const std::array<std::string_view, 2048> bip39EnglishWords;

} // namespace kestrova
