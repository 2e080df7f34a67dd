#include "features/open/desktop_open.h"

namespace kestrova {

QCoro::Task<std::optional<QString>> DesktopOpen::deviceModel() const
{
    const MethodChannel channel = _channel;
    QVariant answer;
    try {
        answer = co_await channel.invokeMethod(QStringLiteral("deviceModel"));
    } catch (const PlatformChannelError &) {
        co_return std::nullopt;
    } catch (const MethodNotImplementedError &) {
        co_return std::nullopt;
    }
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace kestrova
