// Faults on the save path of both tools: whatever stops a write, every file
// that was there keeps every byte, nothing is left half-written beside it, and
// the run says "Failed to write!" and goes on.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

const long long kNobody = 65534;

// Permission faults only bind a process that is not root: as root the tools
// run as an unprivileged user, as anyone else as themselves.
long long unprivilegedUser()
{
    return geteuid() == 0 ? kNobody : -1;
}

// Hands the directory and everything in it to the user the tools will run as,
// so that only the modes a test sets decide what that user may write.
void handOver(const TempDir& dir, long long user)
{
    if (user < 0)
        return;
    ASSERT_EQ(system(("chown -hR " + std::to_string(user) + ":" + std::to_string(user) + " '" + dir.path + "'").c_str()), 0);
}

// Noise does not compress, so the PNG is about 4 bytes a pixel; every fourth
// pixel is transparent so that edgefill has something to fill.
std::vector<uint32_t> noise(size_t count, uint32_t seed)
{
    std::vector<uint32_t> pixels(count);
    uint32_t state = seed;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        pixels[i] = i % 4 == 1 ? (state & 0x00FFFFFFu) : (state | 0x01000000u);
    }
    return pixels;
}

Bytes noisePng(uint32_t side, uint32_t seed)
{
    return encodePng(side, side, noise(size_t(side) * side, seed));
}

bool isSymlink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string linkText(const std::string& path)
{
    char buffer[4096];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, size_t(n));
}

// The decoded file is the input filled: alpha and every pixel with non-zero
// alpha as they were, and the transparent pixels no longer carry their old colour.
void expectFilledFrom(const std::string& path, const std::vector<uint32_t>& before)
{
    DecodedImage after = decodeFile(path);
    ASSERT_EQ(after.pixels.size(), before.size()) << path;
    bool changed = false;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after.pixels[i] >> 24, before[i] >> 24) << path << " pixel " << i;
        if (before[i] >> 24) {
            EXPECT_EQ(after.pixels[i], before[i]) << path << " pixel " << i;
        }
        changed |= after.pixels[i] != before[i];
    }
    EXPECT_TRUE(changed) << path << " was not filled";
}

// In a forked child: becomes `edgefill file`, or ends with status 127.
[[noreturn]] void execEdgefill(const std::string& file)
{
    std::vector<std::string> command = toolCommand(EDGEFILL_BIN);
    command.push_back(file);
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

}  // namespace

TEST(SaveFaults, FileSizeLimitOneByteShortFailsAndExactlyEnoughSucceeds)
{
    // The size of each tool's output is learnt from an unlimited run; then a
    // limit one byte short stops the last write, and the exact size lets it through.
    TempDir dir;
    const Bytes input = noisePng(48, 3);
    const Bytes previous = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};
    writeBytes(dir.file("in.png"), input);

    for (const char* output : {"out.png", "out.qoi"}) {
        ASSERT_EQ(runTool(MASKFORGE_BIN, dir, {"in.png", output, "1", "2"}).exitStatus, 0);
        const Bytes expected = readBytes(dir.file(output));
        ASSERT_GT(expected.size(), 100u);
        const std::string saving = "Processing in.png (48x48)... saving " + std::string(output) + " (64x64)... ";

        writeBytes(dir.file(output), previous);
        RunResult shortRun = runTool(MASKFORGE_BIN, dir, {"in.png", output, "1", "2"}, (long long)expected.size() - 1);
        EXPECT_EQ(shortRun.out, saving + "Failed to write!\n");
        EXPECT_EQ(shortRun.exitStatus, 0);
        EXPECT_EQ(readBytes(dir.file(output)), previous) << output;
        EXPECT_EQ(entriesOf(dir.path), (std::vector<std::string>{"in.png", output})) << "temporary left behind";

        RunResult exactRun = runTool(MASKFORGE_BIN, dir, {"in.png", output, "1", "2"}, (long long)expected.size());
        EXPECT_EQ(exactRun.out, saving + "OK\n");
        EXPECT_EQ(readBytes(dir.file(output)), expected) << output;
        ASSERT_EQ(unlink(dir.file(output).c_str()), 0);
    }

    writeBytes(dir.file("copy.png"), input);
    ASSERT_EQ(runTool(EDGEFILL_BIN, dir, {"copy.png"}).out, "Processing copy.png ... saving ... OK\n");
    const Bytes filled = readBytes(dir.file("copy.png"));
    ASSERT_GT(filled.size(), input.size() / 2);
    RunResult shortRun = runTool(EDGEFILL_BIN, dir, {"in.png"}, (long long)filled.size() - 1);
    EXPECT_EQ(shortRun.out, "Processing in.png ... saving ... Failed to write!\n");
    EXPECT_EQ(shortRun.exitStatus, 0);
    EXPECT_EQ(readBytes(dir.file("in.png")), input);
    EXPECT_EQ(entriesOf(dir.path), (std::vector<std::string>{"copy.png", "in.png"})) << "temporary left behind";
    EXPECT_EQ(runTool(EDGEFILL_BIN, dir, {"in.png"}, (long long)filled.size()).out, "Processing in.png ... saving ... OK\n");
    EXPECT_EQ(readBytes(dir.file("in.png")), filled);
}

