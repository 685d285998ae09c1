#include "Vxi11Server.h"

#include "MessageFramer.h"
#include "SimServer.h"
#include "Vxi11Core.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <utility>

namespace p9ksim {

namespace {

constexpr long kErrInvalidLink = 4;
constexpr long kErrNotSupported = 8;
constexpr long kErrLocked = 11;
constexpr long kReasonReqCnt = 1;
constexpr long kReasonEnd = 4;
constexpr long kFlagEnd = 8;

uint16_t LocalPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET)
        return 0;
    return ntohs(addr.sin_port);
}

// The client's address and port on a connection, or 0 when it has none.
uint64_t PeerOf(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET)
        return 0;
    return (uint64_t{ntohl(addr.sin_addr.s_addr)} << 16) | ntohs(addr.sin_port);
}

// The RPC library keeps its transports and dispatch tables in process-wide
// state that is not made for several threads: one service thread owns it,
// and every other thread hands its work to that thread.
class Vxi11RpcService {
public:
    // A forked child has the state but not the thread: it gets a service of its own.
    static Vxi11RpcService& Get() {
        static std::mutex creation;
        static Vxi11RpcService* service = nullptr; // lives as long as the process
        std::lock_guard<std::mutex> lock(creation);
        if (service == nullptr || service->pid_ != ::getpid())
            service = new Vxi11RpcService;
        return *service;
    }

    // Runs the task on the service thread and waits for it.
    void Run(const std::function<void()>& task) {
        bool done = false;
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.push_back([&] {
            task();
            std::lock_guard<std::mutex> guard(mutex_);
            done = true;
            doneCv_.notify_all();
        });
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        doneCv_.wait(lock, [&done] { return done; });
    }

    std::map<uint16_t, Vxi11Server*> servers; // by port; touched on the service thread only
    std::set<int> listeners;                  // the servers' listening sockets, likewise

    // The service whose thread calls this: a call being served asks it
    // without a system call for the process id.
    static Vxi11RpcService& Serving() { return *serving_; }

    // The local port of a connection a call came on. Kept per socket number
    // until a listening socket accepts again: only an accepted connection
    // can take a closed one's number, so a call costs no system call.
    uint16_t PortOf(int fd) {
        const auto it = ports_.find(fd);
        if (it != ports_.end())
            return it->second;
        const uint16_t port = LocalPort(fd);
        ports_[fd] = port;
        return port;
    }

private:
    Vxi11RpcService() : pid_(::getpid()), wake_(::eventfd(0, EFD_CLOEXEC)) {
        std::thread([this] { Loop(); }).detach();
    }

    void Loop() {
        // The library writes replies with plain write(): one to a connection
        // the client has closed raises SIGPIPE on this thread, which would
        // end the whole process serving the instrument. Held blocked here,
        // the write fails with EPIPE and the transport is dropped.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        serving_ = this;
        std::vector<pollfd> fds;
        for (;;) {
            fds.assign(1, pollfd{wake_, POLLIN, 0});
            for (int i = 0; i < svc_max_pollfd; ++i) {
                if (svc_pollfd[i].fd >= 0)
                    fds.push_back({svc_pollfd[i].fd, POLLIN | POLLPRI | POLLRDNORM | POLLRDBAND, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents != 0) {
                uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
                std::deque<std::function<void()>> tasks;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    tasks.swap(queue_);
                }
                for (auto& t : tasks)
                    t();
                continue; // the transports may have changed
            }
            int ready = 0;
            bool accepting = false; // a connection may be made in this round
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                ++ready;
                accepting = accepting || listeners.count(fds[i].fd) != 0;
            }
            if (ready > 0) {
                svc_getreq_poll(fds.data() + 1, ready);
                if (accepting)
                    ports_.clear();
                for (const auto& [port, server] : servers)
                    server->ForgetClosedLinks(accepting);
            }
        }
    }

    static thread_local Vxi11RpcService* serving_;
    std::map<int, uint16_t> ports_; // by socket number; on the service thread only
    pid_t pid_;
    int wake_;
    std::mutex mutex_;
    std::condition_variable doneCv_;
    std::deque<std::function<void()>> queue_;
};

thread_local Vxi11RpcService* Vxi11RpcService::serving_ = nullptr;

extern "C" void P9kVxi11Dispatch(svc_req* request, SVCXPRT* transport) {
    Vxi11RpcService& service = Vxi11RpcService::Serving();
    auto& servers = service.servers;
    const auto it = servers.find(service.PortOf(transport->xp_fd));
    if (it == servers.end()) {
        svcerr_systemerr(transport);
        return;
    }
    it->second->Serve(request, transport);
}

} // namespace

