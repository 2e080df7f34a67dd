/*
 * Turns a target given as UTF-8 text into either a web link or a Windows path, and builds the
 * command line that starts an associated application with it. ParseOpenTarget decodes and screens
 * the text and keeps http and https links as they are. It sends file URLs through
 * percent-decoding, strict UTF-8 decoding and a Windows path check. ExpandAssociationCommand fills
 * the target into a shell command template using Windows argument quoting. It refuses templates
 * whose executable IsBlockedLauncher names, and templates with no usable placeholder.
 */
#include "association_command.h"

#include <algorithm>
#include <array>
#include <cwctype>

namespace kestrova::desktop_open {
namespace {

bool startsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Characters a Windows path may not hold; a colon is allowed only after the
// drive letter.
bool isValidWindowsPath(std::u16string_view path)
{
    if (path.empty() || path.size() > maxWindowsPathLength)
        return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c < 0x20 || c == 0x7F || std::u16string_view(u"\"<>|*?").find(c) != std::u16string_view::npos)
            return false;
        // A colon passes only as the second character after a letter, as in "C:\x". A colon
        // anywhere else, as in "a.txt:s", fails.
        if (c == u':' && !(i == 1 && isAsciiLetter(path[0])))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::u16string> DecodeTargetText(std::string_view target)
{
    auto text = DecodeUtf8Strict(target);
    if (!text || text->empty())
        return std::nullopt;
    for (const char16_t c : *text) {
        // Any space, control character, DEL, double quote or backslash rejects the whole target,
        // so a file URL must percent-encode these.
        if (c <= 0x20 || c == 0x7F || c == u'"' || c == u'\\')
            return std::nullopt;
    }
    return text;
}

bool IsWebLinkText(std::u16string_view target)
{
    return startsWithIgnoringAsciiCase(target, u"http://") || startsWithIgnoringAsciiCase(target, u"https://");
}

std::optional<OpenTarget> ParseOpenTarget(std::string_view target)
{
    auto text = DecodeTargetText(target);
    if (!text)
        return std::nullopt;
    // The scheme test ignores case, and a web link is returned exactly as decoded, with no further
    // checks.
    if (IsWebLinkText(*text))
        return OpenTarget{OpenTarget::Kind::WebLink, std::move(*text)};
    auto path = FileUrlToPath(*text);
    if (!path)
        return std::nullopt;
    return OpenTarget{OpenTarget::Kind::Path, std::move(*path)};
}

std::optional<std::u16string> FileUrlToPath(std::u16string_view url)
{
    constexpr std::u16string_view scheme = u"file://";
    if (!startsWithIgnoringAsciiCase(url, scheme))
        return std::nullopt;
    const std::u16string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find(u'/');
    if (rest.empty() || slash == std::u16string_view::npos)
        return std::nullopt;
    std::u16string_view host = rest.substr(0, slash);
    const auto bytes = PercentDecodeUtf8(rest.substr(slash));
    if (!bytes)
        return std::nullopt;
    const auto decoded = DecodeUtf8Strict(*bytes);
    if (!decoded)
        return std::nullopt;
    // Only the exact lower-case "localhost" is treated as an empty host.
    if (host == u"localhost")
        host = {};

    std::u16string path;
    if (host.empty()) {
        const std::u16string &d = *decoded;
        if (d.size() <= 3 || d[0] != u'/' || d[2] != u':' || d[3] != u'/')
            return std::nullopt;
        path = d.substr(1);
    } else {
        if (host.find(u'%') != std::u16string_view::npos)
            return std::nullopt;
        path = u"//";
        path += host;
        path += *decoded;
    }
    for (char16_t &c : path) {
        if (c == u'/')
            c = u'\\';
    }
    if (!isValidWindowsPath(path))
        return std::nullopt;
    return path;
}

std::optional<std::string> PercentDecodeUtf8(std::u16string_view urlPath)
{
    std::string bytes;
    bytes.reserve(urlPath.size());
    for (std::size_t i = 0; i < urlPath.size(); ++i) {
        const char16_t c = urlPath[i];
        if (c == u'%') {
            // Both hex digits must follow the "%": "%4" at the end gives nullopt.
            if (i + 2 >= urlPath.size())
                return std::nullopt;
            const int high = hexDigitValue(urlPath[i + 1]);
            const int low = hexDigitValue(urlPath[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<std::u16string> DecodeUtf8Strict(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t continuations;
        char32_t value;
        char32_t smallest;
        // Leads C0 and C1, which can only start overlong two-byte forms, are rejected outright, as
        // are leads above F4.
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1, value = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2, value = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3, value = lead & 0x07, smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        // The bytes left, counting the lead, must exceed the continuation count, so a sequence cut
        // off at the end is rejected.
        if (bytes.size() - i <= continuations)
            return std::nullopt;
        for (std::size_t k = 1; k <= continuations; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF)
                return std::nullopt;
            value = (value << 6) | (next & 0x3F);
        }
        // smallest rejects overlong three- and four-byte forms. Surrogate values and values past
        // U+10FFFF are refused as well.
        if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return std::nullopt;
        // Written as a UTF-16 surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
        if (value >= 0x10000) {
            value -= 0x10000;
            text += static_cast<char16_t>(0xD800 + (value >> 10));
            text += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            text += static_cast<char16_t>(value);
        }
        i += continuations + 1;
    }
    return text;
}

std::optional<std::u16string> ExpandAssociationCommand(std::u16string_view commandTemplate,
                                                       std::u16string_view target)
{
    if (commandTemplate.empty() || target.empty() || commandTemplate.size() > maxCommandTemplateLength)
        return std::nullopt;

    std::size_t executableEnd;
    std::u16string_view executable;
    // The executable is the first quoted token, or everything before the first space.
    if (commandTemplate.front() == u'"') {
        executableEnd = commandTemplate.find(u'"', 1);
        if (executableEnd == std::u16string_view::npos)
            return std::nullopt;
        executable = commandTemplate.substr(1, executableEnd - 1);
    } else {
        executableEnd = std::min(commandTemplate.find(u' '), commandTemplate.size());
        executable = commandTemplate.substr(0, executableEnd);
    }
    // The launcher check looks only at the executable and runs before any expansion.
    if (IsBlockedLauncher(executable))
        return std::nullopt;

    std::u16string line;
    line.reserve(commandTemplate.size() + target.size() + 2);
    bool insideQuotes = false;
    bool targetPlaced = false;
    for (std::size_t i = 0; i < commandTemplate.size(); ++i) {
        const char16_t c = commandTemplate[i];
        // Quote characters are copied and toggle whether the next placeholder stands inside the
        // template's own quotes.
        if (c == u'"') {
            insideQuotes = !insideQuotes;
            line += c;
            continue;
        }
        // A "%" at the very end is copied as written.
        if (c != u'%' || i + 1 == commandTemplate.size()) {
            line += c;
            continue;
        }
        const char16_t code = commandTemplate[i + 1];
        if (std::u16string_view(u"1LlVv*").find(code) != std::u16string_view::npos) {
            // A placeholder inside the executable token is refused, so the target can never choose
            // the program.
            if (i < executableEnd)
                return std::nullopt;
            if (targetPlaced) {
                // The target stands once; a later "%*" adds nothing.
                if (code != u'*')
                    return std::nullopt;
            } else if (insideQuotes) {
                const bool quoteFollows = i + 2 < commandTemplate.size() && commandTemplate[i + 2] == u'"';
                line += QuoteArgumentForCommandLine(target, quoteFollows);
            } else {
                // Outside quotes the target gets its own pair of quotes, and its trailing
                // backslashes are doubled before the added closing quote.
                line += u'"';
                line += QuoteArgumentForCommandLine(target, true);
                line += u'"';
            }
            targetPlaced = true;
            ++i;
        } else if (code >= u'2' && code <= u'9') {
            // "%2" to "%9" have no value here and are dropped together with their digit.
            ++i;
        } else if (std::iswalnum(static_cast<wint_t>(code))) {
            // "%0", "%D", "%I" and environment references: nothing this
            // system can fill in, so nothing it starts.
            return std::nullopt;
        } else {
            // Any other "%" pair, e.g. "%%", copies the first "%" and leaves the next character to
            // the next pass.
            line += c;
        }
    }
    // A template that never places the target gives nullopt rather than a command that ignores it.
    if (!targetPlaced)
        return std::nullopt;
    return line;
}

// Follows the Windows command-line rule that backslashes are literal unless they precede a quote.
// Backslashes are counted and written only once a non-backslash follows. Before a double quote
// they become twice as many plus one, so a\"b becomes a\\\"b; before anything else they stay as
// they were.
std::u16string QuoteArgumentForCommandLine(std::u16string_view argument, bool doubleTrailingBackslashes)
{
    std::u16string quoted;
    quoted.reserve(argument.size() + 2);
    std::size_t backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            quoted.append(2 * backslashes + 1, u'\\');
        else
            quoted.append(backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    // Backslashes at the end are doubled when a closing quote will follow, so they do not escape
    // it.
    quoted.append(doubleTrailingBackslashes ? 2 * backslashes : backslashes, u'\\');
    return quoted;
}

bool IsBlockedLauncher(std::u16string_view executablePath)
{
    static constexpr std::array<std::u16string_view, 14> refusedNames{
        u"cmd",     u"cmd.exe",     u"rundll32", u"rundll32.exe", u"powershell", u"powershell.exe", u"pwsh",
        u"pwsh.exe", u"wscript",    u"wscript.exe", u"cscript",  u"cscript.exe", u"mshta",         u"mshta.exe"};
    // Only the last component after either kind of slash is compared, in lower case:
    // C:\Windows\System32\CMD.EXE gives "cmd.exe" and is blocked.
    const std::size_t separator = executablePath.find_last_of(u"\\/");
    std::u16string name(separator == std::u16string_view::npos ? executablePath : executablePath.substr(separator + 1));
    for (char16_t &c : name)
        c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    for (const auto refused : refusedNames) {
        if (name == refused)
            return true;
    }
    // Any other name ending in ".bat" or ".cmd" is also blocked; a name with no dot that is not
    // listed passes.
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        return false;
    const std::u16string_view extension = std::u16string_view(name).substr(dot);
    return extension == u".bat" || extension == u".cmd";
}

} // namespace kestrova::desktop_open
