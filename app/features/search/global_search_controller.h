#pragma once

#include "core/api/file_entry.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace kestrova {

class Clock;
class Timer;

struct GlobalSearchState {
    // As typed, spaces kept.
    QString query;
    QList<FileEntry> results;
    // A search is pending or running.
    bool loading = false;

    bool operator==(const GlobalSearchState &) const = default;
};

// Finds files and folders of the active NAS by name, within a folder when
// one is given. Typing waits 300 ms for the next key; every started search
// and every clearing advances the generation, so only the newest answer is
// shown. The state outlives the dialog: opening it again shows the last
// results.
class GlobalSearchController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(GlobalSearch)
    QML_SINGLETON
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QVariantList results READ resultList NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds debounce{300};

    using Search = std::function<QCoro::Task<QList<FileEntry>>(QString text, std::optional<QString> folderId)>;
    // Replaces the router's location.
    using Navigate = std::function<void(const QString &location)>;

    GlobalSearchController(Search search, Navigate navigate, Clock &clock);
    ~GlobalSearchController() override;

    static GlobalSearchController *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    const GlobalSearchState &state() const { return _state; }
    QString query() const { return _state.query; }
    QVariantList resultList() const;
    bool loading() const { return _state.loading; }

    void setQuery(const QString &text, std::optional<QString> folderId);
    // From QML: an empty folder id searches the whole NAS.
    Q_INVOKABLE void setQuery(const QString &text, const QString &folderId);
    // Opens the folder of the result at `index`: the folder itself, or the file's parent.
    Q_INVOKABLE void open(int index);

    // Asks the shell to show the search dialog, limited to `folderId` when given.
    void requestOverlay(std::optional<QString> folderId);
    // Forgets the query and results (another user signs in).
    void clear();

signals:
    void changed();
    // An empty folder id: the whole NAS.
    void overlayRequested(const QString &folderId);

private:
    QCoro::Task<> run(QString text, std::optional<QString> folderId);
    void publish(GlobalSearchState next);

    Search _search;
    Navigate _navigate;
    Clock &_clock;
    GlobalSearchState _state;
    std::unique_ptr<Timer> _pending;
    quint64 _generation = 0;
};

extern const Provider<GlobalSearchController> globalSearchControllerProvider;

} // namespace kestrova
