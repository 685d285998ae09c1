// A pseudo-terminal pair standing in for a serial line: the session opens the
// terminal side by its path, the test plays the instrument on the master side.
#pragma once

#include <string>

namespace visatest {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& Path() const { return m_path; }
    // The test's own descriptor of the terminal side, opened before any
    // session made the port exclusive.
    int Terminal() const { return m_terminal; }
    void WriteMaster(const std::string& bytes) const;
    // Reads what the session sent, waiting up to the given time for it.
    std::string ReadMaster(std::size_t count, int waitMs = 2000) const;
    void CloseMaster();
    // Waits until that many bytes wait on the terminal side (taking none).
    bool WaitArrived(int count, int waitMs = 2000) const;
    // The line settings as `stty -a` prints them for the terminal side.
    std::string SttySettings() const;

private:
    int m_master = -1;
    int m_terminal = -1;
    std::string m_path;
};

// A settings file with a "Ports" group, found through XDG_CONFIG_HOME while
// the object lives.
class PortsSettings {
public:
    explicit PortsSettings(const std::string& portsGroup);
    ~PortsSettings();
    PortsSettings(const PortsSettings&) = delete;
    PortsSettings& operator=(const PortsSettings&) = delete;
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_oldXdg;
    bool m_hadXdg = false;
};

} // namespace visatest
