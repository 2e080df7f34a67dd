#pragma once

#include "core/files/files_repository.h"
#include "features/open/open_cache_service.h"
#include "nas/fake_nas.h"
#include "support/virtual_time_task.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrova::testing {

// The files client of a signed-in fake NAS and an open cache in a temporary
// application-support folder, on virtual time.
class NasOpenCacheFixture : public ::testing::Test {
protected:
    NasOpenCacheFixture()
    {
        HttpClientOptions options;
        options.baseUrl = nas.baseUrl();
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + nas.issueTokens().access);
        client = HttpClient::create(clock, options);
        FilesRepositorySettings files{clock};
        files.activeClient = [this] { return client; };
        repository = std::make_unique<FilesRepository>(files);
        openCache = std::make_unique<OpenCacheService>(cacheSettings());
    }

    OpenCacheSettings cacheSettings()
    {
        OpenCacheSettings made{clock};
        made.download = [this](QString fileId, std::optional<QString> nasId) {
            return repository->download(std::move(fileId), std::nullopt, std::move(nasId));
        };
        made.cacheRoot = [this]() -> QCoro::Task<QString> { co_return cacheRoot(); };
        made.deleteRoot = [this]() -> QCoro::Task<QString> { co_return appSupport.path(); };
        return made;
    }

    QString cacheRoot() const { return appSupport.filePath(QStringLiteral("open-cache")); }

    // A file of the NAS's tree as the files API lists it.
    FileEntry nasFile(const std::string &name, const QByteArray &content, const QString &mime = {})
    {
        const std::string id = nas.files().addFile("root", name, content.toStdString());
        FileEntry entry = FileEntry::fromJson(*nas.files().entry(id));
        entry.mimeType = mime;
        return entry;
    }

    size_t contentRequests(const FileEntry &entry) const
    {
        return nas.seen("/api/v1/files/" + entry.id.toStdString() + "/content").size();
    }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        return runInVirtualTime(std::move(task), clock);
    }

    // At the real time: the sweep compares it with the files' own times.
    VirtualClock clock{Timestamp::fromMicrosSinceEpoch(QDateTime::currentMSecsSinceEpoch() * 1000)};
    FakeNas nas;
    QTemporaryDir appSupport;
    std::shared_ptr<HttpClient> client;
    std::unique_ptr<FilesRepository> repository;
    std::unique_ptr<OpenCacheService> openCache;
};

} // namespace kestrova::testing
