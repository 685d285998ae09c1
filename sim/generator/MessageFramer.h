// Splits the byte stream of one connection into program messages. A message
// ends at a line feed that is not inside a definite-length block, so blocks
// may carry any bytes (line feeds included) and may arrive in any pieces.
#pragma once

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

    // The message as the command log shows it: each block as "<block N>".
    std::string LogText() const;
};

class MessageFramer {
public:
    // Text beyond maxText bytes or a block beyond maxBlock bytes is read and
    // dropped; the message then carries error -223.
    explicit MessageFramer(size_t maxText = 16u << 20, size_t maxBlock = 256u << 20);

    // Consumes the bytes and appends every message they complete.
    void Feed(const char* data, size_t size, std::vector<Message>& out);

    // True while a message is partly received.
    bool Pending() const;
    // Data bytes of the definite-length block now arriving that have arrived
    // so far; 0 outside such a block.
    uint64_t BlockBytes() const { return state_ == State::Data ? blockTotal_ - blockLeft_ : 0; }

private:
    enum class State { Text, Hash, Digits, Data, Indefinite, Discard };

    void Finish(std::vector<Message>& out);
    void Fail(int code, const char* text);
    void TextByte(char c);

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
};

} // namespace p9ksim
