// The connect action of a start without "-a" on an address book over its
// caps, or one that is no regular file: refused with its own message naming
// the file and why, which is kept whole beside under a name no earlier file
// holds and named; the dialog opens on the default book, and nothing the
// operator had is written over.
#include "MainFixture.h"

#include "TestFiles.h"
#include "connect/FormConnect.h"
#include "connect/FrameAddress.h"
#include "controls/KelListView.h"
#include "paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// 10,001 favourites of the device group P9K, the dialog's settings before them.
std::string OverfullBook() {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n\t<ConnectManager "
                       "ShowSearch=\"false\" SearchHeight=\"200\" SearchAll=\"true\" height=\"600\" "
                       "width=\"853\"/>\n\t<AddressList>\n\t\t<Group Type=\"P9K\" AutoConnect=\"false\" "
                       "LastHost=\"\">\n";
    for (int i = 0; i < 10001; ++i)
        text += "\t\t\t<Address Name=\"a" + std::to_string(i) + "\" Host=\"a" + std::to_string(i) +
                "\" Type=\"P9K\" Serial=\"\"/>\n";
    return text + "\t\t</Group>\n\t</AddressList>\n</Config>\n";
}

// The answer to the box before the connection dialog (its default) and to
// the dialog: the number of favourites it lists goes to rows.
std::function<Torvel::PromptReply(const Torvel::PromptRequest&)> AbookAnswer(int& rows) {
    return [&rows](const Torvel::PromptRequest& r) {
        if (auto* dialog = qobject_cast<TFormConnect*>(r.dialog)) {
            rows = dialog->AddressFrame->FavoriteList->ItemCount();
            return Torvel::PromptReply{};
        }
        return Torvel::DefaultPromptHandler(r);
    };
}

// The connect action of a start without "-a", the window made by shown
// once the answers are set: the first box it shows (an empty request when
// the dialog did not follow a box), and in rows the favourites of the
// dialog after it.
Torvel::PromptRequest AbookConnect(Torvel::PromptScript& prompts, const std::function<TestMain&()>& shown,
                                   int& rows) {
    prompts.Clear();
    rows = -1;
    prompts.ReplyWith(AbookAnswer(rows)).ReplyWith(AbookAnswer(rows));
    TestMain& m = shown();
    m.FirstActivateTimer->stop();
    m.ConnectAction->trigger();
    return prompts.Count() >= 2 ? prompts.Requests()[0] : Torvel::PromptRequest{};
}

} // namespace

TEST_F(MainWindowTest, AnAddressBookOverItsCapsIsKeptAsideWholeAndTheDialogOpensOnTheDefault) {
    struct Case {
        const char* what;
        bool earlierAside; // a file set aside before is there already
        std::function<bool(const std::string&)> write;
        const char* why;          // "%0" stands for the file
        const std::string* bytes; // what the file holds; null: compared by its size alone
    };
    const std::string overfull = OverfullBook();
    const Case cases[] = {
        {"10,001 favourites", true, [&](const std::string& p) { return p9ktest::WriteFile(p, overfull); },
         "Файл \"%0\" содержит больше 10000 адресов и не будет прочитан.", &overfull},
        {"a sparse terabyte", false,
         [](const std::string& p) {
             return p9ktest::WriteFile(p, "") && ::truncate(p.c_str(), off_t(1) << 40) == 0;
         },
         "Файл \"%0\" больше 4194304 байт и не будет прочитан.", nullptr},
        // A FIFO would never end a read: refused for what it is, and kept
        // aside likewise.
        {"a FIFO", false, [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "Файл \"%0\" не является обычным файлом и не будет прочитан.", nullptr},
    };
    const QString config = GetConfigFileName();
    const QString dir = QFileInfo(config).path();
    const std::string def = p9ktest::ReadFile(GetDefaultConfigFileName().toStdString());
    ASSERT_FALSE(def.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(c.write(config.toStdString()));
        const qint64 size = QFileInfo(config).size();
        const bool wasFile = QFileInfo(config).isFile();
        const QString earlier = dir + QStringLiteral("/config.bad");
        if (c.earlierAside) {
            ASSERT_TRUE(p9ktest::WriteFile(earlier.toStdString(), "earlier"));
        }
        const QString aside = c.earlierAside ? dir + QStringLiteral("/config.bad.1") : earlier;
        int rows = -1;
        // The box, then the dialog.
        const Torvel::PromptRequest box = AbookConnect(
            prompts, [this]() -> TestMain& { return Shown(); }, rows);
        ASSERT_GE(prompts.Count(), 2);
        EXPECT_EQ(box.text, QString::fromUtf8(c.why).replace(QStringLiteral("%0"), config) +
                                QStringLiteral("\nФайл сохранен как \"") + aside +
                                QStringLiteral("\".\nВместо него используется файл по умолчанию."));
        EXPECT_EQ(box.caption, QStringLiteral("Внимание"));
        // The dialog opens on the default book: its one entry.
        EXPECT_EQ(rows, 1);
        // Nothing of the refused book is lost, nor of the one set aside before.
        EXPECT_EQ(QFileInfo(aside).size(), size);
        EXPECT_EQ(QFileInfo(aside).isFile(), wasFile);
        if (c.bytes) {
            EXPECT_EQ(p9ktest::ReadFile(aside.toStdString()), *c.bytes);
        }
        if (c.earlierAside) {
            EXPECT_EQ(p9ktest::ReadFile(earlier.toStdString()), "earlier");
        }
        EXPECT_EQ(p9ktest::ReadFile(config.toStdString()), def);
        main.reset();
    }
}

// A config.xml that is a link to a file in a folder that is not there
// cannot be restored from the default through the link, nor read: the
// dialog's box names the file and says why, and the link stays as it was.
TEST_F(MainWindowTest, AnAddressBookLinkToNothingIsToldWithWhy) {
    const QString config = GetConfigFileName();
    const QString dir = QFileInfo(config).path();
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
    const std::string nowhere = dir.toStdString() + "/gone/config.xml";
    ASSERT_EQ(::symlink(nowhere.c_str(), QFile::encodeName(config).constData()), 0);
    int rows = -1;
    const Torvel::PromptRequest box = AbookConnect(
        prompts, [this]() -> TestMain& { return Shown(); }, rows);
    ASSERT_GE(prompts.Count(), 2);
    EXPECT_EQ(box.text, QStringLiteral("Ошибка при открытии файла \"") + config + QStringLiteral("\"\n") +
                            QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(QFileInfo(config).symLinkTarget(), QString::fromStdString(nowhere));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(nowhere)));
    main.reset();
}
