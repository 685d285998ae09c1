#pragma once
// "О программе": product name and picture, version and build, the program
// file's identification code (hidden), the legal notice and the links to the
// maker's support mailbox and web page. Ctrl+Alt+B hides and shows the build.
#include <QDialog>

class QLabel;
class QPushButton;
class TKelFormStyler;

// Opens a file or link with the desktop; true when the desktop took it.
bool ShellOpen(const QString& target);
// The maker's web page.
bool OpenMakerWebPage();
// "mailto:" the support mailbox with the subject "<product> <version>".
QString MakeSupportMailLink(const QString& product, const QString& version);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // executable: the program file whose version block and code are shown.
    TAboutForm(QWidget* owner, const QString& executable);
    ~TAboutForm() override;

    void SetMailLink(const QString& link) { FMailLink = link; }
    QString MailLink() const { return FMailLink; }
    // The main window's part: version, build and the mail subject from the
    // program file's version block.
    void FillVersionTexts();

    QLabel *Image_Kest = nullptr, *Image_P9K = nullptr, *Label1 = nullptr, *Label2 = nullptr,
           *LabelVersion = nullptr, *BuildLabel = nullptr, *HashLabel = nullptr, *LegalLabel = nullptr,
           *LabelMail = nullptr, *LabelURL = nullptr, *LogoImage = nullptr, *MakerLabel = nullptr;
    QPushButton* OKButton = nullptr;
    TKelFormStyler* AboutFormStyler = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString FExecutable;
    QString FMailLink;
};
