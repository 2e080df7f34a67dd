// Throughput of the files data layer against reference tools on the same
// machine, in one run, from the same test NAS on loopback:
//   download of 1 GiB through FilesRepository    vs curl -o /dev/null, in alternating rounds after one
//                                                 of each not counted; medians
//   upload of 1 GiB through the Uploader          vs curl -X POST --upload-file (streamed; --data-binary
//                                                 holds the file in memory), in alternating rounds
//                                                 after one upload not counted; medians
//   SHA-256 of a 1 GiB file                        vs openssl dgst -sha256
//   1,000 uploads of 4 KiB files, files per second
// and the growth of the resident memory (fake NAS included) during our
// download and upload.
// Wall-clock seconds; run it on an idle machine (target kestrova_files_benchmark):
//   build/testing/files/kestrova_files_benchmark [scratch folder, default the temp folder]
#include "core/files/files_repository.h"
#include "core/files/uploader.h"
#include "core/utils/sha256_hasher.h"
#include "nas/fake_nas.h"
#include "support/process_memory.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 GiB = 1024 * MiB;

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds that a reference tool takes; negative when it failed.
double timeTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    QElapsedTimer timer;
    timer.start();
    tool.start(program, arguments);
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), tool.readAllStandardError().constData());
        return -1;
    }
    return seconds(timer);
}

void writeRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(MiB, Qt::Uninitialized);
    for (qint64 i = 0; i < MiB; ++i)
        block[i] = char((i * 2654435761u) >> 13);
    for (qint64 done = 0; done < size; done += MiB)
        file.write(block.constData(), std::min(MiB, size - done));
}

// The load averages (1, 5 and 15 minutes): a busy machine skews the ratios.
void printLoad(const char *when)
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average %-6s %s", when, loadavg.readLine().constData());
}

void report(const char *what, double ours, double reference, double goal)
{
    const double ratio = reference / ours;
    std::printf("%-34s ours %7.2f s (%7.1f MiB/s)  reference %7.2f s (%7.1f MiB/s)  ratio %.2f (goal >= %.1f)\n", what,
                ours, 1024.0 / ours, reference, 1024.0 / reference, ratio, goal);
}

