// The safe save when memory runs out: whichever allocation of a save fails,
// the save answers false instead of throwing, no temporary file is left
// beside the target, and the target is byte for byte as it was.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "failing_new.h"
#include "platform.h"
#include "test_support.h"

namespace {

const Bytes kOld = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};
const Bytes kNew = {'n', 'e', 'w', '!'};

struct Target {
    const char* name;
    // Makes the files of the case in `dir`; false when the file system cannot.
    bool (*make)(const TempDir& dir);
    const char* path;  // what the save is given, in `dir`
    const char* file;  // the file that gets the bytes, in `dir`
    bool existed;
    bool withIdentity;  // the save is a rewrite of the file read, with its identity
};

bool makeOld(const TempDir& dir)
{
    writeBytes(dir.file("target.png"), kOld);
    return true;
}

// The attributes are copied once the temporary exists, each with allocations
// of its own: the allocations that used to leave it behind.
bool makeOldWithAttributes(const TempDir& dir)
{
    makeOld(dir);
    const std::string note = "approved by the art director";  // longer than a short string holds in place
    return setxattr(dir.file("target.png").c_str(), "user.note", note.data(), note.size(), 0) == 0 &&
           setxattr(dir.file("target.png").c_str(), "user.other", "1", 1, 0) == 0;
}

bool makeLinkToOld(const TempDir& dir)
{
    makeOld(dir);
    return symlink("target.png", dir.file("link.png").c_str()) == 0;
}

bool makeNothing(const TempDir&)
{
    return true;
}

const Target kTargets[] = {
    {"an existing file with extended attributes", makeOldWithAttributes, "target.png", "target.png", true, false},
    {"the same, rewritten with the identity it was read with", makeOldWithAttributes, "target.png", "target.png", true,
     true},
    {"an existing file through a symbolic link", makeLinkToOld, "link.png", "target.png", true, false},
    {"a new file", makeNothing, "target.png", "target.png", false, false},
};

}  // namespace

TEST(ReplaceFileSafely, EachAllocationFailingInTurnLeavesNoTemporaryAndTheTargetWhole)
{
    for (const Target& target : kTargets) {
        long n = 0;
        for (bool done = false; !done; ++n) {
            TempDir dir;
            if (!target.make(dir))
                GTEST_SKIP() << "the temporary directory's file system cannot hold " << target.name << ": "
                             << strerror(errno);
            const std::vector<std::string> before = entriesOf(dir.path);
            const std::string path = dir.file(target.path);
            FileIdentity identity;
            std::vector<uint8_t> bytes;
            if (target.withIdentity) {
                ASSERT_EQ(readWholeFile(path.c_str(), bytes, 1024, nullptr, &identity), ReadResult::read);
            }

            bool saved = false;
            bool threw = false;
            failAllocation(n);
            try {
                saved = replaceFileSafely(path.c_str(), kNew.data(), kNew.size(),
                                          target.withIdentity ? &identity : nullptr);
            } catch (...) {
                threw = true;
            }
            const bool failed = allocationsSinceArmed() > n;
            failAllocation(-1);

            const std::string what = std::string(target.name) + ", allocation " + std::to_string(n) + " failing";
            EXPECT_FALSE(threw) << what;
            EXPECT_EQ(saved, !failed) << what;
            std::vector<std::string> after = before;
            if (saved && !target.existed)
                after = {target.file};
            EXPECT_EQ(entriesOf(dir.path), after) << what << ": a temporary was left behind";
            if (saved) {
                EXPECT_EQ(readBytes(dir.file(target.file)), kNew) << what;
            } else if (target.existed) {
                EXPECT_EQ(readBytes(dir.file(target.file)), kOld) << what;
            }
            done = !failed;
        }
        // Every case allocates (paths at least), so some failure was tried before the save went through.
        EXPECT_GT(n, 1) << target.name;
    }
}
