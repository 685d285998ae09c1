#pragma once
// The five usual texts of a file's version block (see VersionBlock.h), read
// once and kept so that a window can show them.
#include "core/VersionBlock.h"

#include <QString>
#include <memory>

class CProgramInfo {
public:
    CProgramInfo() = default;
    // Reads the texts from the file's block; a file without one leaves them
    // as they were. Each translation of the block rewrites all five (a name
    // its table lacks gives "Н/Д"), so the last one decides. Always true.
    bool OpenInfo(const QString& fileName);
    // A named text of the held block under the translation key; empty when
    // no block is held.
    QString GetValue(const QString& name) const;
    // Releases the held block; the five texts stay.
    void Close();

    QString GetDescription() const { return m_values[0]; }
    QString GetVersion() const { return m_values[1]; }
    QString GetCopyright() const { return m_values[2]; }
    QString GetProductName() const { return m_values[3]; }
    QString GetProductVersion() const { return m_values[4]; }

private:
    std::unique_ptr<Torvel::SVersionBlock> m_block;
    QString m_translation = QStringLiteral("041904E3");
    QString m_values[5];
};
