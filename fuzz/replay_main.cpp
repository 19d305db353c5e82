// Runs a fuzz target without libFuzzer: every file in each folder named on the
// command line, in name order, goes to LLVMFuzzerTestOneInput once. The
// target's own checks abort on a failure; the file being run is named first,
// so the log shows which one it was. Exit status 0 when every file ran.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
        return 2;
    }
    size_t ran = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        if (error || files.empty()) {
            fprintf(stderr, "%s: no files to run\n", argv[i]);
            return 2;
        }
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            fprintf(stderr, "%s\n", path.c_str());
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof()) {
                fprintf(stderr, "%s: cannot read\n", path.c_str());
                return 2;
            }
            // As libFuzzer does, a valid pointer even for an empty file.
            static const uint8_t none = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
            ++ran;
        }
    }
    fprintf(stderr, "%zu files ran\n", ran);
    return 0;
}