TEST(SaveFaults, EdgefillBatchGoesOnPastEveryFailureAndKeepsFailedFilesWhole)
{
    TempDir dir;
    const long long user = unprivilegedUser();
    std::map<std::string, std::vector<uint32_t>> pixels;
    std::map<std::string, Bytes> original;
    auto make = [&](const std::string& name, uint32_t side, uint32_t seed) {
        pixels[name] = noise(size_t(side) * side, seed);
        original[name] = encodePng(side, side, pixels[name]);
        writeBytes(dir.file(name), original[name]);
    };
    ASSERT_EQ(mkdir(dir.file("folder.png").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
    make("first.png", 8, 1);
    make("readonly.png", 8, 2);
    make("locked/writable.png", 8, 3);
    make("big.png", 96, 4);
    make("last.png", 8, 5);
    handOver(dir, user);
    ASSERT_EQ(chmod(dir.file("readonly.png").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.file("locked/writable.png").c_str(), 0666), 0);
    // The file could be written, but no new file can be made beside it: a save
    // that cannot be all-or-nothing does not happen at all.
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);

    // Small files fit under the limit, the 96 x 96 noise image does not.
    RunResult run = runTool(EDGEFILL_BIN, dir, {"first.png", "readonly.png", "folder.png", "missing/none.png", "locked/writable.png",
                              "big.png", "last.png"}, 8192, -1, user);
    ASSERT_NE(run.exitStatus, 126) << "could not switch to an unprivileged user";
    EXPECT_EQ(run.out,
              "Processing first.png ... saving ... OK\n"
              "Processing readonly.png ... saving ... Failed to write!\n"
              "File not processed: folder.png\n"
              "File not processed: missing/none.png\n"
              "Processing locked/writable.png ... saving ... Failed to write!\n"
              "Processing big.png ... saving ... Failed to write!\n"
              "Processing last.png ... saving ... OK\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);

    for (const char* failed : {"readonly.png", "locked/writable.png", "big.png"})
        EXPECT_EQ(readBytes(dir.file(failed)), original[failed]) << failed;
    expectFilledFrom(dir.file("first.png"), pixels["first.png"]);
    expectFilledFrom(dir.file("last.png"), pixels["last.png"]);
    struct stat st;
    ASSERT_EQ(stat(dir.file("readonly.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(isDirectory(dir.file("folder.png")));
    EXPECT_EQ(entriesOf(dir.file("folder.png")), std::vector<std::string>{});
    EXPECT_EQ(entriesOf(dir.file("locked")), std::vector<std::string>{"writable.png"});
    EXPECT_EQ(entriesOf(dir.path),
              (std::vector<std::string>{"big.png", "first.png", "folder.png", "last.png", "locked", "readonly.png"}));
}

TEST(SaveFaults, MaskforgeOutputThatCannotBeWritten)
{
    struct Case {
        const char* name;
        std::string output;  // relative to the run's directory
    } const cases[] = {
        {"a directory", "folder"},
        {"inside a directory that does not exist", "missing/out"},
        {"an existing read-only file", "readonly"},
        {"a writable file in a read-only directory", "locked/out"},
    };
    const long long user = unprivilegedUser();
    for (const char* extension : {".png", ".qoi"}) {
        for (const Case& c : cases) {
            TempDir dir;
            const std::string output = c.output + extension;
            const Bytes previous = {'o', 'l', 'd', ' ', 'm', 'a', 's', 'k'};
            writeBytes(dir.file("in.png"), noisePng(16, 7));
            ASSERT_EQ(mkdir(dir.file("folder" + std::string(extension)).c_str(), 0755), 0);
            ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
            writeBytes(dir.file("readonly" + std::string(extension)), previous);
            writeBytes(dir.file("locked/out" + std::string(extension)), previous);
            handOver(dir, user);
            ASSERT_EQ(chmod(dir.file("readonly" + std::string(extension)).c_str(), 0444), 0);
            ASSERT_EQ(chmod(dir.file("locked/out" + std::string(extension)).c_str(), 0666), 0);
            ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
            const std::vector<std::string> before = entriesOf(dir.path);

            RunResult run = runTool(MASKFORGE_BIN, dir, {"in.png", output, "1"}, -1, -1, user);
            ASSERT_NE(run.exitStatus, 126) << "could not switch to an unprivileged user";
            EXPECT_EQ(run.out, "Processing in.png (16x16)... saving " + output + " (16x16)... Failed to write!\n")
                << c.name;
            EXPECT_EQ(run.exitStatus, 0) << c.name;
            EXPECT_EQ(readBytes(dir.file("readonly" + std::string(extension))), previous) << c.name;
            EXPECT_EQ(readBytes(dir.file("locked/out" + std::string(extension))), previous) << c.name;
            EXPECT_EQ(entriesOf(dir.file("locked")), std::vector<std::string>{"out" + std::string(extension)}) << c.name;
            EXPECT_EQ(entriesOf(dir.file("folder" + std::string(extension))), std::vector<std::string>{}) << c.name;
            EXPECT_EQ(entriesOf(dir.path), before) << c.name;
        }
    }
}

TEST(SaveFaults, SymbolicLinksStayLinksAndTheirTargetsGetTheNewContent)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("assets").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("links").c_str(), 0755), 0);
    const std::vector<uint32_t> sprite = noise(12 * 12, 9);
    writeBytes(dir.file("assets/sprite.png"), encodePng(12, 12, sprite));
    writeBytes(dir.file("assets/mask.png"), {'o', 'l', 'd'});
    // Relative links resolve from the link's own directory, not the working one.
    ASSERT_EQ(symlink("../assets/sprite.png", dir.file("links/sprite.png").c_str()), 0);
    ASSERT_EQ(symlink("../assets/mask.png", dir.file("links/mask.png").c_str()), 0);
    ASSERT_EQ(symlink("../assets/new.qoi", dir.file("links/dangling.qoi").c_str()), 0);

    EXPECT_EQ(runTool(EDGEFILL_BIN, dir, {"links/sprite.png"}).out, "Processing links/sprite.png ... saving ... OK\n");
    expectFilledFrom(dir.file("assets/sprite.png"), sprite);

    EXPECT_EQ(runTool(MASKFORGE_BIN, dir, {"assets/sprite.png", "links/mask.png", "1"}).out,
              "Processing assets/sprite.png (12x12)... saving links/mask.png (16x16)... OK\n");
    EXPECT_EQ(decodeFile(dir.file("assets/mask.png")).width, 16);
    // A dangling link names where the file is to be made.
    EXPECT_EQ(runTool(MASKFORGE_BIN, dir, {"assets/sprite.png", "links/dangling.qoi", "1"}).out,
              "Processing assets/sprite.png (12x12)... saving links/dangling.qoi (16x16)... OK\n");
    const Bytes made = readBytes(dir.file("assets/new.qoi"));
    EXPECT_EQ(std::string(made.begin(), made.begin() + long(std::min<size_t>(4, made.size()))), "qoif");

    for (const char* link : {"sprite.png", "mask.png", "dangling.qoi"})
        EXPECT_TRUE(isSymlink(dir.file(std::string("links/") + link))) << link;
    EXPECT_EQ(linkText(dir.file("links/sprite.png")), "../assets/sprite.png");
    EXPECT_EQ(linkText(dir.file("links/mask.png")), "../assets/mask.png");
    EXPECT_EQ(entriesOf(dir.file("links")), (std::vector<std::string>{"dangling.qoi", "mask.png", "sprite.png"}));
    EXPECT_EQ(entriesOf(dir.file("assets")), (std::vector<std::string>{"mask.png", "new.qoi", "sprite.png"}));
}

namespace {

// Starts edgefill on `file` in `dir` (with `signal` ignored, when `ignored`)
// and sends `signal` as soon as a new entry (the temporary file of the save)
// appears beside it. Returns how the child
// ended, and in `caught` whether the signal went out while that entry existed.
RunResult signalDuringSave(const TempDir& dir, const std::string& file, int signal, bool ignored, bool& caught)
{
    RunResult result;
    caught = false;
    const std::vector<std::string> before = entriesOf(dir.path);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0)
            _exit(127);
        // The tool keeps an ignored signal ignored, so the test sets the
        // disposition itself rather than inherit one (nohup, or a background
        // job of a shell, ignores SIGHUP, SIGINT or SIGQUIT); kept across exec.
        ::signal(signal, ignored ? SIG_IGN : SIG_DFL);
        sigset_t unblocked;
        sigemptyset(&unblocked);
        sigaddset(&unblocked, signal);
        sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
        // SIGQUIT and the other dumping signals must leave no core file in `dir` either.
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execEdgefill(file);
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (entriesOf(dir.path).size() > before.size()) {
            // Only a child known to be stopped cannot finish its save between
            // the look and the signal.
            kill(pid, SIGSTOP);
            if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
                break;
            caught = entriesOf(dir.path).size() > before.size();
            kill(pid, signal);
            kill(pid, SIGCONT);
            waitpid(pid, &status, 0);
            break;
        }
    }
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

}  // namespace

// The save writes and syncs a few megabytes into a temporary file; a signal
// that ends the run in that moment must take the temporary with it, and the
// original stays as it was. The signal goes out as soon as the temporary
// appears, often before the tool has gone on from creating it, a moment that
// must be covered too. A signal that misses the moment (the save was already done) is tried again on
// a fresh copy. Every kind of ending signal: those a user sends, a CPU-time
// limit's, a timer's, a broken pipe's, a real-time one.
TEST(SaveFaults, EndingSignalDuringASaveRemovesTheTemporaryFile)
{
    const Bytes input = noisePng(1024, 11);
    std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGXCPU, SIGALRM, SIGPIPE};
    // qemu-user hands the real-time signals it receives to the program as others.
    if (!runsOtherBuild())
        signals.push_back(SIGRTMIN + 1);
    for (int signal : signals) {
        bool caught = false;
        for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
            TempDir dir;
            writeBytes(dir.file("big.png"), input);
            RunResult run = signalDuringSave(dir, "big.png", signal, false, caught);
            EXPECT_EQ(entriesOf(dir.path), std::vector<std::string>{"big.png"}) << strsignal(signal);
            if (caught) {
                EXPECT_EQ(run.signal, signal) << "the run must end as the signal would have";
                EXPECT_EQ(readBytes(dir.file("big.png")), input) << strsignal(signal);
            }
        }
        EXPECT_TRUE(caught) << "no attempt sent " << strsignal(signal) << " while the temporary existed";
    }
}

