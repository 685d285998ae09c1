/*
 * Runs a simulated instrument behind a loopback TCP socket and spoils its traffic on request. An
 * accept thread opens and closes the listening socket and starts one thread per connection; that
 * thread receives bytes, frames them into messages one at a time, executes each and sends the
 * reply. The fault setters only store values in the instrument's fault record, and the threads
 * read them under the state lock at the point where each fault acts. Sends and waits happen
 * outside that lock, so a slow connection does not hold up the others. Where both are needed, the
 * clients lock is taken before the state lock. Stopping ends the accept thread first, then shuts
 * the connections down and joins their threads.
 */
#include "SimServer.h"

#include "MessageFramer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace p9ksim {

namespace {

// Lines that steer the simulator ("SIMulator:..."). A connection that sent one
// is the tests' control link: the connection faults leave it alone.
bool IsControlLine(const std::string& text) {
    // Leading blanks and colons are skipped, so " :sim:x" matches from its third character. Only
    // three letters are compared, in any case.
    size_t i = text.find_first_not_of(" \t:");
    return i != std::string::npos && text.size() - i >= 3 && ToUpper(text.substr(i, 3)) == "SIM";
}

// One send may take only part of the data, so the loop goes on from what was accepted.
// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end the
// process.
bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// What a peer that is no instrument answers: a NUL, a byte outside every
// text, quotes and separators, a carriage return, a terminal escape and a
// command of its own, before the line feed.
constexpr char kHostileBytes[] = "\x00\xff;\"\r garbage \x1b[31m ;*RST\n";
// The length is given explicitly because the text begins with a NUL, where a plain C string would
// end; the 1 taken off is the literal's own terminator.
const std::string kHostileReply(kHostileBytes, sizeof kHostileBytes - 1);

std::string GarbageLine(GarbageShape shape) {
    switch (shape) {
    case GarbageShape::Empty:
        return "\n";
    case GarbageShape::Nuls:
        return std::string(100, '\0') + '\n';
    case GarbageShape::OverCap:
        // 1,048,576 + 98 letters, two quotes and the line feed make 1,048,677 bytes.
        return '"' + std::string((size_t(1) << 20) + 98, 'x') + "\"\n";
    case GarbageShape::NoErrorAll:
        return "0,\"No error\"\n";
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case GarbageShape::Hostile:
        break;
    }
    return kHostileReply;
}

} // namespace

SimServer::SimServer() : SimServer(SimOptions()) {}

// The same memory size bounds the instrument's memory and the block budget that all connections
// share.
SimServer::SimServer(SimOptions options)
    : options_(options), instrument_(options.memoryBytes, options.identity),
      blockBudget_(options.memoryBytes) {
    instrument_.SetListPoints(options.listPoints);
}

// Destroying a std::thread that is still joinable ends the process, so the threads must be joined
// before the members go.
SimServer::~SimServer() {
    Stop();
}

// Used by Start and again by the accept loop when refusing ends. On failure the descriptor is
// closed and listenFd_ keeps its value, so the accept loop tries again on its next round.
bool SimServer::Listen() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port_);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return false;
    }
    // With port 0 the system has picked the port. Storing the real number makes a later reopening
    // bind the same one, so clients can reconnect to the address they know.
    port_ = ntohs(addr.sin_port);
    listenFd_ = fd;
    return true;
}

