#pragma once
// The step items' states the value model sets, kept for a context menu made
// later: a numeric editor makes its menu when it is first opened (forty
// editors each styling a menu of their own slowed a window's start).
#include "entry/KelValueModel.h"

#include <QString>
#include <cstdint>

// Every state reaches the menu once it is given; the ones set before are
// set on it again then. Each of the menu's setters overwrites what it sets,
// from its own argument and the states set before it, so the last setting
// of each state, made again in the order of those last settings, leaves the
// menu as the whole sequence would have.
class CStepMenuRelay : public CStepMenuState {
public:
    // Sets the kept states on menu and passes it every later one (not owned;
    // null: keeps them only).
    void SetMenu(CStepMenuState* menu);

    void SetAutoIncrement(bool v) override;
    void SetAutoIncrementEnabled(bool v) override;
    void SetAutoIncrementHint(const QString& hint) override;
    void SetAllowStepChange(bool v) override;
    void SetStepByList(bool v) override;
    void SetReadOnly(bool v) override;
    void SetStepType(int type) override;

private:
    enum EState {
        esAutoIncrement,
        esAutoIncrementEnabled,
        esHint,
        esAllowStepChange,
        esStepByList,
        esReadOnly,
        esStepType,
        esCount
    };
    void Kept(EState state);
    void Give(EState state, CStepMenuState& menu) const;

    CStepMenuState* FMenu = nullptr;
    // The number of the last setting of each state (0: never set).
    std::uint64_t FSetAt[esCount] = {};
    std::uint64_t FSettings = 0;
    bool FAutoIncrement = false;
    bool FAutoIncrementEnabled = false;
    QString FHint;
    bool FAllowStepChange = true;
    bool FStepByList = false;
    bool FReadOnly = false;
    int FStepType = 0;
};
