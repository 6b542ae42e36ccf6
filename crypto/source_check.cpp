#include "crypto/source_check.h"

#include "crypto/file_cipher.h"
#include "platform/file.h"

SourceState StateOf(platform::File& file) {
    SourceState state;
    file.IdentityAndClock(state.identity, state.clock);
    return state;
}

int CheckSource(const SourceState& read, const platform::FileIdentity& atName, const SourceState& now,
                Renamed renamed) {
    if (!read.Valid() || !now.Valid() || !atName.SameFile(read.identity)) return FC_SOURCE_CHANGED;
    // A name made meanwhile would keep the plain content once this one is replaced.
    if (now.identity.links > 1) return FC_HARD_LINKED;
    if (now.identity.length != read.identity.length) return FC_SOURCE_CHANGED;
    if (now.clock.lastWrite != read.clock.lastWrite) return FC_SOURCE_CHANGED;
    // A write whose last-write time was put back afterwards still moved the change time,
    // which no program can set.
    if (renamed == Renamed::No && now.clock.change != read.clock.change) return FC_SOURCE_CHANGED;
    return FC_OK;
}
