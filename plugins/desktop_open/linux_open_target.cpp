#include "linux_open_target.h"

#include "association_command.h"

namespace kestrova::desktop_open {
namespace {

std::optional<QString> localPathOfFileUrl(std::u16string_view url)
{
    constexpr std::u16string_view scheme = u"file://";
    if (url.size() < scheme.size() || QStringView(url.substr(0, scheme.size())).compare(
                                          QStringView(scheme), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const std::u16string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find(u'/');
    if (slash == std::u16string_view::npos)
        return std::nullopt;
    const std::u16string_view host = rest.substr(0, slash);
    if (!host.empty() && host != u"localhost")
        return std::nullopt;
    const auto bytes = PercentDecodeUtf8(rest.substr(slash));
    if (!bytes || bytes->find('\0') != std::string::npos)
        return std::nullopt;
    const auto path = DecodeUtf8Strict(*bytes);
    if (!path)
        return std::nullopt;
    return QString::fromStdU16String(*path);
}

} // namespace

std::optional<LinuxOpenTarget> LinuxOpenTarget::parse(std::string_view target)
{
    const auto text = DecodeTargetText(target);
    if (!text)
        return std::nullopt;
    LinuxOpenTarget parsed;
    parsed.url = QString::fromStdU16String(*text);
    if (IsWebLinkText(*text)) {
        parsed.webLink = true;
        return parsed;
    }
    auto path = localPathOfFileUrl(*text);
    if (!path)
        return std::nullopt;
    parsed.localPath = std::move(*path);
    return parsed;
}

} // namespace kestrova::desktop_open
