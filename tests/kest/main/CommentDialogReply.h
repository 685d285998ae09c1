// The comment dialog answered as the operator would: its comment replaced by
// a text, then Enter.
#pragma once

#include "core/PromptHook.h"
#include "profiles/ProfCommentForm.h"

#include <QLineEdit>
#include <QString>
#include <QTest>

namespace p9ktest {

// The reply to the request for that dialog (shown first, as the real one is).
inline Torvel::PromptReply ReplaceCommentAndEnter(TProfCommentForm* form, const Torvel::PromptRequest& r,
                                                  const QString& text) {
    r.dialog->show();
    form->CommentEdit->setText(text);
    QTest::keyClick(form->CommentEdit, Qt::Key_Return);
    Torvel::PromptReply reply;
    reply.result = r.dialog->result();
    return reply;
}

} // namespace p9ktest
