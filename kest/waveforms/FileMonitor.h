#pragma once
// Watches one folder for changes on a worker thread (inotify) and hands each
// batch of changes, as copies, to OnChange on that thread.
#include <QString>
#include <functional>
#include <map>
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
    // folder cannot be watched (missing, no folder, empty text); 2 the worker
    // could not be started.
    int Start(const QString& directory, unsigned notifyFilter, bool watchSubtree);
    // Ends the watch and waits for the worker; nothing when idle. Never
    // call it from OnChange or OnError.
    void Stop();
    bool Watching() const { return FThread.joinable(); }
    // The watched folder, ending in exactly one '/'.
    QString Directory() const { return FDirectory; }

protected:
    // Called on the worker thread with one batch.
    virtual void OnChange(const QString& directory, std::vector<FileNotifyParam>& list) = 0;
    // Called on the worker thread: flag 1 reading the changes failed, 0 the
    // system dropped changes (its queue overflowed).
    virtual void OnError(int flag, unsigned errorCode) = 0;

private:
    void ThreadProc();
    bool AddWatch(const QString& relative);
    void AddSubtree(const QString& relative);
    // Reads what the kernel has queued into list; 0, or the error of a failed read.
    int ReadEvents(std::vector<char>& buffer, std::vector<FileNotifyParam>& list,
                   std::map<unsigned, size_t>& pendingMoves);

    int FNotifyFd = -1;
    int FStopFd = -1;
    std::thread FThread;
    bool FWatchSubtree = false;
    unsigned FNotifyFilter = 0;
    QString FDirectory;
    std::map<int, QString> FWatches; // watch -> folder relative to FDirectory ("" or "sub/")
};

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
