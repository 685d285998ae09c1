// Touchstone reader: the input is the file; it is read with and without a
// noise matrix and a comment buffer, and whatever it holds is written back.
#include "FuzzTempFolder.h"
#include "matrix/MatrixFile.h"
#include "matrix/SimpleMatrix.h"
#include "matrix/Touchstone.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = p9kfuzz::TempFile("input.s2p");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const QString name = QString::fromStdString(path);
    CSimpleMatrix s, noise;
    QChar comment[16];
    int length = 0;
    const int result = LoadTouchstone(name, &s, comment, 16, &length, &noise);
    if (result == 0 && s.Cols() != 3 && s.Cols() != 9)
        std::abort(); // only one- and two-port tables are read
    if (s.Rows() + noise.Rows() > kMaxMatrixRows)
        std::abort(); // more rows were kept than the cap allows
    if (length > 0 && comment[std::min(length, 16) - 1] != QChar())
        std::abort(); // the comment buffer always ends in a NUL
    QString whole;
    CSimpleMatrix plain;
    SParamMatrix reader(&plain);
    (void)reader.Load(name, &whole, nullptr); // refusing the input is an answer; its options are checked

    if (reader.Options().size() > 5)
        std::abort(); // an option line keeps no more than its five words
    if (result == 0) {
        const std::string out = p9kfuzz::TempFile("output.s2p");
        // The round trip is driven for its safety: a table the writer or the
        // reader refuses (a comment too long to keep) is a possible answer.
        (void)SaveTouchstone(QString::fromStdString(out), &s, whole, &noise,
                             static_cast<ETouchstoneFormat>(size % 4));
        CSimpleMatrix back;
        (void)LoadTouchstone(QString::fromStdString(out), &back, nullptr, nullptr);
        std::remove(out.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
