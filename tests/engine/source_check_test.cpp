// The checks a replace makes of the file it is about to drop, one field at a time: each case
// differs from the file as read in that field alone.
#include "crypto/source_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "crypto/file_cipher.h"

namespace {

// Runs CheckSource on a state taken at reading, the identity now found at the name and the file's
// present state, with and without Renamed::Yes. AsRead gives the common starting point, and each
// table row alters a copy of it, so a wrong result points to one rule.
SourceState AsRead() {
    SourceState state;
    state.identity.valid = true;
    state.identity.volume = 7;
    state.identity.fileId = 1234;
    state.identity.length = 4096;
    state.identity.lastWrite = 500;
    state.identity.links = 1;
    state.clock.valid = true;
    state.clock.change = 600;
    state.clock.lastWrite = 500;
    return state;
}

TEST(SourceCheckTest, EachFieldThatDiffersFromTheFileAsReadIsCaught) {
    const struct {
        const char* name;
        // Alters either side: atName is what stands at the path, now is the state compared with
        // the one read. A length of 4097 goes into now alone, while atName keeps 4096.
        std::function<void(platform::FileIdentity& atName, SourceState& now)> change;
        // A second link has a result of its own, FC_HARD_LINKED; the other refusals share
        // FC_SOURCE_CHANGED.
        int expected;
        int afterRename;  // the same, checked once the file has been swapped away
    } cases[] = {
        {"as read", [](platform::FileIdentity&, SourceState&) {}, FC_OK, FC_OK},
        {"another file at the name", [](platform::FileIdentity& at, SourceState&) { at.fileId = 99; },
         FC_SOURCE_CHANGED, FC_SOURCE_CHANGED},
        {"the same number on another volume", [](platform::FileIdentity& at, SourceState&) { at.volume = 8; },
         FC_SOURCE_CHANGED, FC_SOURCE_CHANGED},
        {"nothing at the name", [](platform::FileIdentity& at, SourceState&) { at = platform::FileIdentity(); },
         FC_SOURCE_CHANGED, FC_SOURCE_CHANGED},
        {"a second name", [](platform::FileIdentity&, SourceState& now) { now.identity.links = 2; }, FC_HARD_LINKED,
         FC_HARD_LINKED},
        {"another length", [](platform::FileIdentity&, SourceState& now) { now.identity.length = 4097; },
         FC_SOURCE_CHANGED, FC_SOURCE_CHANGED},
        {"a later write", [](platform::FileIdentity&, SourceState& now) { now.clock.lastWrite = 501; },
         FC_SOURCE_CHANGED, FC_SOURCE_CHANGED},
        {"a later change", [](platform::FileIdentity&, SourceState& now) { now.clock.change = 601; },
         FC_SOURCE_CHANGED, FC_OK},
        {"times that cannot be read", [](platform::FileIdentity&, SourceState& now) { now.clock.valid = false; },
         FC_SOURCE_CHANGED, FC_SOURCE_CHANGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceState read = AsRead();
        // Both start equal to the state read, so the untouched first row must give FC_OK.
        platform::FileIdentity atName = read.identity;
        SourceState now = read;
        c.change(atName, now);
        EXPECT_EQ(CheckSource(read, atName, now), c.expected);
        // A rename can itself move a file's change time, so 601 against 600 passes here, while a
        // last write of 501 against 500 is still refused.
        EXPECT_EQ(CheckSource(read, atName, now, Renamed::Yes), c.afterRename);
    }
}

}  // namespace
