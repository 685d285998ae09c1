// The save dialog the default prompt handler makes for a request, run and
// driven with real keys: a name typed into its name box, Return, and the
// dialog's own question about replacing a file answered with a click.
#pragma once

#include "ModalLoop.h"

#include "core/PromptHook.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <memory>

#include <gtest/gtest.h>

namespace p9ktest {

struct SSaveDialogRun {
    Torvel::PromptReply reply;
    QStringList questions; // the texts of the boxes the dialog asked
};

// Runs the dialog of request in its folder `folder` with its first name
// filter: types `typed`, presses Return and answers each question with
// `button` (QMessageBox::Yes or No); a dialog still open then is left with
// Escape.
inline SSaveDialogRun RunSaveDialog(Torvel::PromptRequest request, const QString& folder,
                                    const QString& typed, int button) {
    SSaveDialogRun run;
    request.directory = folder;
    const std::unique_ptr<QFileDialog> dialog = Torvel::MakeFileDialog(request);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    QFileDialog* d = dialog.get();
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        run.questions << box->text();
        QTest::mouseClick(box->button(QMessageBox::StandardButton(button)), Qt::LeftButton);
    });
    QTimer::singleShot(0, d, [&, d] {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* model = d->findChild<QFileSystemModel*>();
        ASSERT_TRUE(edit && model);
        // The folder listed first: the name completes against it at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) > 0; }, 20000));
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        if (edit->completer() && edit->completer()->popup()->isVisible())
            QTest::keyClick(edit->completer()->popup(), Qt::Key_Escape);
        answer.start();
        QTest::keyClick(edit, Qt::Key_Return);
        answer.stop();
        if (d->isVisible())
            QTest::keyClick(d, Qt::Key_Escape);
    });
    if (ExecBounded(d) == QDialog::Accepted) {
        run.reply.files = d->selectedFiles();
        run.reply.result = 1;
        run.reply.filterIndex =
            int(request.filter.split(QStringLiteral(";;")).indexOf(d->selectedNameFilter())) + 1;
    }
    return run;
}

} // namespace p9ktest
