#pragma once
// Holds the comment box to what a profile list keeps: no edit is taken that
// makes the text longer in UTF-8 than the list's cap on a comment.
#include <QValidator>

class TProfCommentValidator : public QValidator {
public:
    explicit TProfCommentValidator(QObject* parent);
    State validate(QString& input, int& pos) const override;
};