namespace {

// Starts edgefill on `file` in `dir`, stops it during its fill (the file read,
// "Processing" printed and "saving" not yet), lets `change` act on the
// stopped run's file and then lets the run go on to its end. Returns how it
// ended, and in `caught` whether it was stopped during the fill (when not,
// `change` did not run).
RunResult changeDuringFill(const TempDir& dir, const std::string& file, void (*change)(const TempDir&), bool& caught)
{
    RunResult result;
    caught = false;
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0)
            _exit(127);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execEdgefill(file);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    auto readAvailable = [&] {
        char buffer[256];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0)
            result.out.append(buffer, size_t(n));
    };
    // The tool flushes each word before its step, so what the pipe holds says where it is.
    auto filling = [&] {
        return result.out.find("Processing") != std::string::npos && result.out.find("saving") == std::string::npos;
    };
    int status = 0;
    bool ended = false;
    while (!ended && waitpid(pid, &status, WNOHANG) == 0) {
        readAvailable();
        if (!filling())
            continue;
        // Only a stopped run cannot move on to its save between the look and the change.
        kill(pid, SIGSTOP);
        if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
            ended = true;
            break;
        }
        readAvailable();
        caught = filling();
        if (caught)
            change(dir);
        kill(pid, SIGCONT);
        break;
    }
    if (!ended)
        waitpid(pid, &status, 0);
    fcntl(out[0], F_SETFL, 0);
    readAvailable();
    close(out[0]);
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

