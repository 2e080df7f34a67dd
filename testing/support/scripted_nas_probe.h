/*
 * Fakes the connection check and the two discovery probes over one table of per-URL answers and
 * one shared call log. All three adapters go through run, which logs the call at the clock's time,
 * takes the URL's answer or a connectionError refusal, and waits on the injected clock, so delays
 * pass in virtual time. The identity and health probes reduce the result to its identity flag.
 */
#pragma once

#include "core/connection/connection_probe_providers.h"
#include "core/discovery/nas_probes.h"
#include "platform/time/clock.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace kestrova::testing {

// Answers NAS probes per URL in virtual time, as NASes that answer, refuse,
// stay silent or report a recovery would; unknown URLs refuse.
class ScriptedNasProbe {
public:
    struct Answer {
        bool identity = true;
        std::optional<QString> failure;
        std::optional<NasRecovery> recovery;
        std::chrono::milliseconds after{0};
        bool silent = false; // never answers
    };
    struct Call {
        QString url;
        QString deviceId;
        Timestamp at;
    };

    explicit ScriptedNasProbe(Clock &clock) : _clock(clock) {}

    void answer(const QString &url) { _answers[url] = Answer{}; }
    void answer(const QString &url, Answer answer) { _answers[url] = answer; }
    // A refusal has identity false and the connectionError failure, the same answer run gives
    // unknown URLs.
    void refuse(const QString &url) { _answers[url] = Answer{false, QStringLiteral("connectionError")}; }
    // A silent URL sleeps a year of clock time, so its task completes only if the test moves the
    // clock that far.
    void silence(const QString &url) { _answers[url] = Answer{false, {}, {}, {}, true}; }

    int count(const QString &url) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call &c) { return c.url == url; }));
    }

    // The connection manager's check.
    ConnectionCheckProbe function()
    {
        return [this](QString url, QString deviceId, HttpClientPtr) { return run(std::move(url), std::move(deviceId)); };
    }
    // Whether the expected NAS answers at a URL.
    NasIdentityProbe identityProbe()
    {
        return [this](QString url, QString deviceId) { return answers(std::move(url), std::move(deviceId)); };
    }
    // Whether any NAS answers at a URL.
    NasHealthProbe healthProbe()
    {
        // The health probe passes an empty device id, which run records in the call as given.
        return [this](QString url) { return answers(std::move(url), QString()); };
    }

    std::vector<Call> calls;

private:
    QCoro::Task<NasIdentityProbeResult> run(QString url, QString deviceId)
    {
        // The call is logged before any wait, so count includes calls that are still pending.
        calls.push_back({url, deviceId, _clock.now()});
        Answer answer{false, QStringLiteral("connectionError")};
        if (const auto found = _answers.find(url); found != _answers.end())
            answer = found->second;
        if (answer.silent)
            co_await _clock.sleep(std::chrono::hours(24 * 365));
        if (answer.after.count() > 0)
            co_await _clock.sleep(answer.after);
        co_return NasIdentityProbeResult{answer.failure, answer.identity, answer.recovery};
    }

    QCoro::Task<bool> answers(QString url, QString deviceId)
    {
        const NasIdentityProbeResult result = co_await run(std::move(url), std::move(deviceId));
        co_return result.identity;
    }

    Clock &_clock;
    std::map<QString, Answer> _answers;
};

} // namespace kestrova::testing
