// The numeric editor makes its context menu when it is first asked for: a
// menu made after the editor's states were set shows every item as a menu
// made with the editor, and set the same way since, does.
#include "entry/KelEditPopup.h"
#include "entry/KelNumEdit.h"
#include "entry/StepMenuRelay.h"

#include <QAction>
#include <QMenu>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using TSetting = std::function<void(TKelNumEdit&)>;

// One row of the menu table: the settings are applied in order to both editors, and the name marks
// the row in a failure message.
struct SHistory {
    const char* name;
    std::vector<TSetting> settings;
};

// Everything an item shows before and after the menu is brought up to date
// for opening.
QStringList ItemsOf(TEditPopup& menu) {
    QStringList out;
    // The pass and the object name lead each line, so a mismatch between two lists tells which
    // item differs and whether it did so before or after UpdateItems().
    const auto describe = [&](const char* where, QAction* a) {
        out << QStringLiteral("%1 %2 text=%3 enabled=%4 visible=%5 checked=%6 tip=%7")
                   .arg(QLatin1String(where), a->objectName(), a->text())
                   .arg(a->isEnabled())
                   .arg(a->isVisible())
                   .arg(a->isChecked())
                   .arg(a->toolTip());
    };
    // The first pass reads the items as they stand, the second after UpdateItems(). Reading only
    // the second would miss a difference that the update evens out. Calling this function
    // therefore changes the menu it describes.
    for (const char* where : {"made", "opened"}) {
        // Wrapped for the comparison because two plain char pointers would be compared by address
        // and not by text.
        if (QLatin1String(where) == QLatin1String("opened"))
            menu.UpdateItems();
        for (int i = 0; i < menu.ItemCount(); ++i)
            describe(where, menu.Item(i));
        for (int i = 0; i < 3; ++i)
            describe(where, menu.StepTypeItem(i));
        // The sub-menu is reached as the parent of its first action, which must therefore be a
        // QMenu: the cast gives null for a parent of another class.
        out << QStringLiteral("%1 step type %2, sub-menu tips %3")
                   .arg(QLatin1String(where))
                   .arg(menu.StepType())
                   .arg(qobject_cast<QMenu*>(menu.StepTypeItem(0)->parent())->toolTipsVisible());
    }
    return out;
}

const TSetting kReadOnly = [](TKelNumEdit& e) { e.SetReadOnly(true); };
const TSetting kWritable = [](TKelNumEdit& e) { e.SetReadOnly(false); };
const TSetting kAuto = [](TKelNumEdit& e) { e.SetAutoIncrement(true); };
const TSetting kNoAuto = [](TKelNumEdit& e) { e.SetAutoIncrement(false); };
const TSetting kAutoOffered = [](TKelNumEdit& e) { e.SetAutoIncrementEnabled(true); };
const TSetting kAutoWithdrawn = [](TKelNumEdit& e) { e.SetAutoIncrementEnabled(false); };
const TSetting kHint = [](TKelNumEdit& e) { e.SetAutoIncrementHint(QStringLiteral("По полосе обзора")); };
const TSetting kNoHint = [](TKelNumEdit& e) { e.SetAutoIncrementHint(QString()); };
const TSetting kList = [](TKelNumEdit& e) { e.SetValuesList(QStringLiteral("1 2 5")); };
const TSetting kNoList = [](TKelNumEdit& e) { e.SetValuesList(QString()); };
const TSetting kFixedStep = [](TKelNumEdit& e) { e.SetAllowStepChange(false); };
const TSetting kFreeStep = [](TKelNumEdit& e) { e.SetAllowStepChange(true); };
const TSetting kPercent = [](TKelNumEdit& e) { e.SetPercent(true); };
const TSetting kAdditive = [](TKelNumEdit& e) { e.SetPercent(false); };
// One setting that makes three calls, so that the rows with it compare menus for a unit and a step
// of 1e6.
const TSetting kHertz = [](TKelNumEdit& e) {
    e.SetUnits(QStringLiteral("Гц"));
    e.SetMaxValue(6e9);
    e.SetIncrement(1e6);
};

