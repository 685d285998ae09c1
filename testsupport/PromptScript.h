#pragma once
// The prompt hook's script for tests and picture tools: while alive, answers
// every prompt from a script and records each request, so a test reads the
// exact text, caption and buttons asked.
// Unscripted prompts are recorded and answered like an unattended run
// (the default button; cancel for dialogs).
#include "core/PromptHook.h"

#include <deque>
#include <mutex>

namespace Torvel {

class PromptScript {
public:
    using Answer = std::function<PromptReply(const PromptRequest&)>;

    PromptScript();
    ~PromptScript();
    PromptScript(const PromptScript&) = delete;
    PromptScript& operator=(const PromptScript&) = delete;

    // Queues the next answer: a button / exec() result ...
    PromptScript& Reply(int result);
    // ... a chosen file or folder (empty: cancelled) ...
    PromptScript& ReplyFile(const QString& path);
    // ... or a function of the request (it may work the dialog it is given).
    PromptScript& ReplyWith(Answer answer);

    // Every request seen so far, in order (copies).
    std::vector<PromptRequest> Requests() const;
    int Count() const;
    PromptRequest Last() const;
    // Requests that found no scripted answer.
    int Unanswered() const;
    void Clear();

private:
    PromptReply Handle(const PromptRequest& r);

    mutable std::mutex m_lock;
    std::deque<Answer> m_answers;
    std::vector<PromptRequest> m_seen;
    int m_unanswered = 0;
    PromptHandler m_previous;
};

} // namespace Torvel
