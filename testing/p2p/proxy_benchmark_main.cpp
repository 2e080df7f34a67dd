// Throughput of the loopback proxy over a direct QUIC session against plain
// HTTP/1.1 to the same NAS, with curl as the client of both; not a test.
//   ksv_proxy_benchmark [--mib N] [--runs N] [--link loopback|wan|tun|veth]
//                       [--transfer download|upload] [--route proxy|direct]
// The NAS runs as a process of its own (ksv_fake_nas_peer direct), serving
// the same generated file over QUIC + HTTP/3 and over HTTP/1.1 on TCP. Each
// run downloads the file and uploads (PUT) as many bytes both ways, the order
// alternating between runs; the figures are medians. `--transfer` and `--route`
// keep to one kind of transfer or one route, for a profile of just that.
// By default the NAS is on loopback. The other links put it in a network
// namespace of its own and the client side (library, proxy, curl) in another
// (run as root; exit status 2 when the system cannot make them):
//   wan   a home's path across the internet: 10 ms each way, 0.1 % loss,
//         1 Gbit/s and a drop-tail queue of one bandwidth-delay product
//   tun   the same forwarder without delay, loss or rate: what it costs
//   veth  a veth pair: the kernel's own link, the reference for tun
#include "internal/p2p/h3_client.h"
#include "internal/p2p/loopback.h"
#include "internal/p2p/udp_socket.h"

#include "p2p/child_process.h"
#include "p2p/fake_nas_routes.h"
#include "p2p/wan_link.h"
#include "support/beside_test_program.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ksv::testing::ChildProcess;
using ksv::testing::FakeNasRoutes;
using ksv::testing::LinkShape;
using ksv::testing::LinkUnavailable;
using ksv::testing::NetworkNamespace;
using ksv::testing::WanLink;
using namespace std::chrono_literals;

constexpr char curlProgram[] = "/usr/bin/curl";
constexpr char usage[] = "usage: ksv_proxy_benchmark [--mib N] [--runs N] [--link loopback|wan|tun|veth] "
                         "[--transfer download|upload] [--route proxy|direct]";

struct Options {
    std::uint64_t bytes = 200ULL << 20;
    int runs = 5;
    std::string link = "loopback";
    std::string transfer; // empty: both
    std::string route;    // empty: both
};

// A failure that ends the benchmark once the NAS and the link are gone.
class BenchmarkFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void giveUp(const std::string &why)
{
    throw BenchmarkFailure(why);
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--mib")
            options.bytes = std::stoull(value) << 20;
        else if (name == "--runs")
            options.runs = std::stoi(value);
        else if (name == "--link")
            options.link = value;
        else if (name == "--transfer" && (value == "download" || value == "upload"))
            options.transfer = value;
        else if (name == "--route" && (value == "proxy" || value == "direct"))
            options.route = value;
        else
            giveUp("unknown option " + name);
    }
    if (argc % 2 == 0)
        giveUp(usage);
    return options;
}

// The value after "<key> " on the NAS's next output line.
std::string readField(ChildProcess &nas, const std::string &key)
{
    const auto line = nas.readLine(10s);
    if (!line || !line->starts_with(key + " "))
        giveUp("the fake NAS did not say its " + key);
    return line->substr(key.size() + 1);
}

std::uint16_t portOf(const std::string &text)
{
    return static_cast<std::uint16_t>(std::stoul(text));
}

// The application side of a direct session: its own event loop, the UDP
// socket, the pinned QUIC connection and the loopback proxy.
class DirectSession {
public:
    DirectSession(const std::string &address, std::uint16_t port, const std::string &pin)
    {
        auto socket = ksv::UdpSocket::openWildcard(_loop);
        if (!socket)
            giveUp(socket.error().text());
        _socket = std::move(*socket);
        const boost::asio::ip::udp::endpoint nas(boost::asio::ip::make_address(address), port);
        auto client = ksv::H3Client::dial(ksv::TimeLimit::after(10s), *_socket, nas, pin);
        if (!client)
            giveUp("dial: " + client.error().text());
        _client = *client;
        auto served = ksv::serveLoopback(_client);
        if (!served)
            giveUp("loopback: " + served.error().text());
        _served = std::move(*served);
    }
    ~DirectSession()
    {
        _served.loopback->close();
        _client->close();
        _socket->close();
    }

    std::string baseUrl() const
    {
        return "http://127.0.0.1:" + std::to_string(_served.port) + "/" + _served.pathToken;
    }

private:
    ksv::Runtime _loop{1};
    std::unique_ptr<ksv::UdpSocket> _socket;
    std::shared_ptr<ksv::H3Client> _client;
    ksv::Loopback::Started _served;
};

