// An edited sequence reaches the simulated generator with the next upload.
#include "SimMainFixture.h"

#include "controls/KelListView.h"

#include <QAction>
#include <QTabWidget>
#include <QFile>
#include <QTemporaryDir>

namespace {

class SequenceUploadTest : public SimMainTest {
protected:
    QString UpWave(const QString& name) {
        const QString path = upFiles.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{TYPE: SMU-WV}{CLOCK: 10 MHz}{WAVEFORM-9:#abcdefgh}");
        return path;
    }
    QTemporaryDir upFiles;
};

TEST_F(SequenceUploadTest, TheNextUploadSendsTheEditedSequence) {
    ASSERT_TRUE(upFiles.isValid());
    TestMain& m = Connected();
    ASSERT_TRUE(m.FDevice && m.FDevice->IsConnected());
    const QString a = UpWave("a.wv"), b = UpWave("b.wv");
    for (const QString& p : {a, b})
        ASSERT_TRUE(m.AddFileToCatalogue(p, false));
    prompts.ReplyFile(upFiles.filePath("s.seq"));
    m.AddSeqToCatAction->trigger();
    ASSERT_NE(m.ShownSequence(), nullptr);
    m.AddFileToSequence(a, -1);
    m.AddFileToSequence(b, -1);
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    const std::string first =
        "SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:s.seq\",\"WFM1:a.wv\",1,\"WFM1:b.wv\",1";
    EXPECT_EQ(Lines("SOURce:RADio:ARB:SEQuence:MWAVeform"), std::vector<std::string>{first});

    // The operator unticks b.wv on the catalogue page.
    m.PageControl->setTabVisible(m.PageControl->indexOf(m.FileListSheet), true);
    m.PageControl->setCurrentWidget(m.FileListSheet);
    ASSERT_TRUE(m.SeqLV->isVisible() && m.SeqLV->isEnabled());
    const QRect cell = m.SeqLV->visualRect(m.SeqLV->model()->index(1, 0));
    QTest::mouseClick(m.SeqLV->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
    ASSERT_FALSE(m.ShownSequence()->Files[1].Use);
    ASSERT_TRUE(m.LoadCatalogueToDevice());
    EXPECT_EQ(Lines("SOURce:RADio:ARB:SEQuence:MWAVeform"),
              (std::vector<std::string>{
                  first, "SOURce:RADio:ARB:SEQuence:MWAVeform \"SEQ:s.seq\",\"WFM1:a.wv\",1"}));
}

} // namespace