const Bytes& newerVersion()
{
    static const Bytes png = noisePng(8, 21);
    return png;
}

}  // namespace

// Another program (an image editor saving, a version-control checkout) puts
// a newer version of the file in place, or removes it, while edgefill fills
// it: the filled old image must not replace what is there now. (The same
// change at every later moment of the save, up to its swap, is the platform
// tests'.)
TEST(SaveFaults, FileChangedDuringAFillIsNotOverwritten)
{
    const Bytes input = noisePng(1024, 13);
    struct Change {
        const char* name;
        void (*apply)(const TempDir& dir);
        bool kept;  // a file is at the path afterwards: the newer version
    } const changes[] = {
        {"another file renamed over it",
         [](const TempDir& dir) {
             writeBytes(dir.file("newer.png"), newerVersion());
             ASSERT_EQ(rename(dir.file("newer.png").c_str(), dir.file("big.png").c_str()), 0);
         },
         true},
        {"rewritten in place", [](const TempDir& dir) { writeBytes(dir.file("big.png"), newerVersion()); }, true},
        {"removed", [](const TempDir& dir) { ASSERT_EQ(unlink(dir.file("big.png").c_str()), 0); }, false},
    };
    for (const Change& change : changes) {
        bool caught = false;
        for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
            TempDir dir;
            writeBytes(dir.file("big.png"), input);
            RunResult run = changeDuringFill(dir, "big.png", change.apply, caught);
            if (!caught)
                continue;
            EXPECT_EQ(run.out, "Processing big.png ... saving ... Failed to write!\n") << change.name;
            EXPECT_EQ(run.exitStatus, 0) << change.name;
            EXPECT_EQ(entriesOf(dir.path), change.kept ? std::vector<std::string>{"big.png"} : std::vector<std::string>{})
                << change.name << ": a temporary was left, or a file made";
            if (change.kept) {
                EXPECT_EQ(readBytes(dir.file("big.png")), newerVersion()) << change.name;
            }
        }
        EXPECT_TRUE(caught) << "no attempt stopped the run during the fill for " << change.name;
    }
}

