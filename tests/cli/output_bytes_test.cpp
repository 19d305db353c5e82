// The exact bytes both tools write for a few fixed inputs, pinned as hashes, so
// that a build option (a codec define, a compiler flag) cannot change what users
// get without this failing. A deliberate change of output updates the table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

TEST(OutputBytes, FixedInputsGiveTheSameFilesAsBefore)
{
    struct Case {
        std::vector<std::string> args;  // program first; "in.png" is the fixture, "work.png" a copy of it
        const char* output;
        uint64_t hash;
    } const cases[] = {
        {{MASKFORGE_BIN, "in.png", "mask.png"}, "mask.png", 0x8f379cf5e8b130e8u},
        {{MASKFORGE_BIN, "in.png", "mask.png", "1", "3"}, "mask.png", 0xd4b9108e17401d3cu},
        {{MASKFORGE_BIN, "in.png", "mask.png", "0.75", "5", "2.5"}, "mask.png", 0xb6462feb170d9b0cu},
        {{MASKFORGE_BIN, "in.png", "mask.qoi", "1.5", "2"}, "mask.qoi", 0xdb804f7dd2faa791u},
        // Kernels with a tap whose e^x lies close to a float rounding boundary
        // (offset 9 here, 20 below), where C libraries' expf disagree: the
        // masks depend on the project's own correctly rounded one only.
        {{MASKFORGE_BIN, "in.png", "mask.png", "0.75", "9", "47.375"}, "mask.png", 0x1bc97506042449cau},
        {{MASKFORGE_BIN, "in.png", "mask.qoi", "1.5", "20", "9.875"}, "mask.qoi", 0x1f7a2b4bed0be842u},
        {{EDGEFILL_BIN, "work.png"}, "work.png", 0x331f1e7f4c8b8b86u},
        {{EDGEFILL_BIN, "--fast", "work.png"}, "work.png", 0x94f03d8ad88fb62au},
    };
    const uint32_t width = 257, height = 131;
    const Bytes input = encodePng(width, height, spriteSheet(width, height));
    for (const Case& c : cases) {
        TempDir dir;
        writeBytes(dir.file("in.png"), input);
        writeBytes(dir.file("work.png"), input);
        RunResult run = runTool(c.args[0].c_str(), dir, std::vector<std::string>(c.args.begin() + 1, c.args.end()));
        std::string label = c.args[0] == MASKFORGE_BIN ? "maskforge" : "edgefill";
        for (size_t i = 1; i < c.args.size(); ++i)
            label += " " + c.args[i];
        ASSERT_EQ(run.exitStatus, 0) << label << ": " << run.out;
        ASSERT_EQ(run.out.substr(run.out.size() - 3), "OK\n") << label << ": " << run.out;
        EXPECT_EQ(hex(fnv1a(readBytes(dir.file(c.output)))), hex(c.hash)) << label;
    }
}
