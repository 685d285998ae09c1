#pragma once
// A system-wide mark that a program runs, held as an advisory lock (flock) on
// a file in the user's runtime folder. It never refuses a second instance:
// the second one simply does not own it. The lock goes with the process; its
// descriptor is not inherited by programs started from this one.
#include <QString>

class CNamedMutex {
public:
    // Creates or opens the mark and tries to own it.
    explicit CNamedMutex(const QString& name);
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    bool Owned() const { return m_owned; }
    // The lock file of a name: characters outside [A-Za-z0-9._-] become "_".
    static QString LockFilePath(const QString& name);

private:
    int m_fd = -1;
    bool m_owned = false;
};
