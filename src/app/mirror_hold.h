// The mirror's exclusive lock, held around whatever changes the mirror: one program at a time.
#pragma once

struct AppContext;

// Takes the exclusive lock of the application's mirror directory for as long as it lives, unless
// the application holds it already (the sync holds it around its refresh and its commands). Two
// programs writing one mirror at once would write the same partial files. A mirror that cannot be
// locked for another reason (not there yet, a file system that keeps no such locks) is worked on
// without the lock, and each command meets what it finds there as before.
class MirrorHold {
public:
    explicit MirrorHold(AppContext& app);
    ~MirrorHold();
    MirrorHold(const MirrorHold&) = delete;
    MirrorHold& operator=(const MirrorHold&) = delete;

    // True when another program holds the mirror: nothing may be changed in it.
    bool inUse() const { return inUse_; }

private:
    AppContext& app_;
    bool taken_ = false;
    bool inUse_ = false;
};

// When hold found the mirror in use, reports so as the action's outcome and returns true.
bool reportMirrorInUse(AppContext& app, const MirrorHold& hold);
