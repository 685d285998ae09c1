// The profile hint built from the main window's own choice boxes, the info
// tip of the profile list, and the applied-profile mark.
#include "MainFixture.h"
#include "NumberFormatScope.h"
#include "ShownToolTip.h"

#include "controls/KelListView.h"
#include "text/NumberText.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace {

class ProfileMarkTest : public MainWindowTest {
protected:
    p9ktest::NumberFormatScope pointFormat{QLatin1Char('.')};
    // The window with two profiles, the second one applied.
    TestMain& WithProfiles() {
        TestMain& m = Shown();
        SProfile a, b;
        a.Comment = QStringLiteral("первый");
        b.Comment = QStringLiteral("второй");
        b.Mode = 4;
        for (SProfile* p : {&a, &b}) {
            m.MakeProfileHint(*p);
            m.FProfiles.push_back(*p);
        }
        m.FillProfileListView();
        m.FAppliedProfile = 1;
        m.SetProfileListItem(1, b.Comment, 13);
        return m;
    }
    // The tip the view shows for a hover over the row.
    static QString TipOver(TKelListView* lv, int row) {
        QToolTip::hideText();
        const QPoint pos = lv->visualItemRect(lv->Item(row)).center();
        QHelpEvent help(QEvent::ToolTip, pos, lv->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(lv->viewport(), &help);
        return p9ktest::ShownToolTipText();
    }
};

TEST_F(ProfileMarkTest, HintOfTheDefaultsUsesTheWindowsItems) {
    TestMain& m = Shown();
    SProfile p;
    m.MakeProfileHint(p);
    EXPECT_EQ(p.Hint,
              QStringLiteral("Режим работы: Фикс. частота и мощность;\nЧастота: 0 МГц;\nМощность: 0 "
                             "дБм;\nЗначение электромеханического аттенюатора: Авто;\nРежим работы АРМ: "
                             "Автоматический; Режим оптимизации АРМ: Сбалансированный; Полоса АРМ: "
                             "Автоматический;"));
    p.AttenuatorIndex = 3;
    p.IQDigCorr = true;
    p.IQPhaseBal = 1.5;
    m.MakeProfileHint(p);
    EXPECT_TRUE(p.Hint.contains(QStringLiteral("аттенюатора: 20 дБ;"))) << p.Hint.toStdString();
    EXPECT_TRUE(p.Hint.contains(QStringLiteral("Баланс фазы: 1.5°;"))) << p.Hint.toStdString();
}

TEST_F(ProfileMarkTest, InfoTipShowsTheRowsHint) {
    TestMain& m = WithProfiles();
    m.FRestricted = false;
    m.ProfLV->resize(400, 200);
    EXPECT_EQ(TipOver(m.ProfLV, 1), m.FProfiles[1].Hint);
    EXPECT_EQ(TipOver(m.ProfLV, 0), m.FProfiles[0].Hint);
    // Restricted mode offers no description.
    m.FRestricted = true;
    QString proposed = QStringLiteral("proposed");
    m.ProfLVInfoTip(m.ProfLV->Item(1), proposed);
    EXPECT_EQ(proposed, QStringLiteral("proposed"));
}

// A row that no profile stands behind gets no tip, not the one shown last.
TEST_F(ProfileMarkTest, InfoTipWithoutItsProfileIsEmpty) {
    TestMain& m = WithProfiles();
    m.FRestricted = false;
    QString tip;
    m.ProfLVInfoTip(m.ProfLV->Item(1), tip);
    ASSERT_EQ(tip, m.FProfiles[1].Hint);
    QTreeWidgetItem foreign;
    m.ProfLVInfoTip(&foreign, tip);
    EXPECT_EQ(tip, QString());
    m.ProfLV->AddItem(QStringLiteral("3"), {QStringLiteral("без профиля")});
    m.ProfLVInfoTip(m.ProfLV->Item(1), tip);
    m.ProfLVInfoTip(m.ProfLV->Item(2), tip);
    EXPECT_EQ(tip, QString());
}

TEST_F(ProfileMarkTest, ResetRemovesTheMarkOnlyFromAList) {
    TestMain& m = WithProfiles();
    ASSERT_EQ(m.ProfLV->ImageIndex(1), 13);
    m.ResetAppliedProfile();
    EXPECT_EQ(m.FAppliedProfile, -1);
    EXPECT_EQ(m.ProfLV->ImageIndex(0), -1);
    EXPECT_EQ(m.ProfLV->ImageIndex(1), -1);
    EXPECT_EQ(m.ProfLV->ItemCount(), 2);
    // The editors' common check clears it too.
    m.FAppliedProfile = 0;
    m.SetProfileListItem(0, m.FProfiles[0].Comment, 13);
    m.Validate(nullptr);
    EXPECT_EQ(m.FAppliedProfile, -1);
    EXPECT_EQ(m.ProfLV->ImageIndex(0), -1);
    // An empty list keeps the index.
    m.FAppliedProfile = 1;
    m.ClearProfileList();
    EXPECT_EQ(m.ProfLV->ItemCount(), 0);
    EXPECT_FALSE(m.ApplyProfileAction->isEnabled());
    m.ResetAppliedProfile();
    EXPECT_EQ(m.FAppliedProfile, 1);
}

} // namespace