// Ctrl+C in a console (SIGINT on POSIX, a console control event on Windows,
// which Wine raises for SIGINT) during a save, on every build: the temporary
// file goes, and the target is never torn. Windows runs the control handler
// on a thread of its own, so a save that reaches its end before the handler
// runs completes; the target is then the whole new file. (This build's exact
// outcome, the original kept and the run ended by the signal, is checked above.)
TEST(SaveFaults, InterruptDuringASaveRemovesTheTemporaryFile)
{
    const std::vector<uint32_t> pixels = noise(size_t(1024) * 1024, 12);
    const Bytes input = encodePng(1024, 1024, pixels);
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        TempDir dir;
        writeBytes(dir.file("big.png"), input);
        signalDuringSave(dir, "big.png", SIGINT, false, caught);
        EXPECT_EQ(entriesOf(dir.path), std::vector<std::string>{"big.png"});
        if (caught && readBytes(dir.file("big.png")) != input)
            expectFilledFrom(dir.file("big.png"), pixels);
    }
    EXPECT_TRUE(caught) << "no attempt sent SIGINT while the temporary existed";
}

// User attributes (and, through the same calls, POSIX ACLs) belong to the file,
// not to its bytes: a rewrite keeps them, as it keeps the mode.
TEST(SaveFaults, ExtendedAttributesOfARewrittenFileAreKept)
{
    TempDir dir;
    writeBytes(dir.file("sprite.png"), noisePng(8, 5));
    writeBytes(dir.file("mask.qoi"), {'o', 'l', 'd'});
    const std::string note = "approved by art";
    const std::string binary("\x00\x01\xFF", 3);
    for (const char* name : {"sprite.png", "mask.qoi"}) {
        if (setxattr(dir.file(name).c_str(), "user.note", note.data(), note.size(), 0) != 0)
            GTEST_SKIP() << "the temporary directory's file system does not take user attributes: "
                         << strerror(errno);
        ASSERT_EQ(setxattr(dir.file(name).c_str(), "user.bytes", binary.data(), binary.size(), 0), 0);
    }
    const Bytes sprite = readBytes(dir.file("sprite.png"));
    EXPECT_EQ(runTool(EDGEFILL_BIN, dir, {"sprite.png"}).out, "Processing sprite.png ... saving ... OK\n");
    EXPECT_EQ(runTool(MASKFORGE_BIN, dir, {"sprite.png", "mask.qoi", "1"}).out,
              "Processing sprite.png (8x8)... saving mask.qoi (8x8)... OK\n");
    EXPECT_NE(readBytes(dir.file("sprite.png")), sprite);
    for (const char* name : {"sprite.png", "mask.qoi"}) {
        char value[64];
        ssize_t length = getxattr(dir.file(name).c_str(), "user.note", value, sizeof value);
        EXPECT_EQ(std::string(value, size_t(std::max<ssize_t>(length, 0))), note) << name;
        length = getxattr(dir.file(name).c_str(), "user.bytes", value, sizeof value);
        EXPECT_EQ(std::string(value, size_t(std::max<ssize_t>(length, 0))), binary) << name;
    }
}