struct Vxi11Server::Link {
    long id = 0;
    int fd = -1;       // the connection it was made on
    uint64_t peer = 0; // and that connection's client (PeerOf)
    MessageFramer framer;
    std::string output; // replies not yet read
};

Vxi11Server::Vxi11Server(SimServer& instrument, Vxi11Options options)
    : instrument_(instrument), options_(options) {}

Vxi11Server::~Vxi11Server() {
    Stop();
}

bool Vxi11Server::Start(const std::string& bindAddress, uint16_t port, bool registerPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    bool ok = false;
    Vxi11RpcService::Get().Run([&] {
        SVCXPRT* transport = svc_vc_create(fd, 0, 0);
        if (transport == nullptr) {
            ::close(fd);
            return;
        }
        // The library marks a listening transport's port unknown; the
        // portmapper is to hear the real one.
        transport->xp_port = LocalPort(fd);
        if (registerPort)
            pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION); // a registration left behind by an ended server
        if (!svc_register(transport, DEVICE_CORE, DEVICE_CORE_VERSION, P9kVxi11Dispatch,
                          registerPort ? IPPROTO_TCP : 0)) {
            svc_destroy(transport);
            return;
        }
        transport_ = transport;
        port_ = LocalPort(fd);
        registered_ = registerPort;
        Vxi11RpcService::Get().servers[port_] = this;
        Vxi11RpcService::Get().listeners.insert(fd);
        ok = true;
    });
    return ok;
}

void Vxi11Server::Stop() {
    if (transport_ == nullptr)
        return;
    Vxi11RpcService::Get().Run([this] {
        Vxi11RpcService::Get().servers.erase(port_);
        Vxi11RpcService::Get().listeners.erase(static_cast<SVCXPRT*>(transport_)->xp_fd);
        if (registered_)
            pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION);
        // Connections end once the library reads their closed sockets.
        for (int i = 0; i < svc_max_pollfd; ++i) {
            const int fd = svc_pollfd[i].fd;
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            if (fd >= 0 && LocalPort(fd) == port_ &&
                ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
                ::shutdown(fd, SHUT_RDWR);
        }
        svc_destroy(static_cast<SVCXPRT*>(transport_));
    });
    transport_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Link* link : links_)
        delete link;
    links_.clear();
}

void Vxi11Server::SetOptions(const Vxi11Options& options) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = options;
}

std::vector<std::string> Vxi11Server::CallLog() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {log_.begin(), log_.end()};
}

void Vxi11Server::AppendLog(std::string line) {
    logSize_ += line.size();
    log_.push_back(std::move(line));
    while (!log_.empty() && (log_.size() > options_.logLines || logSize_ > options_.logBytes)) {
        logSize_ -= log_.front().size();
        log_.pop_front();
    }
}

int Vxi11Server::OpenLinks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(links_.size());
}

void Vxi11Server::ForgetClosedLinks(bool accepting) {
    // The RPC library closes a connection's socket once it reads the end of
    // it; a socket number taken again by a later connection has another
    // client. Only a round that accepted can have given a number again, so
    // only then is each link's client asked.
    const auto open = [accepting](const Link* link) {
        for (int i = 0; i < svc_max_pollfd; ++i) {
            if (svc_pollfd[i].fd == link->fd)
                return !accepting || PeerOf(link->fd) == link->peer;
        }
        return false;
    };
    std::lock_guard<std::mutex> lock(mutex_);
    const auto closed = std::stable_partition(links_.begin(), links_.end(), open);
    for (auto it = closed; it != links_.end(); ++it)
        delete *it;
    links_.erase(closed, links_.end());
}