bool SimServer::Start(uint16_t port) {
    if (acceptThread_.joinable())
        return false;
    // Stop leaves this flag set; without the reset a restarted accept loop would end at once.
    stopping_ = false;
    port_ = port;
    if (!Listen())
        return false;
    // Made before the thread starts, since the loop polls it. Should it fail, the -1 is ignored by
    // poll and by Wake, and the loop still looks round every 50 ms.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// Adds one to the eventfd's counter, which makes the accept loop's poll return early. Several
// wakes before the loop reads it merge into one.
void SimServer::Wake() {
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void SimServer::Stop() {
    if (!acceptThread_.joinable())
        return;
    stopping_ = true;
    {
        // A waiter tests stopping_ while holding this mutex. Taking it here means the waiter has
        // either seen the flag or is already asleep when the notification comes, so the wake-up
        // cannot fall between its test and its sleep.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopCv_.notify_all();
    }
    Wake();
    // Once this thread is gone nobody adds a client or reopens the listener, so the shutdown and
    // the joins below cover every connection.
    acceptThread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    DropConnections();
    Reap(true);
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

// Joins the threads of finished clients, or of all clients. The entries are moved out under the
// lock and joined after it is released: a serving thread takes the same lock as its last step, and
// joining it with the lock held would deadlock.
void SimServer::Reap(bool all) {
    std::list<std::unique_ptr<Client>> finished;
    {
        std::lock_guard<std::mutex> lock(clientsMutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished)
        if (c->thread.joinable())
            c->thread.join();
}

void SimServer::AcceptLoop() {
    while (!stopping_) {
        bool refuse = false;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            refuse = instrument_.Fault().refuse;
        }
        // Refusing closes the listening socket, so connecting fails at once;
        // it opens again on the same port afterwards.
        if (refuse && listenFd_ >= 0) {
            ::close(listenFd_);
            listenFd_ = -1;
        } else if (!refuse && listenFd_ < 0) {
            Listen();
        }
        // One copy serves the whole round, so the poll set and the accept below use the same
        // descriptor.
        const int listenFd = listenFd_;
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {listenFd, POLLIN, 0}};
        // While refusing, only the wake descriptor is polled. The 50 ms limit also bounds how long
        // a changed flag can go unnoticed without a wake.
        const int n = ::poll(fds, listenFd >= 0 ? 2 : 1, 50);
        if (n <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            uint64_t v = 0;
            // Reading sets the counter back to zero; left unread, it would make every later poll
            // return at once.
            [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &v, sizeof v);
        }
        if (listenFd >= 0 && (fds[1].revents & POLLIN)) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors or memory: the connection stays queued,
                // so pause before trying again instead of spinning.
                if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
                    WaitUnlessStopping(100);
                continue;
            }
            AddClient(fd);
        }
    }
}

void SimServer::AddClient(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Done before the count below, so connections that have ended do not use up places, and before
    // taking the lock, because Reap takes it too.
    Reap(false);
    std::lock_guard<std::mutex> lock(clientsMutex_);
    // With a limit of 16, the seventeenth connection open at the same time is closed here.
    if (clients_.size() >= static_cast<size_t>(options_.maxConnections)) {
        ::close(fd); // refused at once: the client sees the connection end
        return;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    Client* raw = client.get();
    // The list owns the client before its thread runs, so the raw pointer stays valid until Reap
    // has joined that thread. The lock is held until raw->thread is assigned, so even a connection
    // that ends at once cannot be marked done and reaped before then.
    clients_.push_back(std::move(client));
    try {
        CheckThreadStartFault();
        raw->thread = std::thread([this, raw] { Serve(raw); });
    } catch (const std::system_error&) {
        // No thread to serve it (address space or thread limit): refuse
        // this connection and keep serving the others.
        clients_.pop_back();
        ::close(fd);
    }
}

// Counts thread starts down to the failing ones. With nth 3 and count 2, two starts lower
// threadFailAt from 3 to 1, the third and fourth throw and use up the count, and the fifth passes.
void SimServer::CheckThreadStartFault() {
    // The caller already holds clientsMutex_. Taking clientsMutex_ anywhere while stateMutex_ is
    // held would reverse this order and could deadlock.
    std::lock_guard<std::mutex> lock(stateMutex_);
    Faults& fault = instrument_.Fault();
    if (fault.threadFailCount <= 0)
        return;
    if (fault.threadFailAt > 1) {
        --fault.threadFailAt;
        return;
    }
    --fault.threadFailCount;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "simulated thread start failure");
}

void SimServer::AppendLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.push_back(line);
    logSize_ += line.size();
    // The oldest lines go first until both limits hold. A single line longer than logBytes empties
    // the log, itself included.
    while (!log_.empty() && (log_.size() > options_.logLines || logSize_ > options_.logBytes)) {
        logSize_ -= log_.front().size();
        log_.pop_front();
    }
}

