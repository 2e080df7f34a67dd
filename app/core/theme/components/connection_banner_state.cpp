/*
 * Keeps the banner's shown flag and message in step with the connection state. componentComplete
 * takes the state notifier and clock from the container and rebuilds on every change. rebuild
 * computes the message, asks visible whether its text may show, and emits changed only when the
 * shown flag or the message differs. visible restarts the timer for each new text, and the timer's
 * expire hides the text and rebuilds.
 */
#include "core/theme/components/connection_banner_state.h"

#include "core/connection/connection_manager.h"
#include "platform/qml/qml_container.h"
#include "platform/time/clock.h"

namespace kestrova {

ConnectionBannerState::ConnectionBannerState(QObject *parent) : QObject(parent) {}

ConnectionBannerState::~ConnectionBannerState() = default;

void ConnectionBannerState::componentComplete()
{
    Container *container = findContainer(this);
    // Without a container, the notifier and clock stay null and rebuild is never reached.
    if (!container)
        return; // a banner outside the application has no connection to tell of
    _state = &container->read(connectionStateProvider);
    _clock = &container->read(clockProvider);
    connect(_state, &StateNotifierBase::changed, this, &ConnectionBannerState::rebuild);
    rebuild();
}

void ConnectionBannerState::rebuild()
{
    ConnectionBannerMessage message = connectionBannerMessage(_state->value());
    const bool current = visible(message.text, message.duration);
    // An empty text is never shown; always overrides a notice whose time has run out.
    const bool shown = !message.text.isEmpty() && (message.always || current);
    if (shown == _shown && message == _current)
        return;
    _current = std::move(message);
    _shown = shown;
    emit changed();
}

bool ConnectionBannerState::visible(const QString &message, std::optional<std::chrono::milliseconds> duration)
{
    // Only a new text resets the hidden flag and the timer, so repeated states with the same text
    // keep the running timer, and an expired notice stays hidden.
    if (message != _message) {
        _message = message;
        _hidden = false;
        // Destroying the previous timer first means an earlier text's timeout cannot hide the new
        // text.
        _timer.reset();
        if (duration) {
            _timer = _clock->createTimer();
            _timer->setSingleShot(true);
            connect(_timer.get(), &Timer::timeout, this, &ConnectionBannerState::expire);
            _timer->start(*duration);
        }
    }
    return !_hidden;
}

void ConnectionBannerState::expire()
{
    _hidden = true;
    rebuild();
}

} // namespace kestrova
