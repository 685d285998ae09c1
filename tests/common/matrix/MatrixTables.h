#pragma once
// Small tables and file helpers shared by the matrix file tests.
#include "TestFiles.h"
#include "matrix/SimpleMatrix.h"

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

namespace matrixtest {

using Rows = std::vector<std::vector<double>>;

// A matrix holding rows (all of the first row's length).
inline CSimpleMatrix Table(const Rows& rows) {
    CSimpleMatrix m;
    m.SetSize(static_cast<unsigned>(rows.empty() ? 0 : rows[0].size()), static_cast<unsigned>(rows.size()));
    for (unsigned r = 0; r < rows.size(); ++r)
        for (unsigned c = 0; c < rows[r].size(); ++c)
            m.SetValue(c, r, rows[r][c]);
    return m;
}

inline Rows Values(const ICustomMatrix<double>& m) {
    Rows rows(m.Rows());
    for (unsigned r = 0; r < m.Rows(); ++r)
        for (unsigned c = 0; c < m.Cols(); ++c)
            rows[r].push_back(m.GetValue(c, r));
    return rows;
}

inline QString PathIn(const p9ktest::TempFolder& dir, const std::string& name) {
    return QString::fromStdString(dir.File(name));
}

// Names of temporary files left in a folder.
inline std::vector<std::string> TempFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().ends_with(".tmp"))
            names.push_back(e.path().filename().string());
    return names;
}

} // namespace matrixtest
