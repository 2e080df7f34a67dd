#pragma once

// Turning a target that came from the application into a program start
// without letting it run anything else: target parsing, decoding, expansion
// of an association's command template and the launchers that are never
// started. Plain standard C++ over UTF-16 text, built for Linux and for
// Windows alike, so that both builds run the same rules.

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::desktop_open {

// A target after parsing: a web link (unchanged) or a local or network path.
struct OpenTarget {
    enum class Kind { WebLink, Path };
    Kind kind;
    std::u16string text;
};

// Longest command template and longest path, in UTF-16 units.
inline constexpr std::size_t maxCommandTemplateLength = 8000;
inline constexpr std::size_t maxWindowsPathLength = 31999;

// The target as UTF-16 when it is valid UTF-8 and holds no control character,
// space, double quote, backslash or DEL: targets arrive percent-encoded.
std::optional<std::u16string> DecodeTargetText(std::string_view target);

// Whether the text begins with "http://" or "https://" (any case) and has
// something after it.
bool IsWebLinkText(std::u16string_view target);

// A web link, or the Windows path of a "file" URL.
std::optional<OpenTarget> ParseOpenTarget(std::string_view target);

// The Windows path of a "file" URL: a drive path for an empty or "localhost"
// host, a network path for any other host.
std::optional<std::u16string> FileUrlToPath(std::u16string_view url);

// The bytes of a percent-encoded URL path; refuses non-ASCII characters and
// broken "%" sequences.
std::optional<std::string> PercentDecodeUtf8(std::u16string_view urlPath);

// UTF-8 to UTF-16, refusing truncated, overlong and surrogate forms and values
// above U+10FFFF. A NUL is decoded like any other character.
std::optional<std::u16string> DecodeUtf8Strict(std::string_view bytes);

// The command line of a template in the shell's association syntax with the
// target in place of its "%1" (or "%L", "%l", "%V", "%v", "%*"), quoted so
// that the program sees it as one argument.
std::optional<std::u16string> ExpandAssociationCommand(std::u16string_view commandTemplate,
                                                       std::u16string_view target);

// The argument escaped for a command line split the Windows way
// (CommandLineToArgvW), without enclosing quotes.
std::u16string QuoteArgumentForCommandLine(std::u16string_view argument, bool doubleTrailingBackslashes);

// Whether the executable is a command interpreter, script host or DLL runner,
// or a batch file, which a command template may never start.
bool IsBlockedLauncher(std::u16string_view executablePath);

} // namespace kestrova::desktop_open
