// edgefill's load and write-back of one file: the write-back replaces the
// file only while it is still the one the load read, so a newer version that
// another program put there during the fill is never lost.
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fill_file.h"
#include "save_image.h"
#include "test_support.h"

namespace {

// A 4 x 4 image with one coloured pixel, so that the fill changes the rest.
Bytes sprite()
{
    std::vector<uint32_t> pixels(16, rgba(0, 0, 0, 0));
    pixels[5] = rgba(200, 100, 50, 255);
    return encodePng(4, 4, pixels);
}

// Sets the modification time of `path` one hour back from what it is.
void makeOlder(const std::string& path)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= 3600;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(FillFile, TheWriteBackReplacesOnlyTheFileThatWasRead)
{
    const Bytes original = sprite();
    const Bytes newer = encodePng(2, 2, {rgba(9, 9, 9, 255), 0, 0, rgba(8, 8, 8, 255)});
    ASSERT_NE(newer.size(), original.size());
    struct Case {
        const char* name;
        void (*change)(const TempDir& dir, const Bytes& newer);
        bool saved;
        std::vector<std::string> entries;  // of the directory afterwards
    } const cases[] = {
        {"left alone", [](const TempDir&, const Bytes&) {}, true, {"sprite.png"}},
        {"another file renamed over it",
         [](const TempDir& dir, const Bytes& bytes) {
             writeBytes(dir.file("newer.png"), bytes);
             ASSERT_EQ(rename(dir.file("newer.png").c_str(), dir.file("sprite.png").c_str()), 0);
         },
         false, {"sprite.png"}},
        {"rewritten in place", [](const TempDir& dir, const Bytes& bytes) { writeBytes(dir.file("sprite.png"), bytes); },
         false, {"sprite.png"}},
        // The same length and bytes, so only the modification time tells.
        {"the same bytes written again at another time",
         [](const TempDir& dir, const Bytes&) {
             writeBytes(dir.file("sprite.png"), readBytes(dir.file("sprite.png")));
             makeOlder(dir.file("sprite.png"));
         },
         false, {"sprite.png"}},
        {"removed", [](const TempDir& dir, const Bytes&) { ASSERT_EQ(unlink(dir.file("sprite.png").c_str()), 0); },
         false, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("sprite.png");
        writeBytes(path, original);
        RgbaImage image;
        FileIdentity read;
        ASSERT_EQ(loadForFill(image, path.c_str(), read), LoadResult::loaded) << c.name;
        ASSERT_TRUE(fillTransparentPixels(image, FillMode::wavefront)) << c.name;
        c.change(dir, newer);
        const Bytes before = readBytes(path);

        EXPECT_EQ(savePng(image, path.c_str(), &read) == SaveResult::saved, c.saved) << c.name;
        EXPECT_EQ(entriesOf(dir.path), c.entries) << c.name << ": a temporary was left, or a file made";
        if (c.saved) {
            EXPECT_EQ(decodeFile(path).pixels, image.pixels) << c.name;
        } else {
            EXPECT_EQ(readBytes(path), before) << c.name << ": the newer file was touched";
        }
    }
}
