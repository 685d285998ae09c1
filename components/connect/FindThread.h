#pragma once
// The instrument search of the connection dialog: one worker thread asks the
// VISA library for every resource it finds, keeps those of the interface
// kinds the program works with, turns each into a connect address with
// model, serial number and a free or busy state, and posts message 1524 to
// its window when it is done. The message carries the results: the window
// reads them on its own thread from the message, and nothing the thread
// writes is shared with it.
#include "core/ThreadObject.h"
#include "visa/DynamicVisa.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The component package's own binding of the VISA library, made on first use
// with the default library names; it lives until the package is unloaded.
DynamicVisa& PackageVisa();

// One instrument found.
struct SDeviceInfo {
    QString Address; // COMn, host or host:port, or a whole USB resource
    QString Type;    // the model the instrument reports
    QString Serial;
    QString State; // "Свободен" or "Занят"
    QString Extra; // not filled by the search
};

// A find-list descriptor taken apart: the resource string, and the
// information text that starts two bytes after the resource's NUL.
struct SFoundResource {
    std::string Resource;
    std::string Info;
};

// Reads a descriptor within its buffer only: a resource without its NUL is
// the whole buffer, a missing or unterminated information text ends at the
// buffer's end (or is empty).
SFoundResource ReadFindDescriptor(const char* buffer, std::size_t size);
// Turns a found resource into a record when its kind is among the interface
// kinds ("ASRL", "TCP", "USB", tested in upper case); false drops it.
[[nodiscard]] bool ConvertFoundResource(const SFoundResource& found, const QString& interfaceKinds,
                                        SDeviceInfo& out);

// Message 1524, posted to the window when a search has ended; it carries the
// number of the search that ended, so a window can tell an old answer, and
// the instruments that search found, in the order the library reported the
// kept resources (none when it failed).
class CSearchDoneEvent : public QEvent {
public:
    static constexpr int kType = 1524;
    CSearchDoneEvent(int search, std::vector<SDeviceInfo> results)
        : QEvent(QEvent::Type(kType)), Search(search), FResults(std::move(results)) {}
    const int Search;

    int Count() const { return static_cast<int>(FResults.size()); }
    // Copies record index; an index out of range leaves the outputs.
    void GetItem(int index, QString& address, QString& type, QString& serial, QString& state,
                 QString& extra) const;

private:
    std::vector<SDeviceInfo> FResults;
};

class CFindThread : public CThreadObject {
public:
    CFindThread(QObject* window, const QString& searchName, const QString& interfaceKinds);
    // Waits for a running search: its members must outlive it.
    ~CFindThread() override;

    // New texts for the next search; the window stays. Only between searches.
    void SetParams(const QString& searchName, const QString& interfaceKinds);

    QString SearchName;
    QString Interface;
    QObject* Window = nullptr;
    // The resource-manager session of the search in progress, 0 when none.
    // Whoever closes it, the thread or its owner cutting the search short,
    // takes it out with exchange(0) first, so it is closed once.
    std::atomic<ViSession> ResourceManager{0};
    // Number carried by the next message 1524 (set by the owner before a start).
    int SearchNumber = 0;

    // Size of the descriptor buffer handed to the library.
    static constexpr std::size_t kDescriptorSize = 65536;

protected:
    void ThreadCycle() override;

private:
    // Hands the results to the window with message 1524.
    void PostDone(std::vector<SDeviceInfo> results = {});
};
