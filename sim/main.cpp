// p9k-sim: the simulated P9K generator as a program. Prints "PORT <n>" on its
// first output line, then serves until SIGINT or SIGTERM.
#include "DiscoveryResponder.h"
#include "SimServer.h"
#include "Vxi11Server.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

void Usage() {
    std::fputs("usage: p9k-sim [options]\n"
               "  --port N             TCP port (default 5025; 0 picks a free one)\n"
               "  --serial TEXT        serial number in the identity reply\n"
               "  --memory BYTES       size of the waveform memory\n"
               "  --list-points N      the most frequency/power list points (default 2501)\n"
               "  --log FILE           append every received command line to FILE\n"
               "  --error CODES        push error codes (comma-separated) into the queue\n"
               "  --refuse-command HEADER,CODE[,TIMES]\n"
               "                       refuse the command form of HEADER (any spelling) with\n"
               "                       error CODE, keeping the setting's value, the next TIMES\n"
               "                       times (default every time); queries still answer; may\n"
               "                       be repeated. At run time: SIMulator:REFuse:COMMand\n"
               "                       \"HEADER\",CODE[,TIMES]; SIMulator:REFuse:COMMand:CLEar\n"
               "                       ends them all\n"
               "  --stall N            never send the next N replies\n"
               "  --silent-after N     send the next N replies, then never another (SIGUSR1: from\n"
               "                       then on, marked \"<silent>\" in the log)\n"
               "  --garbage-after N    send the next N replies, then answer every query with garbage\n"
               "  --garbage-shape S    that garbage: hostile (default), empty, nul (100 NULs),\n"
               "                       overcap (1 MiB + 100 bytes), noerror (0,\"No error\")\n"
               "  --endless-reply LINE answer the query LINE (as logged) with bytes and no line\n"
               "                       feed until the client goes away (may be given again)\n"
               "  --delay MS           delay every reply\n"
               "  --drop-at N          the N-th command line closes its connection unanswered\n"
               "  --garbage N          answer the next N queries with garbage\n"
               "  --refuse             refuse connections\n"
               "  --fail-threads N,C   the N-th connection's thread and the C-1 after it cannot start\n"
               "  --wrong-signature    answer the signature query with another signature\n"
               "  --discovery ADDR     answer discovery datagrams on UDP 8889 naming ADDR\n"
               "  --vxi11 BIND         serve the VXI-11 core channel on BIND (a free port, set at\n"
               "                       the portmapper; prints \"VXI11 <port>\" after \"PORT <n>\")\n"
               "  --vxi11-unregistered serve the core channel without setting its port at the\n"
               "                       portmapper (the caller answers searches for it)\n"
               "  --vxi11-refuse       refuse every link\n"
               "  --vxi11-read-error N answer every device_read with error N (15, 17)\n"
               "  --vxi11-max-recv N   the largest write a link takes in one call\n",
               stderr);
}

bool ParseInt(const char* text, long long min, long long max, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && out >= min && out <= max;
}

} // namespace

