#pragma once
// Watches one folder for changes on a worker thread (inotify) and hands each
// batch of changes, as copies, to OnChange on that thread. The worker is a
// plain thread, not a CThreadObject: Stop must always wait for it before the
// descriptors it polls are closed, where CThreadObject's stop gives up after
// a time-out with a report and leaves its thread running.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <sys/types.h>
#include <thread>
#include <vector>

// One change: the action and the file name relative to the watched folder.
// Actions: 1 added, 2 removed, 3 modified, 4 renamed (old name), 5 renamed
// (new name, right after its old name).
struct FileNotifyParam {
    int Action = 0;
    QString FileName;
};

// Notify filter bits.
enum : unsigned {
    fnFileName = 0x1,  // files added, removed, renamed
    fnDirName = 0x2,   // the same for folders
    fnSize = 0x8,      // files written
    fnLastWrite = 0x10 // files written
};

class CFileMonitor {
public:
    CFileMonitor();
    virtual ~CFileMonitor();
    CFileMonitor(const CFileMonitor&) = delete;
    CFileMonitor& operator=(const CFileMonitor&) = delete;

    // Stops a running watch, then watches the folder. 0 watching; 1 the
    // folder cannot be watched (missing, no folder, one whose files this
    // process may not list or read, empty text); 2 the worker could not be
    // started. StartError then says why.
    [[nodiscard]] int Start(const QString& directory, unsigned notifyFilter, bool watchSubtree);
    // The system's reason (an errno) why the last Start does not watch; 0
    // after a start that watches.
    int StartError() const { return FStartError; }
    // Ends the watch and waits for the worker; nothing when idle. Never
    // call it from OnChange or OnError.
    void Stop();
    bool Watching() const { return FThread.joinable(); }
    // The watched folder can no longer be followed (it went, was moved away
    // or became unreadable); set before the error that tells it and kept
    // until the next Start or Stop.
    bool Ended() const { return FEnded.load(); }
    // The watched folder, ending in exactly one '/'.
    QString Directory() const { return FDirectory; }

    // Reads the system's change queue; tests put a failing read in its place.
    // Set it before Start.
    using ReadFunction = std::function<ssize_t(int fd, void* buffer, size_t size)>;
    void SetReadFunction(ReadFunction read) { FRead = std::move(read); }

protected:
    // Called on the worker thread with one batch.
    virtual void OnChange(const QString& directory, std::vector<FileNotifyParam>& list) = 0;
    // Called on the worker thread with flag 1 when reading the changes failed
    // (the read's error), or flag 0 when the system dropped changes
    // (EOVERFLOW, after the changes that came before the loss). Once the
    // folder itself can no longer be followed, Ended() holds and flag 1
    // comes with why: ENOENT when it went or was moved away, EACCES when its
    // files may no longer be listed or read; nothing more is reported then.
    virtual void OnError(int flag, unsigned errorCode) = 0;

private:
    void ThreadProc();
    // 0 when this process may list the folder and reach its files, or why not.
    static int FolderAccessError(const QString& folder);
    bool AddWatch(const QString& relative);
    void AddSubtree(const QString& relative);
    // Reads what the kernel has queued into list; 0, or the error of a failed read.
    int ReadEvents(std::vector<char>& buffer, std::vector<FileNotifyParam>& list,
                   std::map<unsigned, size_t>& pendingMoves);
    // Hands the changes gathered so far to OnChange; an old name still
    // waiting for its new name counts as removed.
    void Deliver(std::vector<FileNotifyParam>& list, std::map<unsigned, size_t>& pendingMoves);

    int FNotifyFd = -1;
    int FStopFd = -1;
    int FStopFdError = 0;
    int FStartError = 0;
    std::thread FThread;
    bool FWatchSubtree = false;
    unsigned FNotifyFilter = 0;
    QString FDirectory;
    std::map<int, QString> FWatches; // watch -> folder relative to FDirectory ("" or "sub/")
    int FRootWatch = -1;
    // Why the watched folder can no longer be followed (worker only).
    int FRootLost = 0;
    std::atomic<bool> FEnded{false};
    ReadFunction FRead;
};

// The names of the regular files in folder (links to them too, hidden ones
// too), sorted; false, with names empty, when the folder or one of its
// files cannot be read now, so that no file is taken as gone for that.
[[nodiscard]] bool ListFolderFiles(const QString& folder, QStringList& names);

// The monitor whose changes and errors go to two closures of its owner.
class CWaveFormFileMonitor : public CFileMonitor {
public:
    using ChangeClosure = std::function<void(const QString& directory, std::vector<FileNotifyParam>& list)>;
    using ErrorClosure = std::function<void(int flag, unsigned errorCode)>;

    ~CWaveFormFileMonitor() override;
    // Set them before Start.
    void SetOnChange(ChangeClosure closure) { FOnChange = std::move(closure); }
    void SetOnError(ErrorClosure closure) { FOnError = std::move(closure); }

protected:
    void OnChange(const QString& directory, std::vector<FileNotifyParam>& list) override;
    void OnError(int flag, unsigned errorCode) override;

private:
    ChangeClosure FOnChange;
    ErrorClosure FOnError;
};