// Body of a connection's thread: receive, apply the reading faults, frame, serve, and finally
// close. It ends when the peer closes, a receive or send fails, a fault drops it, the framer
// refuses, or the server stops.
void SimServer::Serve(Client* client) {
    const int fd = client->fd;
    MessageFramer framer(16u << 20, options_.memoryBytes, &blockBudget_);
    std::vector<char> buffer(1 << 16);
    std::vector<Message> messages;
    bool open = true;
    bool control = false;
    int limitedRcvBuf = 0; // the receive buffer's former size while a block stall is armed
    while (open && !stopping_) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed or DropConnections shut the socket down, which is how a
        // thread blocked in recv gets to end.
        if (n <= 0)
            break;
        int pause = 0;
        if (!control) {
            std::lock_guard<std::mutex> lock(stateMutex_);
            Faults& f = instrument_.Fault();
            // The count is shared by all connections that are not control links. With 100000 bytes
            // asked for, a receive of 65536 leaves 34464, and the next one of at least that size
            // starts the pause. Clearing pauseMs makes it happen once, on the connection that
            // crossed the mark.
            if (f.pauseMs > 0 && (f.pauseAfterBytes -= n) <= 0) {
                pause = std::exchange(f.pauseMs, 0);
                f.pauseAfterBytes = 0;
            }
        }
        if (pause > 0)
            WaitUnlessStopping(pause);
        // One message at a time: each is executed, and its blocks given
        // back to the budget, before the next one is framed.
        for (size_t offset = 0; open && offset < static_cast<size_t>(n);) {
            messages.clear();
            offset += framer.Feed(buffer.data() + offset, static_cast<size_t>(n) - offset, messages, 1);
            if (!control)
                ApplyBlockStall(fd, framer, limitedRcvBuf);
            ServeMessages(fd, messages, open, control);
            // Covers a message that ServeMessages left early, before its own give-back. Swapping
            // in 0 makes a second give-back add nothing, so the budget is not credited twice.
            for (Message& message : messages)
                blockBudget_.Give(std::exchange(message.budgeted, 0));
        }
        messages.clear();
        if (framer.Refused()) {
            // Blocks beyond what the instrument can hold: the error is
            // queued and the connection closed, so no more of it is read.
            if (framer.Pending()) { // not handed out yet: nobody queued its error
                AppendLog("<refused: too much data>");
                std::lock_guard<std::mutex> lock(stateMutex_);
                instrument_.PushError(-223);
            }
            open = false;
        }
    }
    // Closing and clearing the descriptor under the lock keeps DropConnections from shutting down
    // a number the system has already given to another socket. Once done is set, Reap may join
    // this thread.
    std::lock_guard<std::mutex> lock(clientsMutex_);
    ::close(client->fd);
    client->fd = -1;
    client->done = true;
}

// Logs and executes the messages framed from one piece of input and sends
// their replies; open turns false when the connection is to end.
void SimServer::ServeMessages(int fd, std::vector<Message>& messages, bool& open, bool& control) {
    for (Message& message : messages) {
        // This text is also the key by which the answer, endless and trickle faults below find
        // their line.
        const std::string line = message.error == -223 ? "<refused: too much data>" : message.LogText();
        AppendLog(line);
        std::function<void(const std::string&)> callback;
        {
            std::lock_guard<std::mutex> lock(logMutex_);
            // Copied under the lock and called outside it, so the callback may itself read or
            // clear the log without deadlock.
            callback = logCallback_;
        }
        if (callback)
            callback(line);

        std::string reply;
        int delay = 0;
        bool dropAll = false;
        bool endless = false;
        bool trickled = false;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            Faults& f = instrument_.Fault();
            // Sticky for the connection: the first control line already counts as control for
            // itself and for everything after it.
            control = control || IsControlLine(message.text);
            // With a count of 2, the first command lowers it to 1 and runs; the second reaches 0
            // and ends the connection. That second command is logged but not executed.
            if (!control && f.dropOnCommand > 0 && --f.dropOnCommand == 0) {
                open = false;
                break;
            }
            reply = instrument_.Execute(message);
            // Commands without a reply leave the reply counters alone, so the counts below are in
            // replies, not in messages.
            if (!control && !reply.empty()) {
                if (const auto answer = f.answers.find(line); answer != f.answers.end())
                    reply = answer->second + '\n';
                endless = f.endless.count(line) != 0;
                trickled = f.trickled.count(line) != 0;
                // Tested before the countdown: from 2, two replies pass while the count goes to 1
                // and 0, and the third and later ones are silenced because it stays at 0. A
                // negative count leaves replies alone. The garbage count below works the same way.
                const bool silent = f.silentAfter == 0;
                if (f.silentAfter > 0)
                    --f.silentAfter;
                const bool garbled = f.garbageAfter == 0;
                if (f.garbageAfter > 0)
                    --f.garbageAfter;
                // Only one of these acts on a reply, and the later counters are used up only when
                // reached. With one stall and one garbage reply armed, the first reply is withheld
                // and the second is replaced.
                if (silent) {
                    reply.clear();
                } else if (garbled) {
                    reply = GarbageLine(f.garbageShape);
                } else if (f.stallReplies > 0) {
                    --f.stallReplies;
                    reply.clear();
                } else if (f.garbageReplies > 0) {
                    --f.garbageReplies;
                    reply = "?%$GARBAGE&*\n";
                }
                delay = f.replyDelayMs;
            }
            // Taken under the lock so that one connection acts on it, but carried out only after
            // this message's reply has been sent.
            dropAll = std::exchange(f.dropAll, false);
        }
        // Decided before the silence and garbage choices, so it is sent even where those cleared
        // the reply. 1024 pieces of 64 KiB make the 64 MiB limit; a failed send or a stop ends it
        // sooner.
        if (endless) {
            const std::string piece(65536, 'A');
            constexpr size_t kEndlessMost = size_t(64) << 20;
            for (size_t sent = 0; open && sent < kEndlessMost && !stopping_; sent += piece.size())
                open = SendAll(fd, piece);
            reply.clear();
        }
        if (trickled) {
            const std::string piece(100, 'A');
            // 12000 pieces at 50 ms each last about ten minutes and come to 1.2 MB, unless the
            // client leaves or the server stops first.
            for (int sent = 0; open && sent < 12000 && !stopping_; ++sent) {
                open = SendAll(fd, piece);
                WaitUnlessStopping(50);
            }
            reply.clear();
        }
        if (!reply.empty()) {
            if (delay > 0) {
                std::unique_lock<std::mutex> lock(stopMutex_);
                stopCv_.wait_for(lock, std::chrono::milliseconds(delay), [this] { return stopping_.load(); });
            }
            if (!SendAll(fd, reply))
                open = false;
        }
        blockBudget_.Give(std::exchange(message.budgeted, 0));
        // The state lock is released by now, as DropConnections needs the clients lock. It shuts
        // down this connection as well.
        if (dropAll) {
            DropConnections();
            open = false;
        }
        if (!open)
            break;
    }
}

