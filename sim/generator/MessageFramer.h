// Splits the byte stream of one connection into program messages. A message
// ends at a line feed that is not inside a definite-length block, so blocks
// may carry any bytes (line feeds included) and may arrive in any pieces.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace p9ksim {

// Stands in the message text for each block; the block's bytes are kept aside.
inline constexpr char kBlockMark = '\x01';

struct Message {
    std::string text;                // the message without its line feed, blocks replaced by kBlockMark
    std::vector<std::string> blocks; // the bytes of each block, in order
    int error = 0;                   // SCPI error code when the message could not be framed, else 0
    std::string errorText;
    uint64_t budgeted = 0; // block bytes taken from the framer's budget for it

    // The message as the command log shows it: each block as "<block N>".
    std::string LogText() const;
};

// Block bytes held by the framers of all connections at once: a block is
// taken whole when its header announces it, and given back once its message
// was executed.
class BlockBudget {
public:
    explicit BlockBudget(uint64_t limit) : limit_(limit) {}
    bool Take(uint64_t bytes);
    void Give(uint64_t bytes);
    uint64_t Used() const { return used_.load(); }

private:
    std::atomic<uint64_t> used_{0};
    uint64_t limit_;
};

class MessageFramer {
public:
    // Text beyond maxText bytes, a block beyond maxBlock bytes, or blocks
    // beyond maxBlock bytes in one message or beyond what the budget has left
    // are read and dropped; the message then carries error -223. A message
    // handed out keeps its bytes taken from the budget (budgeted) until the
    // caller gives them back.
    explicit MessageFramer(size_t maxText = 16u << 20, size_t maxBlock = 256u << 20,
                           BlockBudget* budget = nullptr);
    ~MessageFramer();
    MessageFramer(const MessageFramer&) = delete;
    MessageFramer& operator=(const MessageFramer&) = delete;

    // Consumes the bytes and appends every message they complete; with
    // maxMessages it stops behind that many. Returns the bytes consumed.
    size_t Feed(const char* data, size_t size, std::vector<Message>& out, size_t maxMessages = SIZE_MAX);

    // True while a message is partly received.
    bool Pending() const;
    // True once blocks were refused for the bound of a message or the
    // budget: a server closes the connection.
    bool Refused() const { return refused_; }
    // Data bytes of the definite-length block now arriving that have arrived
    // so far; 0 outside such a block.
    uint64_t BlockBytes() const { return state_ == State::Data ? blockTotal_ - blockLeft_ : 0; }

private:
    enum class State { Text, Hash, Digits, Data, Indefinite, Discard };

    void Finish(std::vector<Message>& out);
    void Fail(int code, const char* text);
    void TextByte(char c);
    void Refuse();
    bool TakeBlockBytes(uint64_t bytes);

    size_t maxText_;
    size_t maxBlock_;
    State state_ = State::Text;
    Message current_;
    char quote_ = 0;
    size_t digitsLeft_ = 0;
    uint64_t blockLeft_ = 0;
    uint64_t blockTotal_ = 0;
    bool storeBlock_ = true;
    bool started_ = false;
    bool refused_ = false;
    BlockBudget* budget_;
    uint64_t messageBlocks_ = 0; // block bytes taken for the message being received
};

} // namespace p9ksim
