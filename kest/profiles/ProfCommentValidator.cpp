#include "profiles/ProfCommentValidator.h"

#include "profiles/ProfileListFile.h"

TProfCommentValidator::TProfCommentValidator(QObject* parent) : QValidator(parent) {}

QValidator::State TProfCommentValidator::validate(QString& input, int&) const {
    // A character takes at least as many bytes in UTF-8 as code units: only
    // a text of more units than the cap has bytes is over it at once.
    if (size_t(input.size()) > CProfileListFile::kMaxCommentBytes)
        return Invalid;
    return size_t(input.toUtf8().size()) > CProfileListFile::kMaxCommentBytes ? Invalid : Acceptable;
}
