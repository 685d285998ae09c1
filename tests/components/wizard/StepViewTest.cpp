// The wizard's step tree: steps in tree order, key moves past groups,
// clicks on groups, no collapse.
#include "wizard/StepView.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// P (a, b), Q (c), R.
struct StepTreeFixture {
    std::unique_ptr<TStepView> t = std::make_unique<TStepView>();
    std::vector<int> changes;
    StepTreeFixture() {
        // AddItem's result is the parent number that AddSubItem takes, so p and q must be kept
        // while their steps are added.
        const int p = t->AddItem("P");
        EXPECT_EQ(t->AddSubItem(p, "a"), 0);
        EXPECT_EQ(t->AddSubItem(p, "b"), 0);
        const int q = t->AddItem("Q");
        EXPECT_EQ(t->AddSubItem(q, "c"), 0);
        t->AddItem("R");
        // The handler is set after the tree is filled, so changes holds only what happens in the
        // test itself.
        t->OnStepChange = [this](int step) { changes.push_back(step); };
        t->resize(200, 200);
        t->show();
        // The result of the wait is dropped: a window that does not become active fails no test by
        // itself.
        t->activateWindow();
        (void)QTest::qWaitForWindowActive(t.get());
    }
    // The search is recursive because a, b and c lie below the groups. The text must exist in the
    // tree, as first() is taken unchecked; the point is in the viewport's coordinates, where the
    // tests send their clicks.
    QPoint At(const QString& text) const {
        const auto items = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return t->visualItemRect(items.first()).center();
    }
    QString Selected() const {
        const auto sel = t->selectedItems();
        return sel.isEmpty() ? QString() : sel.first()->text(0);
    }
};

// Groups get no step number: P and Q are passed over, so a is 0, b is 1, c is 2 and the childless
// R is 3. An unknown parent, here 7, is refused with -1.
TEST(TStepView, StepsCountLeavesInTreeOrder) {
    StepTreeFixture f;
    EXPECT_EQ(f.t->AddSubItem(7, "x"), -1);
    const char* names[] = {"a", "b", "c", "R"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.t->GetStepNodeByIndex(i)->text(0), QString::fromUtf8(names[i]));
    EXPECT_EQ(f.t->GetStepNodeByIndex(4), nullptr);
    EXPECT_EQ(f.t->SelectStep(3), 0);
    EXPECT_EQ(f.Selected(), QStringLiteral("R"));
    // An index out of range is not just refused: it also takes the selection off R. Neither call
    // to SelectStep may reach OnStepChange, which the empty list below checks.
    EXPECT_EQ(f.t->SelectStep(-1), -1);
    EXPECT_EQ(f.Selected(), QString());
    EXPECT_TRUE(f.changes.empty());
    // There is no step 5, so this call must leave the states below alone. The untouched step reads
    // 1, the marked one 2 and the one with an error 3.
    f.t->SetStepError(5, true);
    f.t->SetStepError(1, true);
    f.t->SetStepMarked(2, true);
    EXPECT_EQ(f.t->StepState(0), 1);
    EXPECT_EQ(f.t->StepState(1), 3);
    EXPECT_EQ(f.t->StepState(2), 2);
    EXPECT_EQ(f.t->StepState(3), -1); // a top-level step has no state picture
    EXPECT_GE(f.t->CalculateWidth(), 100);
}

TEST(TStepView, MouseSelectsStepsOnly) {
    StepTreeFixture f;
    QTest::mouseClick(f.t->viewport(), Qt::LeftButton, Qt::NoModifier, f.At("c"));
    EXPECT_TRUE(f.Selected().isEmpty()); // selection not allowed yet
    f.t->AllowStepSelect(true);
    QTest::mouseClick(f.t->viewport(), Qt::LeftButton, Qt::NoModifier, f.At("c"));
    EXPECT_EQ(f.Selected(), QStringLiteral("c"));
    EXPECT_EQ(f.changes, std::vector<int>{2});
    // A click on a group must leave c selected, and a double click, which folds a branch in an
    // ordinary tree, must leave it open. The list of changes stays at the single 2 from the click
    // on c.
    for (const char* group : {"P", "Q"}) {
        QTest::mouseClick(f.t->viewport(), Qt::LeftButton, Qt::NoModifier, f.At(group));
        EXPECT_EQ(f.Selected(), QStringLiteral("c")) << group;
        QTest::mouseDClick(f.t->viewport(), Qt::LeftButton, Qt::NoModifier, f.At(group));
    }
    EXPECT_TRUE(f.t->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(f.t->topLevelItem(1)->isExpanded());
    EXPECT_EQ(f.changes, std::vector<int>{2});
}

// From b, Down skips the group Q and lands on c, and Up from c goes back to b. Up from a stays
// put, since only the group P is above it.
TEST(TStepView, KeysMovePastGroups) {
    struct {
        const char* from;
        Qt::Key key;
        const char* to;
    } cases[] = {
        {"b", Qt::Key_Down, "c"}, {"c", Qt::Key_Up, "b"},   {"a", Qt::Key_Up, "a"},
        {"c", Qt::Key_Down, "R"}, {"a", Qt::Key_Down, "b"},
    };
    for (const auto& c : cases) {
        StepTreeFixture f;
        f.t->AllowStepSelect(true);
        f.t->setFocus();
        QTest::mouseClick(f.t->viewport(), Qt::LeftButton, Qt::NoModifier, f.At(c.from));
        QTest::keyClick(f.t.get(), c.key);
        EXPECT_EQ(f.Selected(), QString::fromUtf8(c.to)) << c.from;
        // Left folds an open branch, or goes to the parent, in an ordinary tree widget.
        QTest::keyClick(f.t.get(), Qt::Key_Left); // no collapse by key either
        EXPECT_TRUE(f.t->topLevelItem(0)->isExpanded());
    }
}

} // namespace
