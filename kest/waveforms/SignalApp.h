#pragma once
// The outside signal-analysis application: where it is installed, the
// configuration file it is started with, and the watch on its end.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;
class QTimer;

// The program file's name in its folder.
inline constexpr const char* kSignalAppProgram = "OndrelApp.exe";

// The installed folder from the program settings ("Installed/Torvel
// Ondrel_is1", then "Installed/Ondrel_is1", key "InstallLocation"); empty
// when neither names one, or the one named is no absolute folder (a relative
// one would be looked for in whatever the current folder is).
QString FindSignalAppFolder();

// The configuration text handed over with "-c": the folder to save into,
// the free waveform memory in samples and the sample-rate limits. Empty when
// the folder's name cannot stand between the quotes of its line (it holds a
// quote, a control character or a line or paragraph separator, which would
// end the value or add keys).
QByteArray BuildSignalAppConfig(const QString& dataFolder, long long freeSamples, double rateMin,
                                double rateMax, double rateStep);

// Writes the bytes into a new file of the temporary folder named from the
// prefix, readable by its owner only. Gives its path; empty when no file
// could be written (nothing left behind then).
QString WriteTempFile(const QByteArray& bytes, const QString& prefix);

// Tells once, on the GUI thread, when a process ends: through a pidfd, or
// by testing the pid every 50 ms where the system refuses one.
class CProcessEndWatch : public QObject {
public:
    CProcessEndWatch(qint64 pid, std::function<void()> onEnded, QObject* parent = nullptr);
    ~CProcessEndWatch() override;

private:
    void Ended();

    qint64 FPid;
    int FPidFd = -1;
    QSocketNotifier* FNotifier = nullptr;
    QTimer* FTimer = nullptr;
    std::function<void()> FOnEnded;
};
