#pragma once
// Whether the file a replace is about to drop is the very file a job read, as it read it:
// the same file, of one name, with the length and the times it had when it was opened.
#include "platform/fs.h"

namespace platform {
class File;
}

struct SourceState {
    platform::FileIdentity identity;
    platform::FileClock clock;
    bool Valid() const { return identity.valid && clock.valid; }
};

// The state of an open file now.
SourceState StateOf(platform::File& file);

// A rename sets the change time of the file it moves: after one, that time tells nothing.
enum class Renamed { No, Yes };

// FC_OK when `atName` (what the source's name, or the name it was swapped to, holds) is the
// file read and `now` (its handle's state now) is as read; FC_HARD_LINKED when the file has
// gained a name; FC_SOURCE_CHANGED otherwise.
int CheckSource(const SourceState& read, const platform::FileIdentity& atName, const SourceState& now,
                Renamed renamed = Renamed::No);
