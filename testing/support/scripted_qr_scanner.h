#pragma once

#include "features/discovery/qr_scanner.h"
#include "platform/async/completion.h"
#include "platform/channels/platform_channel_error.h"

#include <memory>

namespace kestrova::testing {

// The camera scanner as the test plays it: it reports readiness when told,
// and answers each scan when the test gives the answer. What it has not
// answered yet ends as cancelled when it goes.
class ScriptedQrScanner final : public QrScanner {
public:
    ~ScriptedQrScanner() override
    {
        finishPreparing();
        cancel();
    }

    QCoro::Task<> prepare(Readiness report) override
    {
        _report = std::move(report);
        const std::shared_ptr<Completion> prepared = _prepared;
        co_await Completion::wait(prepared);
    }
    // Touches only its own scan's answer once resumed: the scanner may be gone.
    QCoro::Task<std::optional<QString>> scan() override
    {
        ++scans;
        const auto pending = std::make_shared<Answer>();
        _pending = pending;
        const std::shared_ptr<Completion> answered = pending->given;
        co_await Completion::wait(answered);
        if (pending->refusal)
            throw PlatformChannelError(*pending->refusal, QStringLiteral("refused"));
        co_return pending->text;
    }
    QCoro::Task<> openSettings() override
    {
        ++settingsOpened;
        co_return;
    }

    void report(int percent) { _report(percent); }
    void finishPreparing() { _prepared->complete(); }
    void read(const QString &text) { answer(text, std::nullopt); }
    void cancel() { answer(std::nullopt, std::nullopt); }
    void refuse(const QString &errorCode) { answer(std::nullopt, errorCode); }

    int scans = 0;
    int settingsOpened = 0;

private:
    struct Answer {
        std::shared_ptr<Completion> given = std::make_shared<Completion>();
        std::optional<QString> text;
        std::optional<QString> refusal;
    };

    void answer(std::optional<QString> text, std::optional<QString> refusal)
    {
        if (!_pending || _pending->given->isDone())
            return;
        _pending->text = std::move(text);
        _pending->refusal = std::move(refusal);
        _pending->given->complete();
    }

    Readiness _report;
    std::shared_ptr<Completion> _prepared = std::make_shared<Completion>();
    std::shared_ptr<Answer> _pending;
};

} // namespace kestrova::testing
