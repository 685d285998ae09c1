// The operator's own files on the catalogue page against the simulated
// generator: added with the add button, uploaded with the load button, and
// what the generator then holds.
#include "FocusMark.h"
#include "ModalLoop.h"
#include "SimMainFixture.h"

#include "buttons/KelButton.h"
#include "controls/KelListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class CatalogueOperatorTest : public SimMainTest {
protected:
    void SetUp() override {
        SimMainTest::SetUp();
        ASSERT_TRUE(opFiles.isValid());
    }
    void TearDown() override {
        QDir::setCurrent(savedFolder);
        SimMainTest::TearDown();
    }
    QString OpWrite(const QString& name, const QByteArray& bytes) {
        const QString path = opFiles.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray OpSamples(int n) {
        QByteArray data(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            data[i] = char(i * 37 + 11);
        return data;
    }
    // Connected, the catalogue page in front.
    TestMain& OnCataloguePage() {
        TestMain& m = Connected();
        EXPECT_TRUE(m.FConnected);
        m.PageControl->setTabVisible(m.PageControl->indexOf(m.FileListSheet), true);
        m.PageControl->setCurrentWidget(m.FileListSheet);
        return m;
    }
    // The add button with the file the dialog gives back.
    void AddWithButton(TestMain& m, const QString& path) {
        prompts.ReplyFile(path);
        ASSERT_TRUE(m.AddFileB->isVisible() && m.AddFileB->isEnabled());
        QTest::mouseClick(m.AddFileB, Qt::LeftButton);
    }
    void LoadWithButton(TestMain& m) {
        ASSERT_TRUE(m.LoadCatButton->isVisible() && m.LoadCatButton->isEnabled());
        QTest::mouseClick(m.LoadCatButton, Qt::LeftButton);
    }
    QTemporaryDir opFiles;
    const QString savedFolder = QDir::currentPath();
};

} // namespace

// Editors leave a line end after a tagged file's closing brace: the file is
// read and the generator stores exactly the block's samples.
TEST_F(CatalogueOperatorTest, ATaggedFileWithALineEndAfterItsBlockUploadsItsSamples) {
    TestMain& m = OnCataloguePage();
    const QByteArray samples = OpSamples(4000);
    const QString path = OpWrite(QStringLiteral("edited.wv"),
                                 "{TYPE: SMU-WV}{CLOCK: 20 MHz}{WAVEFORM-4001:#" + samples + "}\r\n");
    AddWithButton(m, path);
    ASSERT_EQ(prompts.Count(), 1) << prompts.Last().text.toStdString(); // the file dialog alone
    ASSERT_EQ(m.CatLV->ItemCount(), 1);
    EXPECT_EQ(m.CatLV->Item(0)->text(3), QStringLiteral("1000"));
    LoadWithButton(m);
    const auto stored = sim->FindWaveform("edited.wv");
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->data == samples.toStdString()) << stored->data.size();
}

// Started from the waveform folder, a sequence names its members by bare
// names; the files added with full paths before it are its members, not
// missing ones, and the generator gets the sequence over them.
TEST_F(CatalogueOperatorTest, MembersNamedFromTheCurrentFolderAreTheFilesInTheCatalogue) {
    TestMain& m = OnCataloguePage();
    const QString a = OpWrite(QStringLiteral("a.wv"), "{TYPE: SMU-WV}{WAVEFORM-9:#abcdefgh}");
    const QString b = OpWrite(QStringLiteral("b.bin"), "12345678");
    const QString seq = OpWrite(QStringLiteral("set.seq"), "a.wv;2;1\r\nb.bin;1;1\r\n");
    ASSERT_TRUE(QDir::setCurrent(opFiles.path()));
    AddWithButton(m, a);
    AddWithButton(m, b);
    AddWithButton(m, seq);
    // Three file dialogs and no question about members.
    ASSERT_EQ(prompts.Count(), 3) << prompts.Last().text.toStdString();
    EXPECT_EQ(m.CatLV->ItemCount(), 3);
    LoadWithButton(m);
    const auto stored = sim->FindSequence("set.seq");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0].waveform, "a.wv");
    EXPECT_EQ((*stored)[0].count, 2);
    EXPECT_EQ((*stored)[1].waveform, "b.bin");
    EXPECT_TRUE(sim->FindWaveform("a.wv").has_value());
    EXPECT_EQ(prompts.Count(), 3) << prompts.Last().text.toStdString();
}

// A double click plays a file that names its carrier: the generator takes
// the carrier, and the notice that says so shows the information icon
// beside its text; its OK and check box show the keyboard focus plainly.
TEST_F(CatalogueOperatorTest, TheCarrierNoticeShowsTheInformationIcon) {
    TestMain& m = OnCataloguePage();
    AddWithButton(
        m, OpWrite(QStringLiteral("f.wv"), "{TYPE: SMU-WV}{FREQUENCY: 1.5 GHz}{WAVEFORM-9:#abcdefgh}"));
    ASSERT_EQ(m.CatLV->ItemCount(), 1);
    LoadWithButton(m);
    ASSERT_TRUE(sim->FindWaveform("f.wv").has_value());
    bool seen = false;
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        if (!r.dialog)
            return reply;
        QTimer::singleShot(0, r.dialog, [&, d = r.dialog] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
            auto* icon = d->findChild<QLabel*>(QStringLiteral("CarrierNoticeIcon"));
            auto* text = d->findChild<QLabel*>(QStringLiteral("CarrierNoticeText"));
            EXPECT_TRUE(icon && text);
            if (icon && text) {
                EXPECT_TRUE(icon->isVisible());
                EXPECT_FALSE(icon->pixmap().isNull());
                EXPECT_GE(icon->width(), 16);
                EXPECT_LE(icon->geometry().right(), text->geometry().left());
                EXPECT_EQ(text->text(), QStringLiteral("Значение частоты несущего сигнала было изменено."));
            }
            // Its OK and check box show the keyboard focus plainly.
            QApplication::setActiveWindow(d);
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            int marked = 0;
            for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
                const int strong = p9ktest::FocusMarkOf(b, d);
                EXPECT_TRUE(p9ktest::PlainFocusMark(strong, b->size()))
                    << b->text().toStdString() << ": " << strong << " of " << b->width() << "x"
                    << b->height();
                marked += strong >= 0;
            }
            EXPECT_EQ(marked, 2);
            seen = true;
            QTest::keyClick(d, Qt::Key_Return);
        });
        reply.result = p9ktest::ExecBounded(r.dialog);
        return reply;
    });
    const QRect row = m.CatLV->visualItemRect(m.CatLV->Item(0));
    QTest::mouseClick(m.CatLV->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(m.CatLV->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(WaitFor([&] { return sim->Get("SOURce:FREQuency:CW") == "1500000000"; }))
        << sim->Get("SOURce:FREQuency:CW");
}