int main(int argc, char** argv) {
    p9ksim::SimOptions options;
    long long port = 5025;
    std::string logPath;
    std::vector<int> errors;
    struct CommandRefusal {
        std::string header;
        int code = 0;
        int times = 0;
    };
    std::vector<CommandRefusal> refusals;
    std::vector<std::string> endlessReplies;
    long long stall = 0, delay = 0, dropAt = 0, garbage = 0, threadFailAt = 0, threadFailCount = 0;
    long long silentAfter = -1, garbageAfter = -1;
    p9ksim::GarbageShape garbageShape = p9ksim::GarbageShape::Hostile;
    bool refuse = false, wrongSignature = false;
    std::string discoveryAddress, vxi11Bind;
    bool vxi11Registered = true;
    p9ksim::Vxi11Options vxi11;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "p9k-sim: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](long long min, long long max) {
            long long v = 0;
            const char* text = value();
            if (!ParseInt(text, min, max, v)) {
                std::fprintf(stderr, "p9k-sim: bad value for %s: %s\n", arg.c_str(), text);
                std::exit(2);
            }
            return v;
        };
        if (arg == "--port") {
            port = number(0, 65535);
        } else if (arg == "--serial") {
            options.identity.serial = value();
        } else if (arg == "--memory") {
            options.memoryBytes = static_cast<uint64_t>(number(1, 1ll << 32));
        } else if (arg == "--list-points") {
            options.listPoints = static_cast<size_t>(number(0, 1ll << 24));
        } else if (arg == "--log") {
            logPath = value();
        } else if (arg == "--error") {
            std::string list = value();
            size_t start = 0;
            while (start <= list.size()) {
                const size_t comma = std::min(list.find(',', start), list.size());
                long long code = 0;
                const std::string piece = list.substr(start, comma - start);
                if (!ParseInt(piece.c_str(), INT32_MIN, INT32_MAX, code)) {
                    std::fprintf(stderr, "p9k-sim: bad error code: %s\n", piece.c_str());
                    return 2;
                }
                errors.push_back(static_cast<int>(code));
                start = comma + 1;
            }
        } else if (arg == "--refuse-command") {
            const std::string spec = value();
            // HEADER,CODE or HEADER,CODE,TIMES: a header holds no comma.
            const size_t comma = spec.find(',');
            const size_t second = comma == std::string::npos ? comma : spec.find(',', comma + 1);
            long long code = 0, times = 0;
            if (comma == std::string::npos || comma == 0 ||
                !ParseInt(spec.substr(comma + 1,
                                      second == std::string::npos ? std::string::npos : second - comma - 1)
                              .c_str(),
                          INT32_MIN, INT32_MAX, code) ||
                (second != std::string::npos &&
                 !ParseInt(spec.substr(second + 1).c_str(), 1, 1000000, times))) {
                std::fprintf(stderr, "p9k-sim: bad value for --refuse-command: %s\n", spec.c_str());
                return 2;
            }
            refusals.push_back({spec.substr(0, comma), static_cast<int>(code), static_cast<int>(times)});
        } else if (arg == "--stall") {
            stall = number(0, 1000000);
        } else if (arg == "--silent-after") {
            silentAfter = number(0, 1000000);
        } else if (arg == "--garbage-after") {
            garbageAfter = number(0, 1000000);
        } else if (arg == "--garbage-shape") {
            static const std::pair<const char*, p9ksim::GarbageShape> shapes[] = {
                {"hostile", p9ksim::GarbageShape::Hostile},
                {"empty", p9ksim::GarbageShape::Empty},
                {"nul", p9ksim::GarbageShape::Nuls},
                {"overcap", p9ksim::GarbageShape::OverCap},
                {"noerror", p9ksim::GarbageShape::NoErrorAll}};
            const std::string name = value();
            const auto* found = std::find_if(std::begin(shapes), std::end(shapes),
                                             [&](const auto& s) { return name == s.first; });
            if (found == std::end(shapes)) {
                std::fprintf(stderr, "p9k-sim: bad value for --garbage-shape: %s\n", name.c_str());
                return 2;
            }
            garbageShape = found->second;
        } else if (arg == "--endless-reply") {
            endlessReplies.emplace_back(value());
        } else if (arg == "--delay") {
            delay = number(0, 600000);
        } else if (arg == "--drop-at") {
            dropAt = number(0, 1000000000);
        } else if (arg == "--garbage") {
            garbage = number(0, 1000000);
        } else if (arg == "--fail-threads") {
            const std::string pair = value();
            const size_t comma = pair.find(',');
            if (comma == std::string::npos ||
                !ParseInt(pair.substr(0, comma).c_str(), 1, 1000000000, threadFailAt) ||
                !ParseInt(pair.substr(comma + 1).c_str(), 1, 1000000000, threadFailCount)) {
                std::fprintf(stderr, "p9k-sim: bad value for --fail-threads: %s\n", pair.c_str());
                return 2;
            }
        } else if (arg == "--refuse") {
            refuse = true;
        } else if (arg == "--wrong-signature") {
            wrongSignature = true;
        } else if (arg == "--discovery") {
            discoveryAddress = value();
        } else if (arg == "--vxi11") {
            vxi11Bind = value();
        } else if (arg == "--vxi11-unregistered") {
            vxi11Registered = false;
        } else if (arg == "--vxi11-refuse") {
            vxi11.refuseLinks = true;
        } else if (arg == "--vxi11-read-error") {
            vxi11.readError = static_cast<int>(number(1, 100));
        } else if (arg == "--vxi11-max-recv") {
            vxi11.maxRecvSize = static_cast<uint32_t>(number(1, 0xFFFFFFFFll));
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "p9k-sim: unknown option %s\n", arg.c_str());
            Usage();
            return 2;
        }
    }

    // Block the stop signals (and SIGUSR1) before any thread starts, then wait for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    p9ksim::SimServer server(options);
    std::ofstream logFile;
    std::mutex logFileMutex;
    if (!logPath.empty()) {
        logFile.open(logPath, std::ios::app);
        if (!logFile) {
            std::fprintf(stderr, "p9k-sim: cannot open log file %s\n", logPath.c_str());
            return 1;
        }
        server.SetLogCallback([&](const std::string& line) {
            std::lock_guard<std::mutex> lock(logFileMutex);
            logFile << line << '\n';
            logFile.flush();
        });
    }
    if (!errors.empty())
        server.PushErrors(errors);
    for (const CommandRefusal& r : refusals) {
        if (!server.RefuseCommand(r.header, r.code, r.times)) {
            std::fprintf(stderr, "p9k-sim: --refuse-command: no such command: %s\n", r.header.c_str());
            return 2;
        }
    }
    if (stall)
        server.StallNextReplies(static_cast<int>(stall));
    if (silentAfter >= 0)
        server.SilentAfterReplies(static_cast<int>(silentAfter));
    if (garbageAfter >= 0)
        server.GarbageAfterReplies(static_cast<int>(garbageAfter), garbageShape);
    for (const std::string& line : endlessReplies)
        server.EndlessReplyTo(line);
    if (delay)
        server.SetReplyDelay(static_cast<int>(delay));
    if (dropAt)
        server.DropOnNextCommand(static_cast<int>(dropAt));
    if (garbage)
        server.GarbageReplies(static_cast<int>(garbage));
    if (threadFailAt)
        server.FailThreadStarts(static_cast<int>(threadFailAt), static_cast<int>(threadFailCount));
    if (wrongSignature)
        server.SetWrongSignature(true);

    if (!server.Start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "p9k-sim: cannot listen on port %lld: %s\n", port, std::strerror(errno));
        return 1;
    }
    if (refuse)
        server.RefuseConnections(true);
    std::printf("PORT %u\n", static_cast<unsigned>(server.Port()));
    p9ksim::DiscoveryAnswer answer;
    answer.address = discoveryAddress;
    answer.port = server.Port();
    answer.serial = options.identity.serial;
    p9ksim::DiscoveryResponder responder(answer);
    if (!discoveryAddress.empty() && !responder.Start("0.0.0.0", 8889)) {
        std::fprintf(stderr, "p9k-sim: cannot listen on UDP port 8889: %s\n", std::strerror(errno));
        return 1;
    }
    p9ksim::Vxi11Server core(server, vxi11);
    if (!vxi11Bind.empty()) {
        if (!core.Start(vxi11Bind, 0, vxi11Registered)) {
            std::fprintf(stderr, "p9k-sim: cannot serve VXI-11 on %s (is rpcbind running?)\n",
                         vxi11Bind.c_str());
            return 1;
        }
        std::printf("VXI11 %u\n", static_cast<unsigned>(core.Port()));
    }
    std::fflush(stdout);

    // SIGUSR1: the instrument falls silent from here on (a line "<silent>"
    // in the log marks where), as one switched off while connected.
    int sig = 0;
    while (sigwait(&stopSignals, &sig) == 0 && sig == SIGUSR1) {
        server.SilentAfterReplies(0);
        if (!logPath.empty()) {
            std::lock_guard<std::mutex> lock(logFileMutex);
            logFile << "<silent>\n";
            logFile.flush();
        }
    }
    core.Stop();
    responder.Stop();
    server.Stop();
    return 0;
}
