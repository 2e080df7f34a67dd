/*
 * Builds the test world for the file browser: a fake active NAS and a second fake NAS, a virtual
 * clock, a fake route, a user data directory and secure storage. All of these are wired into a
 * dependency container whose providers are overridden before the file browser is plugged in.
 * Recording sharing hooks and fake end-to-end folder flows stand in for those features. The
 * fixture keeps raw pointers to them, the clock and the route as each provider builds its object,
 * so tests can read what was asked and steer the results. The constructor saves tokens and
 * restores the offline queue; tests then drive tasks with run, move time with advance and wait for
 * background work with settle.
 */
#pragma once

#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/api_exception.h"
#include "core/api/offline_queue.h"
#include "core/e2ee/e2ee_folder_flows.h"
#include "core/files/files_providers.h"
#include "core/identity/user_namespace.h"
#include "features/files/files_controller.h"
#include "features/files/files_sharing_hooks.h"
#include "nas/fake_nas.h"
#include "support/fake_active_route.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_time_task.h"
#include "wiring/files_wiring.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kestrova::testing {

// Sharing as the file browser's deletes see it: what was asked of it.
class RecordingSharingHooks final : public FilesSharingHooks {
public:
    // Each call is kept as id@path, so tests can check which entry went to the trash and from
    // where.
    void moveToTrash(const FileEntry &entry, const QString &path) override { trashed << entry.id + "@" + path; }
    // Records the ids asked for and answers with restores, which tests may set to false.
    QCoro::Task<bool> restoreDeleted(QStringList fileIds) override
    {
        restoreAsked << fileIds;
        co_return restores;
    }
    void discardLocalTrash(const QStringList &fileIds) override { discarded << fileIds; }
    QCoro::Task<> reload() override
    {
        ++reloads;
        co_return;
    }
    // sharingOffered decides whether menus offer sharing at all.
    bool mayShare() const override { return sharingOffered; }
    void showShareDialog(QObject *, const QString &id, const QString &name, bool isFolder) override
    {
        // Link dialogs are told apart by link-folder: or link-file: before the id, and user
        // dialogs by user:.
        shareDialogs << (isFolder ? "link-folder:" : "link-file:") + id + "@" + name;
    }
    void showShareWithUserDialog(QObject *, const QString &id, const QString &name) override
    {
        shareDialogs << "user:" + id + "@" + name;
    }

    bool sharingOffered = true;
    QStringList shareDialogs;
    QStringList trashed;
    QStringList restoreAsked;
    bool restores = true;
    QStringList discarded;
    int reloads = 0;
};

// Encrypted names as "sealed:" + the name; unlocked, the prefix goes.
class FakeFolderFlows final : public E2eeFolderFlows {
public:
    explicit FakeFolderFlows(const StateNotifier<E2eeSessionState> &session) : _session(session) {}

    QCoro::Task<QList<FileEntry>> decorateE2EEEntries(std::optional<FileEntry>, QList<FileEntry> entries) override
    {
        // The prefix is cut only when the session is unlocked at the time of the call, and only
        // for encrypted entries: sealed:Vault becomes Vault. While locked, names pass through
        // unchanged.
        if (_session.value().unlocked)
            for (FileEntry &entry : entries)
                if (entry.encrypted() && entry.name.startsWith(QLatin1String("sealed:")))
                    entry.name = entry.name.mid(7);
        co_return entries;
    }
    QCoro::Task<FileEntry> createEncryptedFolder(FileEntry parent, QString name) override
    {
        // Every attempt is recorded before a refusal is thrown, so refused creations also appear
        // in created.
        created.push_back({parent, name});
        if (refuseWith)
            throw ApiException(*refuseWith, QStringLiteral("refused"), QString());
        // On success, the new folder is an e2ee child of the parent with the id e2ee-<name>, for
        // example e2ee-Secret.
        FileEntry made;
        made.id = QStringLiteral("e2ee-") + name;
        made.name = name;
        made.parentId = parent.id;
        made.type = EntryType::folder;
        made.storageKind = QStringLiteral("e2ee");
        co_return made;
    }
    QCoro::Task<> renameEncrypted(FileEntry, qint64, QString) override
    {
        // Every encrypted rename fails with VALIDATION_E2EE.
        throw ApiException(QStringLiteral("VALIDATION_E2EE"), QStringLiteral("refused"), QString());
        co_return;
    }

