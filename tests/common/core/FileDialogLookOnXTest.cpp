// The program's file dialogs on an X server of the test's own, as the prompt
// hook shows them (the open and save dialogs and the folder browser) at
// scales 1, 1.5 and 2: the places beside the files show their names whole,
// and the details view shows each file's size and date in the program's
// language in columns wide enough for them, every column inside the view at
// the dialog's opening size, names whole where they fit and cut at their end
// where they do not.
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
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QSettings>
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

// The name of a file too long for the name column at the dialog's opening size.
const QString kLongName =
    QString::fromUtf8("Импульсная модуляция с длинным описанием режима, канала и даты записи 2026-12-17.seq");

// Every column of the details view lies inside the view, its header's text
// and sort mark whole; the names that fit show whole, and one that does not
// loses its end.
void ExpectColumnsInside(const QTreeView* view, const QModelIndex& longName,
                         std::initializer_list<QModelIndex> shortNames) {
    const QHeaderView* header = view->header();
    const int room = view->viewport()->width();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionViewportPosition(column), 0) << "\"" << title.toStdString() << "\"";
        EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), room)
            << "\"" << title.toStdString() << "\" ends past the view's " << room << " pixels";
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
            << "the header cuts \"" << title.toStdString() << "\"";
    }
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "the view scrolls sideways";
    for (const QModelIndex& name : shortNames)
        EXPECT_GE(view->columnWidth(0), view->sizeHintForIndex(name).width())
            << "the name column cuts \"" << name.data().toString().toStdString() << "\"";
    if (longName.isValid() && view->columnWidth(0) < view->sizeHintForIndex(longName).width()) {
        EXPECT_EQ(view->textElideMode(), Qt::ElideRight) << "a long name is not cut at its end";
    }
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
                       (!files || (row(QStringLiteral("b.bin")).isValid() && row(kLongName).isValid()));
            }));
            QApplication::processEvents();
            const QString date = QFileInfo(folder + QStringLiteral("/sub"))
                                     .lastModified()
                                     .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
            EXPECT_EQ(row(QStringLiteral("sub")).siblingAtColumn(3).data().toString(), date);
            for (int column = 1; column <= 3; ++column)
                ExpectWhole(view, row(QStringLiteral("sub")).siblingAtColumn(column));
            ExpectColumnsInside(view, files ? row(kLongName) : QModelIndex(),
                                files ? std::initializer_list<QModelIndex>{row(QStringLiteral("sub")),
                                                                           row(QStringLiteral("a.wv")),
                                                                           row(QStringLiteral("b.bin"))}
                                      : std::initializer_list<QModelIndex>{row(QStringLiteral("sub"))});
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
    QFile longName(folder.filePath(kLongName));
    ASSERT_TRUE(longName.open(QIODevice::WriteOnly));
    longName.close();
    const struct {
        const char* name;
        Torvel::PromptKind kind;
    } kinds[] = {{"open", Torvel::PromptKind::OpenFile},
                 {"save", Torvel::PromptKind::SaveFile},
                 {"folder", Torvel::PromptKind::Folder}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        // Each dialog opens as it does the first time: Qt keeps the last
        // one's columns and view among the user's settings, which would
        // bring back what another run left.
        QTemporaryDir settings;
        ASSERT_TRUE(settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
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