void Vxi11Server::Serve(void* requestPointer, void* transportPointer) {
    auto* request = static_cast<svc_req*>(requestPointer);
    auto* transport = static_cast<SVCXPRT*>(transportPointer);
    std::unique_lock<std::mutex> lock(mutex_);
    auto findLink = [this](long id) -> Link* {
        for (Link* link : links_) {
            if (link->id == id)
                return link;
        }
        return nullptr;
    };
    switch (request->rq_proc) {
    case NULLPROC:
        svc_sendreply(transport, reinterpret_cast<xdrproc_t>(reinterpret_cast<void*>(xdr_void)), nullptr);
        return;
    case create_link: {
        Create_LinkParms args{};
        if (!svc_getargs(transport, reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms),
                         reinterpret_cast<caddr_t>(&args))) {
            svcerr_decode(transport);
            return;
        }
        AppendLog("create_link client=" + std::to_string(args.clientId) +
                  " lock=" + std::to_string(args.lockDevice) +
                  " lock_timeout=" + std::to_string(args.lock_timeout) + " device=" + args.device);
        Create_LinkResp reply{};
        if (options_.refuseLinks) {
            reply.error = kErrLocked;
        } else {
            auto* link = new Link;
            link->id = nextLink_++;
            link->fd = transport->xp_fd;
            link->peer = PeerOf(transport->xp_fd);
            links_.push_back(link);
            reply.lid = link->id;
            reply.maxRecvSize = options_.maxRecvSize;
        }
        svc_freeargs(transport, reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms),
                     reinterpret_cast<caddr_t>(&args));
        svc_sendreply(transport, reinterpret_cast<xdrproc_t>(xdr_Create_LinkResp),
                      reinterpret_cast<caddr_t>(&reply));
        return;
    }
    case device_write: {
        Device_WriteParms args{};
        if (!svc_getargs(transport, reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms),
                         reinterpret_cast<caddr_t>(&args))) {
            svcerr_decode(transport);
            return;
        }
        AppendLog("device_write io_timeout=" + std::to_string(args.io_timeout) +
                  " lock_timeout=" + std::to_string(args.lock_timeout) +
                  " flags=" + std::to_string(args.flags) + " size=" + std::to_string(args.data.data_len));
        Device_WriteResp reply{};
        Link* link = findLink(args.lid);
        if (link == nullptr) {
            reply.error = kErrInvalidLink;
        } else {
            std::vector<Message> messages;
            link->framer.Feed(args.data.data_val, args.data.data_len, messages);
            if ((args.flags & kFlagEnd) != 0 && link->framer.Pending())
                link->framer.Feed("\n", 1, messages); // END closes the message
            lock.unlock();
            for (auto& m : messages) {
                const std::string replies = instrument_.ExecuteMessage(m);
                lock.lock();
                link = findLink(args.lid);
                if (link != nullptr)
                    link->output += replies;
                lock.unlock();
            }
            lock.lock();
            reply.size = args.data.data_len;
        }
        svc_freeargs(transport, reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms),
                     reinterpret_cast<caddr_t>(&args));
        svc_sendreply(transport, reinterpret_cast<xdrproc_t>(xdr_Device_WriteResp),
                      reinterpret_cast<caddr_t>(&reply));
        return;
    }
    case device_read: {
        Device_ReadParms args{};
        if (!svc_getargs(transport, reinterpret_cast<xdrproc_t>(xdr_Device_ReadParms),
                         reinterpret_cast<caddr_t>(&args))) {
            svcerr_decode(transport);
            return;
        }
        AppendLog("device_read size=" + std::to_string(args.requestSize) + " io_timeout=" +
                  std::to_string(args.io_timeout) + " lock_timeout=" + std::to_string(args.lock_timeout) +
                  " flags=" + std::to_string(args.flags) +
                  " term=" + std::to_string(static_cast<int>(args.termChar)));
        if (options_.readDelayMs > 0) {
            // A slow instrument; the RPC service thread waits with it, the
            // server's state stays free for the test to look at.
            const int delay = options_.readDelayMs;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            lock.lock();
        }
        Device_ReadResp reply{};
        std::string data;
        Link* link = findLink(args.lid);
        if (link == nullptr) {
            reply.error = kErrInvalidLink;
        } else if (options_.readError != 0) {
            reply.error = options_.readError;
        } else if (link->output.empty()) {
            reply.error = 15; // nothing to read within the time-out
        } else {
            const std::size_t n = std::min<std::size_t>(args.requestSize, link->output.size());
            data = link->output.substr(0, n);
            link->output.erase(0, n);
            reply.reason =
                (link->output.empty() ? kReasonEnd : 0) | (n == args.requestSize ? kReasonReqCnt : 0);
        }
        reply.data.data_len = static_cast<u_int>(data.size());
        reply.data.data_val = data.data();
        svc_sendreply(transport, reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp),
                      reinterpret_cast<caddr_t>(&reply));
        return;
    }
    case destroy_link: {
        Device_Link id = 0;
        if (!svc_getargs(transport, reinterpret_cast<xdrproc_t>(xdr_Device_Link),
                         reinterpret_cast<caddr_t>(&id))) {
            svcerr_decode(transport);
            return;
        }
        AppendLog("destroy_link");
        Device_Error reply{};
        Link* link = findLink(id);
        if (link == nullptr) {
            reply.error = kErrInvalidLink;
        } else {
            links_.erase(std::find(links_.begin(), links_.end(), link));
            delete link;
        }
        svc_sendreply(transport, reinterpret_cast<xdrproc_t>(xdr_Device_Error),
                      reinterpret_cast<caddr_t>(&reply));
        return;
    }
    default: {
        // The other core procedures all answer with an error word first.
        AppendLog("procedure " + std::to_string(request->rq_proc));
        Device_Error reply{kErrNotSupported};
        svc_sendreply(transport, reinterpret_cast<xdrproc_t>(xdr_Device_Error),
                      reinterpret_cast<caddr_t>(&reply));
        return;
    }
    }
}

} // namespace p9ksim
