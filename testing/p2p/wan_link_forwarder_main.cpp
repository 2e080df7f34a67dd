// The forwarder between the two sides of an emulated link (see WanLink).
//   ksv_wan_link_forwarder <one-way delay ns> <loss rate> <bits per second> <queue bytes> <seed>
// Descriptor 3 is the application side's TUN device, 4 the NAS side's. Each
// direction is shaped alike, with its own random draws (the way back uses
// seed + 1). Prints "ready", forwards until SIGTERM, then prints what each
// direction passed, lost and overflowed, and ends. Ends with the process
// that started it.
#include "p2p/tun_forwarder.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int appSide = 3;
constexpr int nasSide = 4;

void printCounts(const char *direction, const ksv::testing::TunForwarder::Counts &counts)
{
    std::printf("%s %llu passed %llu lost %llu overflowed", direction, static_cast<unsigned long long>(counts.passed),
                static_cast<unsigned long long>(counts.lost), static_cast<unsigned long long>(counts.overflowed));
}

} // namespace

int main(int argc, char **argv)
{
    using ksv::testing::LinkShape;
    using ksv::testing::TunForwarder;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    LinkShape toNasShape;
    if (!LinkShape::fromArguments(std::vector<std::string>(argv + 1, argv + argc), &toNasShape)) {
        std::fprintf(stderr, "usage: %s <one-way delay ns> <loss rate> <bits per second> <queue bytes> <seed>\n",
                     argv[0]);
        return 2;
    }
    LinkShape toAppShape = toNasShape;
    ++toAppShape.seed;

    // Only the main thread takes the end signal.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    TunForwarder toNas(appSide, nasSide, toNasShape);
    TunForwarder toApp(nasSide, appSide, toAppShape);
    std::thread([&toNas] { toNas.run(); }).detach();
    std::thread([&toApp] { toApp.run(); }).detach();
    std::printf("ready\n");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&ending, &signal);
    printCounts("toward the NAS:", toNas.counts());
    printCounts("; toward the application:", toApp.counts());
    std::printf("\n");
    std::fflush(stdout);
    // The forwarding threads never return; end without waiting for them.
    std::_Exit(0);
}
