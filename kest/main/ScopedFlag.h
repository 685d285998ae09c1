#pragma once
// Scope guards for the main window's flags and busy depth: whatever way a
// handler leaves (an exception, the silent abort), the flag is reset, so the
// window never keeps refusing commands.

// Sets a flag for the guard's lifetime and resets it to its former value.
class CScopedFlag {
public:
    explicit CScopedFlag(bool& flag, bool value = true) : FFlag(flag), FFormer(flag) { FFlag = value; }
    ~CScopedFlag() { FFlag = FFormer; }
    CScopedFlag(const CScopedFlag&) = delete;
    CScopedFlag& operator=(const CScopedFlag&) = delete;

private:
    bool& FFlag;
    bool FFormer;
};

// Counts one level of work the status tick must not interrupt.
class CBusyScope {
public:
    explicit CBusyScope(int& depth) : FDepth(depth) { ++FDepth; }
    ~CBusyScope() { --FDepth; }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    int& FDepth;
};
