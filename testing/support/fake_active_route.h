#pragma once

#include "core/api/active_route.h"

#include <QList>

namespace kestrova::testing {

// A route whose state, profile flag and local address tests set; it records
// every answer reported to it.
class FakeActiveRoute final : public ActiveRoute {
public:
    NasConnectionState state() const override { return _state; }
    bool hasActiveProfile() const override { return _hasProfile; }
    std::optional<QString> activeNasId() const override
    {
        return _hasProfile ? std::optional(_nasId) : std::nullopt;
    }
    QString localNasBaseUrl() const override { return _localUrl; }
    void nasAnswered(const QUrl &uri) override { answered.append(uri); }

    void setState(NasConnectionState state)
    {
        if (state == _state)
            return;
        _state = std::move(state);
        emit stateChanged();
    }
    void goOnline(const QString &url, ConnTransport transport = ConnTransport::lan)
    {
        setState({.transport = transport, .url = url});
    }
    void goOffline() { setState({}); }
    void setHasActiveProfile(bool has) { _hasProfile = has; }
    // The device id of the active profile; like the real route, changing it
    // alone signals nothing.
    void setActiveNasId(const QString &id) { _nasId = id; }
    void setLocalNasBaseUrl(const QString &url)
    {
        _localUrl = url;
        emit localNasBaseUrlChanged();
    }

    QList<QUrl> answered;

private:
    NasConnectionState _state;
    bool _hasProfile = false;
    QString _nasId = QStringLiteral("nas-1");
    QString _localUrl = QStringLiteral("http://127.0.0.1:7070");
};

} // namespace kestrova::testing
