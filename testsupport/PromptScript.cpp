/*
 * Takes over the prompt hook while the object lives and gives it back to the previous handler at
 * the end, so nested scripts must be destroyed in reverse order. Each prompt is first recorded,
 * then given the oldest queued answer, which is used once. One mutex guards the queue, the record
 * and the count of unanswered prompts.
 */
#include "PromptScript.h"

namespace Torvel {

PromptScript::PromptScript() {
    m_previous = SetPromptHandler([this](const PromptRequest& r) { return Handle(r); });
}

PromptScript::~PromptScript() {
    SetPromptHandler(std::move(m_previous));
}

PromptScript& PromptScript::Reply(int result) {
    return ReplyWith([result](const PromptRequest&) {
        PromptReply r;
        r.result = result;
        return r;
    });
}

PromptScript& PromptScript::ReplyFile(const QString& path) {
    return ReplyWith([path](const PromptRequest&) {
        PromptReply r;
        if (!path.isEmpty()) {
            r.files << path;
            r.result = 1;
        }
        return r;
    });
}

PromptScript& PromptScript::ReplyWith(Answer answer) {
    std::lock_guard<std::mutex> g(m_lock);
    m_answers.push_back(std::move(answer));
    return *this;
}

std::vector<PromptRequest> PromptScript::Requests() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_seen;
}

int PromptScript::Count() const {
    std::lock_guard<std::mutex> g(m_lock);
    return static_cast<int>(m_seen.size());
}

PromptRequest PromptScript::Last() const {
    std::lock_guard<std::mutex> g(m_lock);
    // Calling back() on an empty vector is undefined, so a default request stands in.
    return m_seen.empty() ? PromptRequest() : m_seen.back();
}

int PromptScript::Unanswered() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_unanswered;
}

void PromptScript::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_seen.clear();
    m_answers.clear();
    m_unanswered = 0;
}

PromptReply PromptScript::Handle(const PromptRequest& r) {
    Answer next;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_seen.push_back(r);
        if (!m_answers.empty()) {
            next = std::move(m_answers.front());
            m_answers.pop_front();
        } else {
            ++m_unanswered;
        }
    }
    // Called after the lock is released: an answer may use this script itself, and locking the
    // mutex twice in one thread would deadlock.
    if (next)
        return next(r);
    PromptReply reply;
    reply.result = r.kind == PromptKind::Message ? r.defaultButton : 0;
    return reply;
}

} // namespace Torvel
