/*
 * Reads a file's version block, copies five named texts out for the getters, and keeps the block
 * so GetValue can look up other names until Close.
 */
#include "core/ProgramInfo.h"

namespace {
const char* const kNames[5] = {"FileDescription", "FileVersion", "LegalCopyright", "ProductName",
                               "ProductVersion"};
}

bool CProgramInfo::OpenInfo(const QString& fileName) {
    auto block = std::make_unique<Torvel::SVersionBlock>();
    // The block already held stays too, so GetValue goes on answering from the earlier file.
    if (!Torvel::ReadVersionBlock(fileName.toStdString(), *block) || block->translations.empty())
        return true;
    for (const std::string& t : block->translations) {
        const auto table = block->tables.find(t);
        for (int i = 0; i < 5; ++i) {
            std::string value;
            bool found = false;
            // A translation listed without a table still overwrites all five texts with the
            // placeholder.
            if (table != block->tables.end()) {
                const auto v = table->second.find(kNames[i]);
                if (v != table->second.end()) {
                    value = v->second;
                    found = true;
                }
            }
            m_values[i] = found ? QString::fromStdString(value) : QStringLiteral("Н/Д");
        }
    }
    m_block = std::move(block);
    return true;
}

QString CProgramInfo::GetValue(const QString& name) const {
    if (!m_block)
        return QString();
    // Looks only under m_translation, so a block lacking that key gives empty text here even when
    // the getters have values.
    const auto table = m_block->tables.find(m_translation.toStdString());
    if (table == m_block->tables.end())
        return QString();
    const auto v = table->second.find(name.toStdString());
    return v == table->second.end() ? QString() : QString::fromStdString(v->second);
}

void CProgramInfo::Close() {
    m_block.reset();
}