    std::vector<std::pair<FileEntry, QString>> created;
    // When set, createEncryptedFolder throws an ApiException with this as its code.
    std::optional<QString> refuseWith;

private:
    // The session notifier is read on each decorate call, so a later unlock changes later results;
    // the notifier must outlive these flows.
    const StateNotifier<E2eeSessionState> &_session;
};

// The file browser of a signed-in user of the fake NAS ("nas-1"), on
// virtual time. A second NAS of the account ("nas-2") has an open session.
// The route to the active NAS can be taken away and given back.
class FilesFixture : public ::testing::Test {
protected:
    static inline const QString activeNas = QStringLiteral("nas-1");
    static inline const QString otherNas = QStringLiteral("nas-2");

    // Uses the fixture's own container, which the destructor disposes.
    FilesFixture() : FilesFixture(_ownContainer) {}
    // Sets up a container that another owner (a screen's) holds and disposes.
    explicit FilesFixture(Container &into) : container(into)
    {
        // Every override is registered before plugFileBrowser and before anything is read, so the
        // file browser is wired against the fakes.
        storage.installIn(container);
        // The lambda stores a raw pointer to the clock it makes; clock stays null until the
        // provider is first read.
        container.override(clockProvider, [this](Container &) {
            auto made = std::make_unique<VirtualClock>();
            clock = made.get();
            return std::unique_ptr<Clock>(std::move(made));
        });
        // The route starts online at the active NAS's URL, with a profile and nas-1 as the active
        // NAS. Tests move it with goOnline.
        container.override(activeRouteProvider, [this](Container &) {
            auto made = std::make_unique<FakeActiveRoute>();
            made->setHasActiveProfile(true);
            made->setActiveNasId(activeNas);
            made->goOnline(nas.baseUrl());
            route = made.get();
            return std::unique_ptr<ActiveRoute>(std::move(made));
        });
        container.override(userNamespaceProvider, [this](Container &) {
            auto made = std::make_unique<UserNamespace>(dataDir.path());
            made->setCurrentUserId(QStringLiteral("user-1"));
            return made;
        });
        // Active requests go through the dio client. For another NAS, only nas-2 has a client; any
        // other id gets a null one.
        container.override(filesRepositoryProvider, [this](Container &c) {
            FilesRepositorySettings settings{c.read(clockProvider)};
            settings.activeClient = [&c] { return c.read(dioProvider).client(); };
            settings.clientForNas = [this](const QString &nasId) {
                return nasId == otherNas ? otherClient : std::shared_ptr<HttpClient>();
            };
            settings.activeUploader = [&c]() -> Uploader & { return c.read(nasUploaderProvider, activeNas); };
            settings.uploaderForNas = [&c](const QString &nasId) -> Uploader & {
                return c.read(nasUploaderProvider, nasId);
            };
            return std::make_unique<FilesRepository>(std::move(settings));
        });
        // Uploads to the active NAS wait while its route is gone.
        container.override(nasUploaderProvider, [this](Container &c, const QString &nasId) {
            UploaderSettings settings;
            settings.client = [&c] { return c.read(dioProvider).client(); };
            // Offline status is read from the route's transport on each call.
            settings.isOffline = [this] { return route->state().transport == ConnTransport::offline; };
            // Polls every 500 ms of virtual time, so a test must advance the clock for a waiting
            // upload to go on.
            settings.waitForRoute = [this]() -> QCoro::Task<> {
                while (route->state().transport == ConnTransport::offline)
                    co_await clock->sleep(std::chrono::milliseconds(500));
            };
            // Each NAS id gets its own upload gate from the container.
            settings.gate = &c.read(nasUploadGateProvider, nasId);
            return std::make_unique<Uploader>(c.read(clockProvider), std::move(settings));
        });
        container.override(filesSharingHooksProvider, [this](Container &) {
            auto made = std::make_unique<RecordingSharingHooks>();
            sharing = made.get();
            return std::unique_ptr<FilesSharingHooks>(std::move(made));
        });
        container.override(e2eeFolderFlowsProvider, [this](Container &c) {
            auto made = std::make_unique<FakeFolderFlows>(c.read(e2eeSessionProvider));
            e2ee = made.get();
            return std::unique_ptr<E2eeFolderFlows>(std::move(made));
        });
        plugFileBrowser(container);
        // Reading the clock here builds it, so clock is set before signedClient uses it below.
        container.read(clockProvider);
        // The tokens issued by the fake NAS are saved as the signed-in session, and the offline
        // queue is restored before any test acts.
        const auto tokens = nas.issueTokens();
        runTask(container.read(tokenStoreProvider).save(tokens.access, tokens.refresh));
        runTask(queue().restored());
        // nas-2 gets a client that carries its own bearer token; resetting otherClient later
        // leaves that NAS without a session.
        otherClient = signedClient(other);
    }