// One curl transfer: bytes per second, from curl's own count and clock.
double curlTransfer(const std::vector<std::string> &arguments, std::uint64_t expected)
{
    std::vector<std::string> all{"--silent", "--show-error", "--output", "/dev/null", "--header", "Expect:",
                                 "--write-out", "%{http_code} %{size_download} %{size_upload} %{time_total}\\n"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ChildProcess curl(curlProgram, all);
    const auto line = curl.readLine(600s);
    const auto status = curl.wait(10s);
    if (!line || status != 0)
        giveUp("curl failed: " + (line ? *line : std::string("no output")));
    std::istringstream fields(*line);
    int http = 0;
    std::uint64_t down = 0;
    std::uint64_t up = 0;
    double seconds = 0;
    fields >> http >> down >> up >> seconds;
    if (http != 200 || std::max(down, up) < expected || seconds <= 0)
        giveUp("transfer incomplete: " + *line);
    return static_cast<double>(expected) / seconds;
}

// The generated file's bytes in a temporary file, for curl to upload.
class UploadSource {
public:
    explicit UploadSource(std::uint64_t bytes)
        : _path(std::filesystem::temp_directory_path() / ("ksv-proxy-benchmark-" + std::to_string(::getpid())))
    {
        std::ofstream out(_path, std::ios::binary);
        for (std::uint64_t written = 0; written < bytes;) {
            const auto run = FakeNasRoutes::fileRun(written, bytes - written);
            out.write(reinterpret_cast<const char *>(run.data()), static_cast<std::streamsize>(run.size()));
            written += run.size();
        }
        if (!out.flush())
            giveUp("cannot write " + _path.string());
    }
    ~UploadSource() { std::filesystem::remove(_path); }
    std::string path() const { return _path.string(); }

private:
    std::filesystem::path _path;
};

// CPU seconds this process (the library and the proxy, not curl or the NAS) has used so far.
double ownCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds the children this process has waited for (the curl runs) have used so far.
double childrenCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds process `pid` has used so far, its ended threads included (in clock ticks).
double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(std::min(text.size(), text.rfind(')') + 1)));
    std::string field;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            userTicks = std::stoull(field);
        else if (index == 15)
            systemTicks = std::stoull(field);
    }
    return static_cast<double>(userTicks + systemTicks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string procField(const std::string &file, const std::string &key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (key.empty() || line.starts_with(key))
            return key.empty() ? line : line.substr(key.size());
    }
    return "?";
}

std::string loadAverage()
{
    return procField("/proc/loadavg", "");
}

double mib(double bytesPerSecond)
{
    return bytesPerSecond / (1 << 20);
}

std::unique_ptr<WanLink> makeLink(const std::string &kind)
{
    const std::string forwarder = kestrova::testing::besideTestProgram(KSV_WAN_LINK_FORWARDER_PROGRAM);
    if (kind == "wan")
        return WanLink::emulated(forwarder, LinkShape::wan());
    if (kind == "tun")
        return WanLink::emulated(forwarder, LinkShape::unshaped());
    if (kind == "veth")
        return WanLink::veth();
    giveUp(usage);
}

// The link named on the command line; none for loopback.
std::unique_ptr<WanLink> openLink(const std::string &kind)
{
    if (kind == "loopback")
        return nullptr;
    try {
        return makeLink(kind);
    } catch (const LinkUnavailable &unavailable) {
        throw LinkUnavailable("no " + kind + " link here: " + unavailable.what());
    }
}

// The fake NAS on the NAS side of the link, or on loopback without one.
std::unique_ptr<ChildProcess> startNas(const WanLink *link, const std::string &address, std::uint64_t bytes)
{
    const std::string program = kestrova::testing::besideTestProgram(KSV_FAKE_NAS_PEER_PROGRAM);
    std::optional<NetworkNamespace::Entered> nasSide;
    if (link)
        nasSide.emplace(link->nasSide());
    return std::make_unique<ChildProcess>(program, std::vector<std::string>{"direct", address, std::to_string(bytes)});
}

