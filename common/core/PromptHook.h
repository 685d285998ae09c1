#pragma once
// Every modal question the system asks (message boxes, the assertion box,
// file, folder and colour dialogs, modal forms) goes through one replaceable
// hook. The default handler shows the real Qt dialog; tests install a handler
// that answers from a script and records the exact texts (see PromptScript).
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QDialog;
class QFileDialog;
class QWidget;

namespace Torvel {

// Button identifiers and results of a message box (the usual message box values).
enum PromptButton { pbOK = 1, pbCancel = 2, pbAbort = 3, pbRetry = 4, pbIgnore = 5, pbYes = 6, pbNo = 7 };
enum class PromptIcon { None, Error, Question, Warning, Information };
enum class PromptKind { Message, OpenFile, OpenFiles, SaveFile, Folder, Color, Dialog };

struct PromptRequest {
    PromptKind kind = PromptKind::Message;
    QWidget* parent = nullptr;
    QString caption;
    QString text;
    // Message: icon, buttons in order (identifier, caption) and the default one.
    PromptIcon icon = PromptIcon::None;
    std::vector<std::pair<int, QString>> buttons;
    int defaultButton = pbOK;
    bool systemModal = false;
    // Window opacity (the package's fade-in setting); 1 is opaque.
    double opacity = 1.0;
    // File and folder dialogs: start folder or file, name filter.
    QString directory;
    QString filter;
    // Save dialogs: the suffix of each filter in order (one stands for all),
    // given to a name typed without one before the dialog asks whether an
    // existing file is to be replaced, so the question names that file.
    QStringList defaultSuffixes;
    // Colour dialog: the starting colour.
    QColor color;
    // Dialog: the modal form to run (its exec() result is the answer).
    QDialog* dialog = nullptr;

    // Caption of the button with the given identifier; empty when absent.
    QString ButtonCaption(int id) const;
};

struct PromptReply {
    // Message: the pressed button; Dialog: the exec() result; file, folder and
    // colour dialogs: 1 accepted, 0 cancelled.
    int result = 0;
    QStringList files; // chosen files or folder
    QColor color;
    // Open and save dialogs: the chosen name filter, counted from 1 in the
    // request's filter; 0 when unknown.
    int filterIndex = 0;
};

using PromptHandler = std::function<PromptReply(const PromptRequest&)>;

// Installs a handler (an empty one restores the default); returns the previous.
PromptHandler SetPromptHandler(PromptHandler handler);
// Asks the question through the installed handler. Safe only on the GUI thread.
PromptReply Prompt(const PromptRequest& request);
// The default handler: real dialogs. Without a display (the offscreen
// platform or no application object) it shows nothing, writes the question
// to stderr and answers with the default button or a cancel, so an
// unattended run never hangs on a box; never Retry, which only a person
// chooses (the box's Cancel or Abort instead).
PromptReply DefaultPromptHandler(const PromptRequest& request);
// The open or save dialog or the folder browser the default handler runs
// for a file or folder request (kinds OpenFile, OpenFiles, SaveFile,
// Folder), made but not run.
std::unique_ptr<QFileDialog> MakeFileDialog(const PromptRequest& request);

} // namespace Torvel