// Runs after each piece fed to the framer. A limitedRcvBuf of 0 means the buffer has its normal
// size; any other value is the size to restore.
void SimServer::ApplyBlockStall(int fd, const MessageFramer& framer, int& limitedRcvBuf) {
    bool armed = false;
    int stall = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        Faults& f = instrument_.Fault();
        armed = f.blockStallMs > 0;
        // Needs at least one byte of block data, so a threshold of 0 does not fire on plain
        // commands. Clearing blockStallMs lets only the first connection to reach the threshold
        // stall.
        if (armed && framer.BlockBytes() > 0 &&
            framer.BlockBytes() >= static_cast<uint64_t>(f.blockStallAfter))
            stall = std::exchange(f.blockStallMs, 0);
    }
    // While nobody reads, the kernel would take megabytes more of the block
    // into its buffers. A small receive buffer from the block's start on
    // (a window already offered cannot be taken back) lets the sender's
    // writes stop soon, as they would at a slow instrument.
    if (armed && limitedRcvBuf == 0 && framer.BlockBytes() > 0) {
        socklen_t len = sizeof limitedRcvBuf;
        if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &limitedRcvBuf, &len) != 0 || limitedRcvBuf <= 0)
            limitedRcvBuf = 1 << 17;
        // Still a few loopback segments (64 KiB each): a window below one
        // segment makes the sender wait for its timers.
        const int small = 1 << 18;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    // Waits with the state lock released, so other connections keep working during the stall.
    if (stall > 0)
        WaitUnlessStopping(stall);
    // armed was read before the stall was taken, so the connection that stalled is recognised by
    // stall itself. The others restore their buffer once the fault is used up or cleared. A
    // reported 131072 is set back as 65536, which the kernel doubles again.
    if (limitedRcvBuf > 0 && (stall > 0 || !armed)) {
        // The kernel reports twice the size it was given.
        const int size = limitedRcvBuf / 2;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        limitedRcvBuf = 0;
    }
}

// Sleeps for the given time but returns early, or at once, when the server is stopping, so Stop
// need not sit out long pauses.
void SimServer::WaitUnlessStopping(int milliseconds) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    stopCv_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_.load(); });
}

std::vector<std::string> SimServer::CommandLog() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return {log_.begin(), log_.end()};
}

void SimServer::ClearLog() {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.clear();
    logSize_ = 0;
}

// A thread that has already copied the former callback may still call it once after this returns.
void SimServer::SetLogCallback(std::function<void(const std::string&)> callback) {
    std::lock_guard<std::mutex> lock(logMutex_);
    logCallback_ = std::move(callback);
}

void SimServer::PushErrors(const std::vector<int>& codes) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    for (int code : codes)
        instrument_.PushError(code);
}