TEST(StepMenuAtFirstUse, AMenuMadeLateShowsWhatAMenuMadeWithTheEditorShows) {
    // Several rows end in the same values by different orders. Automatic step then writable, and
    // writable then automatic step, both end writable and automatic, yet each order is compared on
    // its own because the last call can decide what an item shows.
    const SHistory histories[] = {
        {"nothing set", {}},
        {"units and a step", {kHertz}},
        // The step item stays enabled: the read-only state came last.
        {"automatic step, then writable", {kHertz, kAutoOffered, kAuto, kWritable}},
        {"writable, then automatic step", {kHertz, kAutoOffered, kWritable, kAuto}},
        {"automatic step on and off", {kAutoOffered, kAuto, kReadOnly, kNoAuto, kWritable, kAuto}},
        {"read-only", {kHertz, kReadOnly}},
        {"read-only and back", {kReadOnly, kList, kWritable}},
        {"value list, then none", {kList, kAuto, kNoList}},
        {"value list after the automatic step", {kAuto, kList}},
        {"fixed step with the automatic one offered", {kAutoOffered, kFixedStep}},
        {"automatic step offered after the step was fixed and freed", {kFixedStep, kAutoOffered, kFreeStep}},
        {"automatic step withdrawn", {kAutoOffered, kAuto, kAutoWithdrawn}},
        {"hint given and taken away", {kAutoOffered, kHint, kNoHint}},
        {"hint", {kAutoOffered, kHint}},
        {"multiplicative", {kHertz, kPercent}},
        {"multiplicative, then automatic and additive", {kPercent, kAuto, kAdditive}},
        {"step type chosen", {[](TKelNumEdit& e) { e.SetStepType(1); }}},
        {"everything twice",
         {kHertz, kAutoOffered, kHint, kAuto, kList, kReadOnly, kFixedStep, kPercent, kFreeStep, kNoList,
          kWritable, kNoAuto, kAdditive, kAuto}},
    };
    for (const SHistory& h : histories) {
        SCOPED_TRACE(h.name);
        QWidget window;
        auto* early = new TKelNumEdit(&window);
        // Asked for before the settings run, so this menu exists while each of them is made. The
        // late editor must not be asked for its menu until they are all done.
        TEditPopup* earlyMenu = early->Popup(); // with the editor, as it was always made
        auto* late = new TKelNumEdit(&window);
        for (const TSetting& set : h.settings) {
            set(*early);
            set(*late);
        }
        // The late menu is made by this call, after the whole history. Each menu passes through
        // ItemsOf once, so both have had the same single update when their second halves are read.
        EXPECT_EQ(ItemsOf(*late->Popup()), ItemsOf(*earlyMenu));
        EXPECT_EQ(late->Popup(), late->Popup()) << "made once";
    }
}

// The relay on its own: what a menu given later is told, in order.
class CToldStates : public CStepMenuState {
public:
    // One entry per call received, in order. A bool is written as 1 or 0, so
    // SetAutoIncrement(true) leaves "auto 1".
    QStringList told;
    void SetAutoIncrement(bool v) override { told << QStringLiteral("auto %1").arg(v); }
    void SetAutoIncrementEnabled(bool v) override { told << QStringLiteral("offered %1").arg(v); }
    void SetAutoIncrementHint(const QString& hint) override { told << QStringLiteral("hint ") + hint; }
    void SetAllowStepChange(bool v) override { told << QStringLiteral("allowed %1").arg(v); }
    void SetStepByList(bool v) override { told << QStringLiteral("list %1").arg(v); }
    void SetReadOnly(bool v) override { told << QStringLiteral("read-only %1").arg(v); }
    void SetStepType(int type) override { told << QStringLiteral("type %1").arg(type); }
};

// Seven calls on five states are made before there is a menu. Read-only and the step type are set
// twice, and only the later value of each may reach the menu.
TEST(StepMenuAtFirstUse, TheRelayTellsTheLastOfEachStateInTheOrderOfTheirLastSettingAndThenPassesEachOn) {
    CStepMenuRelay relay;
    relay.SetReadOnly(true);
    relay.SetAutoIncrement(true);
    relay.SetStepType(2);
    // Replaces the earlier true and also moves read-only behind the automatic step, which was set
    // in between; hence "auto 1" comes before "read-only 0" below.
    relay.SetReadOnly(false);
    relay.SetAutoIncrementHint(QStringLiteral("подсказка"));
    relay.SetStepByList(true);
    // Type 2 is dropped for 0, and the type moves from before the hint to the end of the list.
    relay.SetStepType(0);
    CToldStates menu;
    // The kept states are told during this call, as the check follows with no other call on the
    // relay.
    relay.SetMenu(&menu);
    // The list has no "allowed" or "offered" entry: a state that was not set before is not told,
    // not even with a default.
    EXPECT_EQ(menu.told, QStringList({QStringLiteral("auto 1"), QStringLiteral("read-only 0"),
                                      QStringLiteral("hint подсказка"), QStringLiteral("list 1"),
                                      QStringLiteral("type 0")}));
    // Emptied so that the next check sees only what came after the menu was given. A relay that
    // told its kept states again would add entries and fail it.
    menu.told.clear();
    relay.SetAllowStepChange(false);
    relay.SetAutoIncrementEnabled(true);
    EXPECT_EQ(menu.told, QStringList({QStringLiteral("allowed 0"), QStringLiteral("offered 1")}));
}

} // namespace
