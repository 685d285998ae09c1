#pragma once
// The splash window of the launcher: shows the control program's name,
// description and version, starts the program file from the launcher's
// folder with the launcher's own arguments 3 s after the window first becomes
// active, and asks for the application to end (Terminated) once the program
// runs, after an error box, or 8 s after creation in any case. A form may be
// made with other intervals (the tests' quick starts).
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

class CIniFile;
class TKelShader;
class TKelFormStyler;
class TKelAppStyler;

// The splash's two intervals: the start after the first activation and the
// end after creation.
struct SSplashIntervals {
    int LoadMs = 3000;
    int ExitMs = 8000;
};

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    // launcherDir: the folder of the launcher's executable; commandLine: its
    // command line as given, the executable first.
    TSplashForm(const QString& launcherDir, const QStringList& commandLine,
                SSplashIntervals intervals = SSplashIntervals(), QWidget* parent = nullptr);
    ~TSplashForm() override;

    TKelShader* BkGndShader;
    QLabel* Image_Kest;
    QLabel* Image_P9K;
    QLabel* NameLabel;
    QLabel* DescLabel;
    QLabel* VersionLabel;
    QLabel* BottomLabel;
    QLabel* LogoImage;
    QLabel* Label1;
    QTimer* LoadTimer;
    QTimer* ExitTimer;
    TKelFormStyler* LauncherFormStyler;

    QString ProgramName() const { return FProgramName; }
    QStringList Arguments() const { return FArguments; }

signals:
    // The application is to end now (exit code 0).
    void Terminated();

protected:
    bool event(QEvent* e) override;

private:
    void FormActivate();
    void LoadTimerTimer();
    void ExitTimerTimer();
    // false, after an error box naming the file, when it cannot be read.
    bool ReadConfig(const QString& configPath);
    QString ReadFirstValue(const QString& section, const QString& def) const;
    void StartProgram();
    void ShowError(const QString& text);

    std::unique_ptr<CIniFile> FIniFile;
    QString FProgramName;
    QString FLauncherDir;
    QString FVersionText;
    QString FConfigName;
    // The launcher's own arguments, kept one for one: an argument with a
    // blank in it reaches the program as one argument.
    QStringList FArguments;
    QStringList FCommandLine;
    TKelAppStyler* FStyle;
    bool FLoadTimerFired = false;
};
