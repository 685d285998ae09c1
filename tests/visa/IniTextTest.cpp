// The settings-file reader against files written by the program's own
// settings layer (QSettings in INI form).
#include "IniText.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Values go in through QSettings and come back through IniFileValue, so the reader has to undo the
// quoting and escaping that QSettings applies to spaces, quotes, backslashes, separators and
// non-ASCII text. "TopLevel" has no group, which QSettings stores under its General section, yet
// it is looked up by its bare name.
TEST(IniText, ReadsWhatTheSettingsLayerWrote) {
    char pattern[] = "/tmp/initext-XXXXXX";
    // mkdtemp replaces the X's in place, so the array must be writable and afterwards holds the
    // directory name.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/Kest.ini";
    struct Row {
        const char* key;
        const char* value;
    } rows[] = {
        {"Installed/HLQT-RV_is1/InstallLocation", "/opt/Tools/Analyzer/"},
        {"Installed/InstallLocation", "/opt/with spaces/and;semicolon,comma"},
        {"Installed/KX-B771R_is1/InstallLocation", "  padded \"quoted\" back\\slash  "},
        {"Installed/name with space/InstallLocation",
         "/opt/\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb1\xd0\xbe\xd1\x80"},
        {"TopLevel", "=equals=start"},
    };
    {
        QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
        settings.setValue("Ports/ASRL1", "/dev/ttyS0");
        for (const Row& row : rows)
            settings.setValue(QString::fromUtf8(row.key), QString::fromUtf8(row.value));
        // Flushes to disk before the status check, so a failed write shows up here and not as a
        // missing value below.
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const auto value = qevisa::IniFileValue(file, row.key);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, row.value);
    }
    EXPECT_FALSE(qevisa::IniFileValue(file, "Installed/Other/InstallLocation").has_value());
    // A group name alone is not a key and gives no value, just like an unknown key or an absent
    // file.
    EXPECT_FALSE(qevisa::IniFileValue(file, "Installed").has_value());
    EXPECT_FALSE(qevisa::IniFileValue(file + ".missing", "Installed/InstallLocation").has_value());
    std::filesystem::remove_all(pattern);
}

} // namespace