namespace {

// A POSIX ACL in the kernel's extended-attribute form: a version, then (tag,
// permissions, id) entries in tag order.
std::string aclXattr(const std::vector<std::array<uint32_t, 3>>& entries)
{
    std::string value;
    auto append = [&value](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            value.push_back(char(v >> (8 * i)));
    };
    append(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        append(tag, 2);
        append(permissions, 2);
        append(id, 4);
    }
    return value;
}

const uint32_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclMask = 0x10, kAclOther = 0x20;
const uint32_t kAclNoId = 0xFFFFFFFFu;

}  // namespace

// A directory's default ACL is for new files: a rewritten 0640 file that had
// no ACL must not come back with it, or the user it names could read a file
// they could not read before. A file that did have an ACL keeps its own.
TEST(SaveFaults, ARewrittenFileGetsNoAclFromItsDirectory)
{
    TempDir dir;
    writeBytes(dir.file("plain.png"), noisePng(8, 5));
    writeBytes(dir.file("own.png"), noisePng(8, 6));
    for (const char* name : {"plain.png", "own.png"})
        ASSERT_EQ(chmod(dir.file(name).c_str(), 0640), 0);
    const std::string own = aclXattr({{kAclUserObj, 6, kAclNoId}, {kAclUser, 6, 4242}, {kAclGroupObj, 4, kAclNoId},
                                      {kAclMask, 6, kAclNoId}, {kAclOther, 0, kAclNoId}});
    const std::string inherited = aclXattr({{kAclUserObj, 6, kAclNoId}, {kAclUser, 4, 65534},
                                            {kAclGroupObj, 4, kAclNoId}, {kAclMask, 4, kAclNoId},
                                            {kAclOther, 0, kAclNoId}});
    if (setxattr(dir.file("own.png").c_str(), "system.posix_acl_access", own.data(), own.size(), 0) != 0 ||
        setxattr(dir.path.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
        GTEST_SKIP() << "the temporary directory's file system does not take POSIX ACLs: " << strerror(errno);
    auto accessAcl = [&dir](const char* name) {
        char value[256];
        ssize_t length = getxattr(dir.file(name).c_str(), "system.posix_acl_access", value, sizeof value);
        return length < 0 ? std::string() : std::string(value, size_t(length));
    };
    auto mode = [&dir](const char* name) {
        struct stat st;
        return stat(dir.file(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    const mode_t ownMode = mode("own.png");
    EXPECT_EQ(runTool(EDGEFILL_BIN, dir, {"plain.png", "own.png"}).out,
              "Processing plain.png ... saving ... OK\nProcessing own.png ... saving ... OK\n");
    EXPECT_EQ(accessAcl("plain.png"), "") << "the directory's default ACL was given to the file";
    EXPECT_EQ(mode("plain.png"), 0640u);
    EXPECT_EQ(accessAcl("own.png"), own);
    EXPECT_EQ(mode("own.png"), ownMode);
    // A file the tool creates is new, and takes the default ACL as any new file does.
    EXPECT_EQ(runTool(MASKFORGE_BIN, dir, {"plain.png", "new.png", "1"}).exitStatus, 0);
    EXPECT_NE(accessAcl("new.png"), "");
}

// Under nohup SIGHUP is ignored, and the save must not change that: the run
// goes on and completes the file.
TEST(SaveFaults, IgnoredHangupDuringASaveLetsItFinish)
{
    const std::vector<uint32_t> pixels = noise(size_t(1024) * 1024, 11);
    const Bytes input = encodePng(1024, 1024, pixels);
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        TempDir dir;
        writeBytes(dir.file("big.png"), input);
        RunResult run = signalDuringSave(dir, "big.png", SIGHUP, true, caught);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(entriesOf(dir.path), std::vector<std::string>{"big.png"});
        expectFilledFrom(dir.file("big.png"), pixels);
    }
    EXPECT_TRUE(caught) << "no attempt sent SIGHUP while the temporary existed";
}