// The highest resident size while the event loop runs, sampled every 5 ms.
class ResidentPeak {
public:
    ResidentPeak() : _start(testing::processMemoryKiB("VmRSS")), _peak(_start)
    {
        QObject::connect(&_timer, &QTimer::timeout, [this] { _peak = std::max(_peak, testing::processMemoryKiB("VmRSS")); });
        _timer.start(5);
    }
    void print(const char *what) const
    {
        std::printf("%-34s resident growth %5.1f MiB (goal < 64)\n", what, double(_peak - _start) / 1024.0);
    }

private:
    QTimer _timer;
    std::int64_t _start;
    std::int64_t _peak;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Deletes an upload the NAS stored: its disk cache does not grow by a GiB per
// upload, and the next upload writes into memory that this one freed, as the
// one before it did (memory the system has not touched for a while costs a
// virtual machine several times more to write).
void dropStored(testing::FakeNas &nas, const char *name)
{
    const std::optional<Json> entry = nas.files().childNamed("root", name);
    if (!entry)
        qFatal("the NAS did not store %s", name);
    Json answer;
    nas.files().applyMutation("delete", std::string(), Json{{"file_ids", Json::array({(*entry)["id"]})}}, answer);
}

QCoro::Task<qint64> drain(FilesRepository &repository, QString fileId)
{
    auto request = repository.download(fileId);
    ChunkStreamPtr stream = co_await std::move(request);
    qint64 total = 0;
    while (auto chunk = co_await stream->next())
        total += chunk->size();
    co_return total;
}

// Seconds that our download of `fileId` takes, with the resident growth
// meanwhile printed under `what`.
double timeOurDownload(FilesRepository &repository, const QString &fileId, qint64 expected, const char *what)
{
    ResidentPeak memory;
    QElapsedTimer timer;
    timer.start();
    const qint64 received = testing::runTask(drain(repository, fileId));
    const double elapsed = seconds(timer);
    if (received != expected)
        qFatal("downloaded %lld bytes", received);
    memory.print(what);
    return elapsed;
}

// Seconds that our upload of `file` takes, with the resident growth
// meanwhile printed under `what`; the NAS's copy is deleted afterwards.
double timeOurUpload(FilesRepository &repository, testing::FakeNas &nas, const QString &file, const QString &key, const char *what)
{
    ResidentPeak memory;
    QElapsedTimer timer;
    timer.start();
    testing::runTask(repository.upload(key, QStringLiteral("ours.bin"), QStringLiteral("root"), UploadSource::fromFile(file, GiB)));
    const double elapsed = seconds(timer);
    memory.print(what);
    dropStored(nas, "ours.bin");
    return elapsed;
}

// Times the reference tool and ours in alternating rounds, each round and
// the medians reported; `ours` is given its round's name.
void compareInRounds(const std::string &what, double goal, const std::function<double()> &reference,
                     const std::function<double(const char *)> &ours)
{
    // The tools' own times swing by a third between rounds on a shared
    // machine; five rounds steady the medians.
    constexpr int rounds = 5;
    std::vector<double> referenceTimes;
    std::vector<double> ourTimes;
    for (int round = 1; round <= rounds; ++round) {
        const std::string name = what + ", round " + std::to_string(round);
        referenceTimes.push_back(reference());
        ourTimes.push_back(ours(name.c_str()));
        report(name.c_str(), ourTimes.back(), referenceTimes.back(), goal);
    }
    report((what + ", medians").c_str(), median(ourTimes), median(referenceTimes), goal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    printLoad("before");
    QTemporaryDir scratch(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/files-bench-XXXXXX") : QString());
    const QString bigFile = scratch.filePath(QStringLiteral("big.bin"));
    writeRandomFile(bigFile, GiB);

    testing::FakeNas nas;
    const auto tokens = nas.issueTokens();
    SystemClock clock;
    HttpClientOptions options;
    options.baseUrl = nas.baseUrl();
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + tokens.access);
    auto client = HttpClient::create(clock, options);
    UploaderSettings uploaderSettings;
    uploaderSettings.client = [client] { return client; };
    uploaderSettings.isOffline = [] { return false; };
    uploaderSettings.waitForRoute = []() -> QCoro::Task<> { co_return; };
    Uploader uploader(clock, uploaderSettings);
    FilesRepositorySettings settings{clock};
    settings.activeClient = [client] { return client; };
    settings.activeUploader = [&]() -> Uploader & { return uploader; };
    FilesRepository repository(settings);
    const QString bearer = QStringLiteral("Authorization: Bearer ") + tokens.access;

    // Download: the same 1 GiB file from the NAS's disk, in alternating rounds
    // after one of each not counted, as the upload below.
    const std::string stored = nas.files().addSparseFile("root", "big-download.bin", GiB);
    const QString storedId = QString::fromStdString(stored);
    const QStringList curlDownload{QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"), bearer,
                                   nas.baseUrl() + QStringLiteral("/api/v1/files/%1/content").arg(storedId)};
    timeTool(QStringLiteral("curl"), curlDownload);
    timeOurDownload(repository, storedId, GiB, "download 1 GiB, not counted");
    compareInRounds(
        "download 1 GiB", 0.9, [&] { return timeTool(QStringLiteral("curl"), curlDownload); },
        [&](const char *round) { return timeOurDownload(repository, storedId, GiB, round); });

    // Upload: the 1 GiB file; curl sends it as one body, we in hashed pieces.
    const QStringList curlUpload{QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"), bearer,
                                 QStringLiteral("-H"), QStringLiteral("X-Filename: curl.bin"), QStringLiteral("-H"),
                                 QStringLiteral("X-Parent-Id: root"), QStringLiteral("-H"), QStringLiteral("Expect:"),
                                 QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("--upload-file"), bigFile,
                                 nas.baseUrl() + QStringLiteral("/api/v1/files/upload")};
    timeTool(QStringLiteral("curl"), curlUpload); // not counted: see dropStored
    dropStored(nas, "curl.bin");
    int upload = 0;
    compareInRounds(
        "upload 1 GiB", 0.8,
        [&] {
            const double elapsed = timeTool(QStringLiteral("curl"), curlUpload);
            dropStored(nas, "curl.bin");
            return elapsed;
        },
        [&](const char *round) {
            return timeOurUpload(repository, nas, bigFile, QStringLiteral("bench:big-%1").arg(++upload), round);
        });

    // SHA-256 of the file.
    const double opensslHash = timeTool(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), bigFile});
    QElapsedTimer timer;
    timer.start();
    {
        QFile file(bigFile);
        file.open(QIODevice::ReadOnly);
        Sha256Hasher hasher;
        QByteArray buffer(MiB, Qt::Uninitialized);
        for (qint64 read; (read = file.read(buffer.data(), MiB)) > 0;)
            hasher.add(QByteArrayView(buffer.constData(), read));
        hasher.finishHex();
    }
    report("SHA-256 of 1 GiB", seconds(timer), opensslHash, 0.8);

    // Small files.
    const QByteArray small(4096, 's');
    timer.restart();
    for (int i = 0; i < 1000; ++i)
        testing::runTask(repository.upload(QStringLiteral("bench:small-%1").arg(i), QStringLiteral("small-%1.txt").arg(i),
                                           QStringLiteral("root"), UploadSource::fromBytes(small)));
    std::printf("1,000 uploads of 4 KiB             %.1f files/s\n", 1000.0 / seconds(timer));
    printLoad("after");
    return 0;
}