void SimServer::StallNextReplies(int count) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().stallReplies = count;
}

// A count of 0 silences the very next reply.
void SimServer::SilentAfterReplies(int count) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().silentAfter = count;
}

void SimServer::GarbageAfterReplies(int count, GarbageShape shape) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().garbageAfter = count;
    instrument_.Fault().garbageShape = shape;
}

void SimServer::AnswerQuery(const std::string& line, const std::string& reply) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().answers[line] = reply;
}

bool SimServer::RefuseCommand(const std::string& header, int code, int times) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return instrument_.Refuse(header, code, times);
}

void SimServer::TrickleReplyTo(const std::string& line) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().trickled.insert(line);
}

void SimServer::EndlessReplyTo(const std::string& line) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().endless.insert(line);
}

void SimServer::SetReplyDelay(int milliseconds) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().replyDelayMs = milliseconds;
}

void SimServer::DropConnections() {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    for (auto& c : clients_)
        if (c->fd >= 0)
            ::shutdown(c->fd, SHUT_RDWR);
}

// 1 drops on the next command of any connection that is not a control link; 0 disarms the fault.
void SimServer::DropOnNextCommand(int nth) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().dropOnCommand = nth;
}

void SimServer::PauseReading(int64_t afterBytes, int milliseconds) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().pauseAfterBytes = afterBytes;
    instrument_.Fault().pauseMs = milliseconds;
}

void SimServer::StallInBlock(int64_t afterBytes, int milliseconds) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().blockStallAfter = afterBytes;
    instrument_.Fault().blockStallMs = milliseconds;
}

void SimServer::RefuseConnections(bool refuse) {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        instrument_.Fault().refuse = refuse;
    }
    // The state lock is released first, because the accept loop needs it to read the new setting.
    Wake();
    // Return only once the listening socket follows the request.
    for (int i = 0; i < 200 && acceptThread_.joinable(); ++i) {
        if ((listenFd_ < 0) == refuse)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void SimServer::FailThreadStarts(int nth, int count) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().threadFailAt = nth;
    // An nth of 0 or less disarms the fault whatever the count.
    instrument_.Fault().threadFailCount = nth > 0 ? count : 0;
}

void SimServer::GarbageReplies(int count) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().garbageReplies = count;
}

void SimServer::SetWrongSignature(bool wrong) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    instrument_.Fault().wrongSignature = wrong;
}

void SimServer::ClearFaults() {
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        instrument_.Fault() = Faults();
    }
    // Lets a listener closed by the refusal fault reopen soon. Unlike RefuseConnections, this does
    // not wait for it, and a pause already begun runs to its end.
    Wake();
}

std::string SimServer::Get(const std::string& key) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return instrument_.Get(key);
}

// Goes straight to the instrument, so the faults applied in the connection threads do not touch
// the reply.
std::string SimServer::Execute(const std::string& line) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return instrument_.ExecuteLine(line);
}

std::string SimServer::ExecuteMessage(Message& message) {
    // Logged before the state lock is taken, so the two locks are never held together here.
    AppendLog(message.LogText());
    std::lock_guard<std::mutex> lock(stateMutex_);
    return instrument_.Execute(message);
}

std::vector<ErrorEntry> SimServer::ErrorQueue() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Copied while the lock is held, since other threads may change the queue afterwards.
    return {instrument_.Errors().begin(), instrument_.Errors().end()};
}

std::string SimServer::Signature() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return instrument_.Signature();
}

std::optional<Waveform> SimServer::FindWaveform(const std::string& name) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    const Waveform* w = instrument_.Memory().Find(name);
    // The pointer leads into the instrument's memory, which another client may change once the
    // lock is released, so the caller gets a copy, or nothing for an unknown name.
    return w ? std::optional<Waveform>(*w) : std::nullopt;
}

std::optional<std::vector<SequenceEntry>> SimServer::FindSequence(const std::string& name) const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    const auto* s = instrument_.Memory().FindSequence(name);
    return s ? std::optional<std::vector<SequenceEntry>>(*s) : std::nullopt;
}

std::string SimServer::SelectedWaveform() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return instrument_.SelectedWaveform();
}

std::string SimServer::Catalogue() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return instrument_.Memory().Catalogue(true);
}

// Finished clients stay in the list until the next connection or Stop reaps them, so they are left
// out of the count.
int SimServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    int n = 0;
    for (const auto& c : clients_)
        if (!c->done)
            ++n;
    return n;
}

} // namespace p9ksim
