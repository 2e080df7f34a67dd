/*
 * Turns the open prompts into signals for a QML host. Each fallback sheet or app choice becomes a
 * numbered request through HostRequests, and its answer comes back through answer(). Progress
 * dialogs get ids from a separate counter, with their cancel action stored until they close.
 * OpenPromptSource finds the broker in the container, forwards each broker signal to QML and
 * passes the host's answer and cancel calls back to it.
 */
#include "features/open/open_prompt_broker.h"

#include "platform/state/container.h"

namespace kestrova {

// A progress dialog shown by the host until closed.
class OpenPromptBroker::Progress final : public OpenProgress {
public:
    // The broker is held through a QPointer, so a progress dialog that outlives its broker does
    // nothing.
    Progress(OpenPromptBroker &broker, int id) : _broker(&broker), _id(id) {}
    // Destroying the object closes the dialog, so dropping the pointer returned by showProgress is
    // enough to close it.
    ~Progress() override { close(); }

    void setFraction(std::optional<double> fraction) override
    {
        if (_broker && !_closed)
            emit _broker->progressChanged(_id, fraction ? QVariant(*fraction) : QVariant());
    }
    void close() override
    {
        // A second close, or a close after the broker is gone, returns without emitting
        // progressClosed again.
        if (_closed || !_broker)
            return;
        _closed = true;
        // The cancel action is removed first, so a later cancelProgress for this id finds nothing
        // to fire.
        _broker->_progressCancels.remove(_id);
        emit _broker->progressClosed(_id);
    }

private:
    QPointer<OpenPromptBroker> _broker;
    int _id;
    bool _closed = false;
};

void OpenPromptBroker::answer(int id, const QVariant &value)
{
    _requests.answer(id, value);
}

void OpenPromptBroker::cancelProgress(int id)
{
    // Ids that are unknown or already closed are ignored.
    if (const auto cancel = _progressCancels.constFind(id); cancel != _progressCancels.cend())
        cancel->cancel();
}

QCoro::Task<std::optional<OpenAction>> OpenPromptBroker::fallbackSheet(QObject *context, bool offersBrowser,
                                                                       QString message)
{
    // The request emits fallbackRequested with the id that ask assigns; the answer is read as a
    // string.
    auto answering = _requests.ask([&](int id) { emit fallbackRequested(id, context, offersBrowser, message); });
    const QString chosen = (co_await std::move(answering)).toString();
    // "browser" counts only when the browser was offered. Any other string, or an undefined
    // dismissal, gives none.
    if (chosen == QLatin1String("browser") && offersBrowser)
        co_return OpenAction::openInBrowser;
    if (chosen == QLatin1String("save"))
        co_return OpenAction::saveToDevice;
    co_return std::nullopt;
}

QCoro::Task<std::optional<DesktopApp>> OpenPromptBroker::chooseApp(QObject *context, QList<DesktopApp> apps)
{
    // Each app is sent to QML as a map of its name and isDefault flag. The answer is an index into
    // this same list.
    QVariantList options;
    for (const DesktopApp &app : apps)
        options.append(QVariantMap{{QStringLiteral("name"), app.name}, {QStringLiteral("isDefault"), app.isDefault}});
    auto answering = _requests.ask([&](int id) { emit appChoiceRequested(id, context, options); });
    const QVariant picked = co_await std::move(answering);
    bool isIndex = false;
    const int index = picked.toInt(&isIndex);
    // The answer must be a valid integer inside the list. For example, 2 with two apps, -1, or
    // text gives none.
    if (!picked.isValid() || !isIndex || index < 0 || index >= apps.size())
        co_return std::nullopt;
    co_return apps.at(index);
}

std::unique_ptr<OpenProgress> OpenPromptBroker::showProgress(QObject *context, QString title, OpenCacheCancel cancel)
{
    // Pre-increment makes ids start at 1, and no broker reuses an id.
    const int id = ++_nextProgressId;
    _progressCancels.insert(id, std::move(cancel));
    emit progressShown(id, context, title);
    return std::make_unique<Progress>(*this, id);
}

void OpenPromptBroker::showOpenFailed(QObject *context, QString name)
{
    emit openFailed(context, QStringLiteral("Could not open ") + name);
}

const Provider<OpenPrompts> openPromptsProvider{
    "openPrompts", [](Container &) -> std::unique_ptr<OpenPrompts> { return std::make_unique<OpenPromptBroker>(); }};

HostSource::Served OpenPromptSource::serve(Container &container)
{
    // If the provider holds some other OpenPrompts implementation, the cast fails and the source
    // serves nothing.
    _broker = dynamic_cast<OpenPromptBroker *>(&container.read(openPromptsProvider));
    if (!_broker)
        return {};
    connect(_broker, &OpenPromptBroker::fallbackRequested, this, &OpenPromptSource::fallbackRequested);
    connect(_broker, &OpenPromptBroker::appChoiceRequested, this, &OpenPromptSource::appChoiceRequested);
    connect(_broker, &OpenPromptBroker::progressShown, this, &OpenPromptSource::progressShown);
    connect(_broker, &OpenPromptBroker::progressChanged, this, &OpenPromptSource::progressChanged);
    connect(_broker, &OpenPromptBroker::progressClosed, this, &OpenPromptSource::progressClosed);
    connect(_broker, &OpenPromptBroker::openFailed, this, &OpenPromptSource::openFailed);
    return Served{_broker, &_broker->hostRequests()};
}

void OpenPromptSource::answer(int id, const QVariant &value)
{
    // Answers that arrive from QML after the broker is gone are dropped.
    if (_broker)
        _broker->answer(id, value);
}

void OpenPromptSource::cancelProgress(int id)
{
    if (_broker)
        _broker->cancelProgress(id);
}

} // namespace kestrova
