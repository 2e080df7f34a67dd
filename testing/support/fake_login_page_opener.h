#pragma once

#include "platform/json/json.h"
#include "platform/urls/url_opener.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>

#include <optional>
#include <vector>

namespace kestrova::testing {

// The browser and login page of unit tests: opening an address reads its
// "port" and "state" and, as the login page's script would, sends a CORS
// preflight and then POSTs the session (with that state, or another one the
// test sets) as JSON to http://127.0.0.1:<port>/callback.
class FakeLoginPageOpener final : public UrlOpener {
public:
    enum class Page {
        posts,         // the page posts the session
        staysOpen,     // the user never finishes
        cannotOpen,    // the browser does not start
    };

    explicit FakeLoginPageOpener(QString pageOrigin) : _pageOrigin(std::move(pageOrigin)) {}

    void setSession(Json session) { _session = std::move(session); }
    void setPage(Page page) { _page = page; }
    // Posts this state instead of the one in the address.
    void setPostedState(std::optional<QString> state) { _postedState = std::move(state); }

    bool open(const QUrl &address) override;

    struct Exchange {
        int preflightStatus = 0;
        QByteArray allowedOrigin; // of the preflight's answer
        int status = 0;
        QByteArray body;
    };
    const QList<QUrl> &opened() const { return _opened; }
    const std::vector<Exchange> &exchanges() const { return _exchanges; }

private:
    QString _pageOrigin;
    Json _session = Json::object();
    Page _page = Page::posts;
    std::optional<QString> _postedState;
    QList<QUrl> _opened;
    std::vector<Exchange> _exchanges;
    QNetworkAccessManager _network;
};

} // namespace kestrova::testing
