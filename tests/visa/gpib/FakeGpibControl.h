// The controls of the fake GPIB library, reached through the same loaded copy
// the sessions use.
#pragma once

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace visatest {

// The fake keeps its state in the loaded library, not in this object, so the resets at both ends
// of a FakeGpib's life separate one test from the next. A second object built while the first
// still lives wipes what the first set up.
class FakeGpib {
public:
    FakeGpib() {
        // Loading a library that is already loaded yields the same copy, so these controls act on
        // the very state the sessions see. RTLD_LOCAL keeps its names out of the global scope,
        // which is why Bind looks each one up through the handle.
        m_module = ::dlopen("libgpib.so.0", RTLD_NOW | RTLD_LOCAL);
        if (m_module == nullptr)
            throw std::runtime_error("fake libgpib.so.0 not found");
        Bind("fakegpib_reset", m_reset);
        Bind("fakegpib_add_listener", m_add);
        Bind("fakegpib_queue_reply", m_queue);
        Bind("fakegpib_add_generator", m_generator);
        Bind("fakegpib_fail_next", m_fail);
        Bind("fakegpib_log", m_log);
        m_reset();
    }
    ~FakeGpib() {
        m_reset();
        ::dlclose(m_module);
    }
    FakeGpib(const FakeGpib&) = delete;
    FakeGpib& operator=(const FakeGpib&) = delete;

    void AddListener(int board, int pad, int sad, const std::string& identity) {
        m_add(board, pad, sad, identity.data(), static_cast<int>(identity.size()));
    }
    // A listener that is the simulated generator.
    void AddGenerator(int board, int pad, int sad) { m_generator(board, pad, sad); }
    void QueueReply(int board, int pad, int sad, const std::string& bytes) {
        m_queue(board, pad, sad, bytes.data(), static_cast<int>(bytes.size()));
    }
    void FailNext(const char* call, int iberr) { m_fail(call, iberr); }
    std::string Log() {
        // The first call passes no buffer and only learns the length; the extra byte leaves room
        // for a terminator, which the resize below cuts off.
        const int n = m_log(nullptr, 0);
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        m_log(text.data(), n + 1);
        text.resize(static_cast<std::size_t>(n));
        return text;
    }
    void ClearLog() {
        // Keeps the listeners: only the log restarts.
        m_logMark = Log().size();
    }
    // Does not move the mark, so a second call returns the same text again with whatever was
    // logged since.
    std::string NewLog() { return Log().substr(m_logMark); }

private:
    template <typename Fn> void Bind(const char* name, Fn& fn) {
        fn = reinterpret_cast<Fn>(::dlsym(m_module, name));
        if (fn == nullptr)
            throw std::runtime_error(std::string("fake GPIB control missing: ") + name);
    }

    void* m_module = nullptr;
    void (*m_reset)() = nullptr;
    void (*m_add)(int, int, int, const char*, int) = nullptr;
    void (*m_queue)(int, int, int, const char*, int) = nullptr;
    void (*m_generator)(int, int, int) = nullptr;
    void (*m_fail)(const char*, int) = nullptr;
    int (*m_log)(char*, int) = nullptr;
    std::size_t m_logMark = 0;
};

} // namespace visatest
