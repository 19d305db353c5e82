// Every file of the load fuzzers' corpus (fuzz/corpus/load_image/) against its
// expected outcome in fuzz/load_image_outcomes.txt, loaded as each tool loads
// it: maskforge (QOI read, animations read for their first frame) and
// edgefill (no QOI, animations refused). A fix that flips a file from
// refused to loaded or back, changes the reason of a refusal, or changes a
// pixel, fails here; so does a corpus file without a row or a row without a
// file. A mismatch prints the line the table would need.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <miniz.h>

#include "load_image.h"
#include "test_support.h"

namespace {

// "loaded WxH CRC" (the CRC-32 of the pixels' byte form, R, G, B, A from the
// top row), or the reason of the refusal.
std::string outcomeOf(const std::string& path, bool edgefill)
{
    LoadOptions options;
    options.refuseAnimation = edgefill;
    options.readQoi = !edgefill;
    RgbaImage image;
    const LoadResult result = loadImage(image, path.c_str(), options);
    if (result != LoadResult::loaded)
        return loadResultName(result);
    const Bytes bytes = rgbaBytesOf(image.pixels);
    char crc[16];
    snprintf(crc, sizeof crc, "%08lx", static_cast<unsigned long>(mz_crc32(MZ_CRC32_INIT, bytes.data(), bytes.size())));
    return "loaded " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " + crc;
}

struct Expected {
    std::string maskforge;
    std::string edgefill;  // the same as maskforge's unless the row says otherwise
};

// Lines "file: outcome" or "file: outcome | edgefill: outcome"; # starts a comment.
std::map<std::string, Expected> readTable(const std::string& path)
{
    std::map<std::string, Expected> table;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::string line;
    auto trim = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t colon = line.find(':');
        EXPECT_NE(colon, std::string::npos) << line;
        if (colon == std::string::npos)
            continue;
        const std::string file = trim(line.substr(0, colon));
        std::string rest = line.substr(colon + 1);
        Expected expected;
        const size_t bar = rest.find("| edgefill:");
        expected.maskforge = trim(rest.substr(0, bar));
        expected.edgefill = bar == std::string::npos ? expected.maskforge : trim(rest.substr(bar + 11));
        EXPECT_TRUE(table.emplace(file, expected).second) << "two rows for " << file;
    }
    return table;
}

void expectRecordedOutcomes(const char* tool)
{
    const bool edgefill = std::string(tool) == "edgefill";
    const std::map<std::string, Expected> table = readTable(LOAD_OUTCOMES_TABLE);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(LOAD_CORPUS_DIR))
        if (entry.is_regular_file())
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        const auto row = table.find(file);
        const std::string actual = outcomeOf(std::string(LOAD_CORPUS_DIR) + "/" + file, edgefill);
        if (row == table.end()) {
            ADD_FAILURE() << "no row for " << file << "; " << tool << " gives: " << actual;
            continue;
        }
        const std::string& expected = edgefill ? row->second.edgefill : row->second.maskforge;
        EXPECT_EQ(actual, expected) << file << " (" << tool << ")";
    }
    for (const auto& row : table)
        EXPECT_TRUE(std::binary_search(files.begin(), files.end(), row.first)) << "no file for the row " << row.first;
}

}  // namespace

TEST(LoadOutcomes, EveryCorpusFileGivesItsRecordedOutcomeInMaskforge)
{
    expectRecordedOutcomes("maskforge");
}

TEST(LoadOutcomes, EveryCorpusFileGivesItsRecordedOutcomeInEdgefill)
{
    expectRecordedOutcomes("edgefill");
}
