// A flag set for the length of a scope and cleared on every way out, also by an exception: the
// pages' "a sequence runs" guard.
#pragma once

class TBusyFlag {
public:
    explicit TBusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusyFlag() { flag_ = false; }
    TBusyFlag(const TBusyFlag&) = delete;
    TBusyFlag& operator=(const TBusyFlag&) = delete;

private:
    bool& flag_;
};