void benchmark(const Options &options)
{
    const auto link = openLink(options.link);
    const std::string nasAddress = link ? WanLink::nasAddress : "127.0.0.1";
    const auto nas = startNas(link.get(), nasAddress, options.bytes);
    // From here on everything of the client, curl included, is on the application side.
    std::optional<NetworkNamespace::Entered> appSide;
    if (link)
        appSide.emplace(link->appSide());

    const std::string pin = readField(*nas, "pin");
    const std::uint16_t quicPort = portOf(readField(*nas, "quic"));
    const std::uint16_t httpPort = portOf(readField(*nas, "http"));

    const std::string loadBefore = loadAverage();
    const UploadSource upload(options.bytes);
    const DirectSession session(nasAddress, quicPort, pin);
    const std::string filePath = "/api/v1/files/" + std::string(FakeNasRoutes::largeFileId) + "/content";
    const std::string directBase = "http://" + nasAddress + ":" + std::to_string(httpPort);

    // transfer name -> route -> figures
    std::map<std::string, std::map<std::string, std::vector<double>>> figures;
    // transfer name -> route -> CPU seconds per transfer of this process (the library and the proxy), the NAS and curl
    struct CpuUse {
        std::vector<double> client, nas, curl;
    };
    std::map<std::string, std::map<std::string, CpuUse>> cpu;
    const auto measure = [&](const std::string &transfer, const std::string &route,
                             const std::vector<std::string> &arguments) {
        if ((!options.transfer.empty() && transfer != options.transfer)
            || (!options.route.empty() && route != options.route))
            return;
        const double clientBefore = ownCpuSeconds();
        const double nasBefore = processCpuSeconds(nas->pid());
        const double curlBefore = childrenCpuSeconds();
        figures[transfer][route].push_back(curlTransfer(arguments, options.bytes));
        CpuUse &use = cpu[transfer][route];
        use.client.push_back(ownCpuSeconds() - clientBefore);
        use.nas.push_back(processCpuSeconds(nas->pid()) - nasBefore);
        use.curl.push_back(childrenCpuSeconds() - curlBefore);
    };
    const std::vector<std::pair<std::string, std::string>> routes{{"proxy", session.baseUrl()}, {"direct", directBase}};
    for (int run = 0; run < options.runs; ++run) {
        for (std::size_t i = 0; i < routes.size(); ++i) {
            const auto &[route, base] = routes[(i + static_cast<std::size_t>(run)) % routes.size()];
            measure("download", route, {base + filePath});
            measure("upload", route, {"--upload-file", upload.path(), base + filePath});
        }
        std::fprintf(stderr, "run %d of %d done\n", run + 1, options.runs);
    }

    std::printf("bytes %llu, %d runs, %s link, NAS at %s, TCP congestion control %s\n",
                static_cast<unsigned long long>(options.bytes), options.runs, options.link.c_str(), nasAddress.c_str(),
                procField("/proc/sys/net/ipv4/tcp_congestion_control", "").c_str());
    for (const auto &[transfer, byRoute] : figures) {
        if (byRoute.size() == 2) {
            const double proxy = median(byRoute.at("proxy"));
            const double direct = median(byRoute.at("direct"));
            std::printf("%-8s proxy over QUIC %8.1f MiB/s   direct HTTP/1.1 %8.1f MiB/s   ratio %.3f\n",
                        transfer.c_str(), mib(proxy), mib(direct), proxy / direct);
        } else {
            std::printf("%s\n", transfer.c_str());
        }
        for (const auto &[route, values] : byRoute) {
            std::printf("         %-6s runs:", route.c_str());
            for (const double value : values)
                std::printf(" %.1f", mib(value));
            std::printf("\n");
        }
        for (const auto &[route, use] : cpu.at(transfer))
            std::printf("         %-6s CPU per transfer (medians): client %.3f s (%.2f s per GiB), NAS %.3f s, curl %.3f s\n",
                        route.c_str(), median(use.client),
                        median(use.client) * static_cast<double>(1ULL << 30) / static_cast<double>(options.bytes),
                        median(use.nas), median(use.curl));
    }
    std::printf("client peak RSS (library and proxy):%s\n", procField("/proc/self/status", "VmHWM:").c_str());
    std::printf("load average before: %s\nload average after:  %s\n", loadBefore.c_str(), loadAverage().c_str());
    if (link)
        std::printf("link forwarder: %s\n", link->finish().c_str());
}

} // namespace

int main(int argc, char **argv)
{
    try {
        benchmark(parseOptions(argc, argv));
    } catch (const LinkUnavailable &unavailable) {
        std::fprintf(stderr, "ksv_proxy_benchmark: %s\n", unavailable.what());
        return 2;
    } catch (const BenchmarkFailure &failure) {
        std::fprintf(stderr, "ksv_proxy_benchmark: %s\n", failure.what());
        return 1;
    }
    return 0;
}
