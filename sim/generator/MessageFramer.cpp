#include "MessageFramer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace p9ksim {

namespace {

// Room for the whole block at once, as its header says (it is no larger than
// the memory, see maxBlock), so the bytes are never moved while they arrive.
// A large block asks for huge pages: faulting in a waveform 4 KiB at a time
// costs more than receiving it.
void ReserveBlock(std::string& block, size_t size) {
    try {
        block.reserve(size);
    } catch (const std::bad_alloc&) {
        return; // it grows as it arrives instead
    }
    constexpr size_t kLarge = 4u << 20;
    if (size < kLarge)
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return;
    const uintptr_t mask = static_cast<uintptr_t>(page) - 1;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block.data()) + mask) & ~mask;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block.data()) + block.capacity()) & ~mask;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

std::string Message::LogText() const {
    std::string out;
    size_t block = 0;
    for (char c : text) {
        if (c == kBlockMark) {
            out += "<block " + std::to_string(block < blocks.size() ? blocks[block].size() : 0) + ">";
            ++block;
        } else {
            out += c;
        }
    }
    return out;
}

MessageFramer::MessageFramer(size_t maxText, size_t maxBlock) : maxText_(maxText), maxBlock_(maxBlock) {}

bool MessageFramer::Pending() const {
    return started_;
}

void MessageFramer::Fail(int code, const char* text) {
    if (current_.error == 0) {
        current_.error = code;
        current_.errorText = text;
    }
}

void MessageFramer::Finish(std::vector<Message>& out) {
    if (state_ == State::Hash)
        current_.text += '#';
    out.push_back(std::move(current_));
    current_ = Message();
    state_ = State::Text;
    quote_ = 0;
    started_ = false;
}

void MessageFramer::TextByte(char c) {
    if (current_.text.size() >= maxText_) {
        Fail(-223, "Too much data");
        state_ = State::Discard;
        return;
    }
    if (quote_) {
        if (c == quote_)
            quote_ = 0;
    } else if (c == '"' || c == '\'') {
        quote_ = c;
    } else if (c == '#') {
        state_ = State::Hash;
        return;
    } else if (c == kBlockMark) {
        Fail(-101, "Invalid character");
        c = '?';
    }
    current_.text += c;
}

void MessageFramer::Feed(const char* data, size_t size, std::vector<Message>& out) {
    size_t i = 0;
    while (i < size) {
        started_ = true;
        const char c = data[i];
        switch (state_) {
        case State::Text:
            ++i;
            if (c == '\n')
                Finish(out);
            else
                TextByte(c);
            break;
        case State::Hash:
            // "#" then a non-zero digit opens a definite-length block, "#0" an
            // indefinite one; "#H1F" and the like stay text (based numbers).
            if (c >= '1' && c <= '9') {
                ++i;
                digitsLeft_ = static_cast<size_t>(c - '0');
                blockLeft_ = 0;
                state_ = State::Digits;
            } else if (c == '0') {
                ++i;
                current_.text += kBlockMark;
                current_.blocks.emplace_back();
                storeBlock_ = true;
                state_ = State::Indefinite;
            } else {
                state_ = State::Text;
                current_.text += '#';
            }
            break;
        case State::Digits:
            if (c < '0' || c > '9') {
                // Not a block after all: report it and read on as text.
                Fail(-161, "Invalid block data");
                state_ = State::Text;
                break;
            }
            ++i;
            blockLeft_ = blockLeft_ * 10 + static_cast<uint64_t>(c - '0');
            if (--digitsLeft_ == 0) {
                blockTotal_ = blockLeft_;
                current_.text += kBlockMark;
                current_.blocks.emplace_back();
                storeBlock_ = blockLeft_ <= maxBlock_;
                if (storeBlock_)
                    ReserveBlock(current_.blocks.back(), static_cast<size_t>(blockLeft_));
                else
                    Fail(-223, "Too much data");
                state_ = blockLeft_ > 0 ? State::Data : State::Text;
            }
            break;
        case State::Data: {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(blockLeft_, size - i));
            if (storeBlock_)
                current_.blocks.back().append(data + i, n);
            i += n;
            blockLeft_ -= n;
            if (blockLeft_ == 0)
                state_ = State::Text;
            break;
        }
        case State::Indefinite: {
            // An indefinite block runs to the line feed that ends the message.
            const char* end = static_cast<const char*>(memchr(data + i, '\n', size - i));
            const size_t n = end ? static_cast<size_t>(end - (data + i)) : size - i;
            if (current_.blocks.back().size() + n > maxBlock_) {
                Fail(-223, "Too much data");
                current_.blocks.back().clear();
                state_ = State::Discard;
                break;
            }
            current_.blocks.back().append(data + i, n);
            i += n;
            if (end) {
                ++i;
                Finish(out);
            }
            break;
        }
        case State::Discard: {
            const char* end = static_cast<const char*>(memchr(data + i, '\n', size - i));
            if (!end) {
                i = size;
            } else {
                i = static_cast<size_t>(end - data) + 1;
                Finish(out);
            }
            break;
        }
        }
    }
}

} // namespace p9ksim
