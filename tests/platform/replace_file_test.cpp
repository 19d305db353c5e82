// The safe save at every moment of its work, each allocation of a save in
// turn: when that allocation fails, the save answers false instead of
// throwing, no temporary file is left beside the target and the target is
// byte for byte as it was; when another program changes the target there, a
// rewrite of the file that was read leaves the change as it is; when an
// ending signal comes with two saves in flight, both temporaries go.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "allocation_trap.h"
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
bool giveAttributes(const std::string& path)
{
    const std::string note = "approved by the art director";  // longer than a short string holds in place
    return setxattr(path.c_str(), "user.note", note.data(), note.size(), 0) == 0 &&
           setxattr(path.c_str(), "user.other", "1", 1, 0) == 0;
}

bool makeOldWithAttributes(const TempDir& dir)
{
    makeOld(dir);
    return giveAttributes(dir.file("target.png"));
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

namespace {

const Bytes kNewer = {'a', ' ', 'n', 'e', 'w', 'e', 'r', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n'};

const TempDir& dirOf(void* context)
{
    return *static_cast<const TempDir*>(context);
}

struct Change {
    const char* name;
    void (*apply)(void* dir);  // a TempDir holding target.png
    bool kept;                 // a file is at the target afterwards: the newer version
};

const Change kChanges[] = {
    {"another file renamed over it",
     [](void* context) {
         const TempDir& dir = dirOf(context);
         writeBytes(dir.file("newer.png"), kNewer);
         ASSERT_EQ(rename(dir.file("newer.png").c_str(), dir.file("target.png").c_str()), 0);
     },
     true},
    {"rewritten in place", [](void* context) { writeBytes(dirOf(context).file("target.png"), kNewer); }, true},
    {"removed", [](void* context) { ASSERT_EQ(unlink(dirOf(context).file("target.png").c_str()), 0); }, false},
};

}  // namespace

// The change lands at each allocation of the save in turn: before its first
// look at the target, between that look and the temporary file, and (where
// the file system takes extended attributes, copied then) while the
// temporary exists.
TEST(ReplaceFileSafely, ARewriteLeavesAFileChangedAtAnyMomentOfItAsItIs)
{
    for (const Change& change : kChanges) {
        long n = 0;
        for (bool done = false; !done; ++n) {
            TempDir dir;
            makeOldWithAttributes(dir);
            const std::string path = dir.file("target.png");
            FileIdentity identity;
            std::vector<uint8_t> bytes;
            ASSERT_EQ(readWholeFile(path.c_str(), bytes, 1024, nullptr, &identity), ReadResult::read);

            actAtAllocation(n, change.apply, &dir);
            const bool saved = replaceFileSafely(path.c_str(), kNew.data(), kNew.size(), &identity);
            const bool changed = allocationsSinceArmed() > n;
            failAllocation(-1);

            const std::string what = std::string(change.name) + " at allocation " + std::to_string(n);
            done = !changed;
            if (done) {
                EXPECT_TRUE(saved) << what << ": the file read, unchanged, was not replaced";
                EXPECT_EQ(readBytes(path), kNew) << what;
                continue;
            }
            EXPECT_FALSE(saved) << what;
            EXPECT_EQ(entriesOf(dir.path), change.kept ? std::vector<std::string>{"target.png"} : std::vector<std::string>{})
                << what << ": a temporary was left behind";
            if (change.kept) {
                EXPECT_EQ(readBytes(path), kNewer) << what;
            }
        }
        EXPECT_GT(n, 2) << change.name;
    }
}

namespace {

// Two saves in flight in one process: the first, while its temporary exists
// (copying the target's attributes), starts the second, which raises SIGTERM
// once its own temporary exists.
struct TwoSaves {
    const TempDir* dir;
    bool secondStarted = false;
};

bool hasTemporaryOf(const TempDir& dir, const std::string& name)
{
    for (const std::string& entry : entriesOf(dir.path))
        if (entry.compare(0, name.size() + 2, "." + name + ".") == 0)
            return true;
    return false;
}

// At every allocation of the saves in turn, until the signal goes out.
void watchTwoSaves(void* context)
{
    TwoSaves& saves = *static_cast<TwoSaves*>(context);
    if (!saves.secondStarted && hasTemporaryOf(*saves.dir, "target.png")) {
        saves.secondStarted = true;
        actAtAllocation(0, watchTwoSaves, context);
        const std::string second = saves.dir->file("other.png");
        replaceFileSafely(second.c_str(), kNew.data(), kNew.size());
        return;
    }
    if (saves.secondStarted && hasTemporaryOf(*saves.dir, "other.png"))
        raise(SIGTERM);
    actAtAllocation(0, watchTwoSaves, context);
}

}  // namespace

TEST(ReplaceFileSafely, AnEndingSignalWithTwoSavesInFlightRemovesBothTemporaries)
{
    TempDir dir;
    if (!makeOldWithAttributes(dir))
        GTEST_SKIP() << "the temporary directory's file system does not take user attributes: " << strerror(errno);
    writeBytes(dir.file("other.png"), kOld);
    ASSERT_TRUE(giveAttributes(dir.file("other.png"))) << strerror(errno);
    EXPECT_EXIT(
        {
            TwoSaves saves{&dir};
            actAtAllocation(0, watchTwoSaves, &saves);
            const std::string first = dir.file("target.png");
            replaceFileSafely(first.c_str(), kNew.data(), kNew.size());
            failAllocation(-1);
            fprintf(stderr, "the saves finished: %s\n", saves.secondStarted ? "no signal" : "no second save");
            exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(entriesOf(dir.path), (std::vector<std::string>{"other.png", "target.png"}));
    EXPECT_EQ(readBytes(dir.file("target.png")), kOld);
    EXPECT_EQ(readBytes(dir.file("other.png")), kOld);
}