    // Requests still on their way end before the clock their time-outs run on.
    ~FilesFixture() override
    {
        // Settling first lets pending replies arrive while the clock still exists. Only the
        // fixture's own container is disposed here; a shared one is left to its owner.
        settle();
        otherClient.reset();
        if (&container == &_ownContainer)
            container.dispose();
    }

    // Each call issues fresh tokens on the peer and builds a client on the virtual clock, with the
    // access token as a bearer header.
    std::shared_ptr<HttpClient> signedClient(FakeNas &peer)
    {
        HttpClientOptions options;
        options.baseUrl = peer.baseUrl();
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + peer.issueTokens().access);
        return HttpClient::create(*clock, options);
    }

    FilesController &files() { return container.read(filesControllerProvider); }
    const FilesState &state() { return files().state(); }
    OfflineQueue &queue() { return container.read(offlineQueueProvider); }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        // Runs the task to its end on virtual time and returns its value.
        return runInVirtualTime(std::move(task), *clock);
    }
    // Lets detached work (changes sent in the background) reach the NASes and
    // back: until neither has been asked anything new for a while, so that
    // the answer to the last request, and whatever it leads to, has arrived.
    void settle()
    {
        const auto asked = [this] { return nas.seen().size() + other.seen().size(); };
        // Takes at least ten rounds: the first five never count as quiet, then five rounds in a
        // row with no new request on either NAS end the loop. 400 rounds cap the wait.
        for (int quiet = 0, round = 0; quiet < 5 && round < 400; ++round) {
            const size_t before = asked();
            pumpRealEvents();
            // Any new request resets the quiet count to zero.
            quiet = asked() == before && round >= 5 ? quiet + 1 : 0;
        }
    }
    void advance(std::chrono::milliseconds by)
    {
        // Time moves only here; settle then lets timers that came due send their requests and
        // finish them.
        clock->advance(by);
        settle();
    }

    // Opens the default drive, named Main, with no drive id or NAS id, and waits for the opening
    // to end.
    void openDefaultDrive() { run(files().openDrive(std::nullopt, QStringLiteral("Main"), std::nullopt)); }
    // Counts the requests the active NAS saw at that path; the second NAS is not counted.
    int requestsTo(const std::string &path) const { return int(nas.seen(path).size()); }
    QStringList visibleNames()
    {
        QStringList names;
        for (const FileEntry &entry : state().visibleEntries())
            names << entry.name;
        return names;
    }
    QStringList entryIds()
    {
        QStringList ids;
        for (const FileEntry &entry : state().entries)
            ids << entry.id;
        return ids;
    }
    // Turns an id from the fake NAS into the QString form the controller uses.
    QString idOf(const std::string &id) const { return QString::fromStdString(id); }
    // The op field of each file operation the active NAS received, in order.
    std::vector<std::string> operations() const
    {
        std::vector<std::string> ops;
        for (const Json &op : nas.fileOperations())
            ops.push_back(op["op"].get<std::string>());
        return ops;
    }

    // The NASes, the data directory and the storage are declared before the containers, so they
    // are built before them and destroyed after them.
    FakeNas nas;
    FakeNas other;
    QTemporaryDir dataDir;
    TestSecureStorage storage;

private:
    Container _ownContainer;

protected:
    Container &container;
    // These pointers are owned by the container and are set when its providers build their
    // objects.
    VirtualClock *clock = nullptr;
    FakeActiveRoute *route = nullptr;
    RecordingSharingHooks *sharing = nullptr;
    FakeFolderFlows *e2ee = nullptr;
    // Null once a test takes away the session of nas-2.
    std::shared_ptr<HttpClient> otherClient;
};

} // namespace kestrova::testing
