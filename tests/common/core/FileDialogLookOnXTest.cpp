// The program's file dialogs on an X server of the test's own, as the prompt
// hook shows them (the open and save dialogs and the folder browser) at
// scales 1, 1.5 and 2: the places beside the files show their names whole,
// and the details view shows each file's size and date in the program's
// language in columns wide enough for them.
#include "ShownDialog.h"
#include "XvfbServer.h"
#include "core/PromptHook.h"
#include "core/Translate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <string>

namespace filedialoglook {

// The text of a cell of the details view, whole in its column.
void ExpectWhole(const QTreeView* view, const QModelIndex& cell) {
    const QString text = cell.data().toString();
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    EXPECT_GE(view->columnWidth(cell.column()), view->fontMetrics().horizontalAdvance(text) + margin)
        << "column " << cell.column() << " cuts \"" << text.toStdString() << "\"";
}

// Looks at the dialog the hook shows for the request, then closes it.
void LookAt(Torvel::PromptRequest request, const QString& folder) {
    request.directory = folder;
    p9ktest::LookAtModal<QFileDialog>(
        [&] { (void)Torvel::DefaultPromptHandler(request); },
        [&](QFileDialog* dialog) {
            auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
            ASSERT_NE(places, nullptr);
            ASSERT_GT(places->model()->rowCount(), 0);
            for (int row = 0; row < places->model()->rowCount(); ++row) {
                const QString name = places->model()->index(row, 0).data().toString();
                EXPECT_GE(places->viewport()->width(),
                          places->iconSize().width() + places->fontMetrics().horizontalAdvance(name) + 8)
                    << "the places cut \"" << name.toStdString() << "\"";
            }
            auto* details = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton"));
            ASSERT_NE(details, nullptr);
            QTest::mouseClick(details, Qt::LeftButton);
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_TRUE(view && view->isVisible());
            const auto row = [&](const QString& name) {
                for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
                    const QModelIndex cell = view->model()->index(r, 0, view->rootIndex());
                    if (cell.data().toString() == name)
                        return cell;
                }
                return QModelIndex();
            };
            const bool files = request.kind != Torvel::PromptKind::Folder;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return row(QStringLiteral("sub")).isValid() &&
                       (!files || row(QStringLiteral("b.bin")).isValid());
            }));
            QApplication::processEvents();
            const QString date = QFileInfo(folder + QStringLiteral("/sub"))
                                     .lastModified()
                                     .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
            EXPECT_EQ(row(QStringLiteral("sub")).siblingAtColumn(3).data().toString(), date);
            for (int column = 1; column <= 3; ++column)
                ExpectWhole(view, row(QStringLiteral("sub")).siblingAtColumn(column));
            if (files) {
                EXPECT_EQ(row(QStringLiteral("b.bin")).siblingAtColumn(1).data().toString(),
                          QStringLiteral("32 Б"));
                EXPECT_EQ(row(QStringLiteral("a.wv")).siblingAtColumn(1).data().toString(),
                          QStringLiteral("292,97 кБ"));
                for (const char* name : {"a.wv", "b.bin"})
                    for (int column = 1; column <= 3; ++column)
                        ExpectWhole(view, row(QLatin1String(name)).siblingAtColumn(column));
            }
        });
}

// Run by the test below in a copy of this program on its own X server.
TEST(FileDialogLookOnAnXServer, PlacesSizesAndDatesWhole) {
    P9K_ONLY_RUN_BY_ITS_WRAPPER("on an X server of its own");
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(Torvel::InstallQtTranslation());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QFile a(folder.filePath(QStringLiteral("a.wv"))), b(folder.filePath(QStringLiteral("b.bin")));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    a.write(QByteArray(300000, 'a'));
    b.write(QByteArray(32, 'b'));
    a.close();
    b.close();
    const struct {
        const char* name;
        Torvel::PromptKind kind;
    } kinds[] = {{"open", Torvel::PromptKind::OpenFile},
                 {"save", Torvel::PromptKind::SaveFile},
                 {"folder", Torvel::PromptKind::Folder}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        Torvel::PromptRequest r;
        r.kind = k.kind;
        r.caption = QString::fromUtf8("Выбор директории для сохранения");
        if (k.kind != Torvel::PromptKind::Folder)
            r.filter = QStringLiteral("Все файлы (*)");
        LookAt(r, folder.path());
    }
}

TEST(FileDialogLookOnAnXServer, FileDialogsShowPlacesSizesAndDatesWholeInTheProgramsLanguage) {
    p9ktest::RunTestOnScreens(QStringLiteral("FileDialogLookOnAnXServer.PlacesSizesAndDatesWhole"),
                              {{"1600x1000x24", "1"}, {"2400x1500x24", "1.5"}, {"3200x2000x24", "2"}});
}

} // namespace filedialoglook
