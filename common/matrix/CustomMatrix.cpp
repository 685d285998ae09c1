#include "matrix/CustomMatrix.h"

int CopyCustomMatrix(const ICustomMatrix<double>* source, ICustomMatrix<double>* target) {
    if (target->Rows() != source->Rows() || target->Cols() != source->Cols())
        target->SetSize(source->Cols(), source->Rows());
    // The target is asked for its extent after sizing: a capped target must not
    // be written past what it holds.
    for (unsigned c = 0; c < source->Cols(); ++c) {
        if (c >= target->Cols())
            break;
        for (unsigned r = 0; r < source->Rows() && r < target->Rows(); ++r)
            target->SetValue(c, r, source->GetValue(c, r));
    }
    return 0;
}
