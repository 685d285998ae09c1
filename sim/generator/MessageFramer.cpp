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

bool BlockBudget::Take(uint64_t bytes) {
    uint64_t used = used_.load();
    do {
        if (bytes > limit_ || used > limit_ - bytes)
            return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
}

void BlockBudget::Give(uint64_t bytes) {
    used_.fetch_sub(bytes);
}

MessageFramer::MessageFramer(size_t maxText, size_t maxBlock, BlockBudget* budget)
    : maxText_(maxText), maxBlock_(maxBlock), budget_(budget) {}

MessageFramer::~MessageFramer() {
    if (budget_)
        budget_->Give(messageBlocks_);
}

// Too much for the instrument: the message's text and blocks are dropped
// (never kept, not even for the log), the rest of it is read and discarded.
void MessageFramer::Refuse() {
    Fail(-223, "Too much data");
    current_.text.clear();
    current_.text.shrink_to_fit();
    for (std::string& block : current_.blocks) {
        block.clear();
        block.shrink_to_fit();
    }
}

// Counts block bytes against the message's bound and the shared budget.
bool MessageFramer::TakeBlockBytes(uint64_t bytes) {
    if (messageBlocks_ + bytes > maxBlock_)
        return false;
    if (budget_ && !budget_->Take(bytes))
        return false;
    messageBlocks_ += bytes;
    return true;
}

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
    current_.budgeted = messageBlocks_;
    messageBlocks_ = 0;
    out.push_back(std::move(current_));
    current_ = Message();
    state_ = State::Text;
    quote_ = 0;
    started_ = false;
}

void MessageFramer::TextByte(char c) {
    if (current_.text.size() >= maxText_) {
        Refuse();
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

size_t MessageFramer::Feed(const char* data, size_t size, std::vector<Message>& out, size_t maxMessages) {
    const size_t before = out.size();
    size_t i = 0;
    while (i < size && out.size() - before < maxMessages) {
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
                // One block larger than the bound is read past; blocks that
                // only together exceed it, or the budget, refuse the message.
                storeBlock_ = blockLeft_ <= maxBlock_ && current_.error != -223;
                if (storeBlock_ && !TakeBlockBytes(blockLeft_)) {
                    storeBlock_ = false;
                    refused_ = true;
                }
                if (storeBlock_)
                    ReserveBlock(current_.blocks.back(), static_cast<size_t>(blockLeft_));
                else
                    Refuse();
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
            if (!TakeBlockBytes(n)) {
                Refuse();
                refused_ = true;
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
    return i;
}

} // namespace p9ksim
