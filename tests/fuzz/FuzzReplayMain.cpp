// The main of the fuzz targets outside fuzz builds: replays every file of the given folders (or
// the given files) through the target once, in name order, so the default build runs each seed
// corpus as a test. A missing or empty folder fails the run, so a lost corpus is noticed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Defined by the targets that set up once (an application object, quiet logging).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace fs = std::filesystem;

namespace {

bool readWhole(const fs::path &path, std::vector<uint8_t> &bytes)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in)
        return false;
    bytes.resize(size);
    return bool(in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(size)));
}

// The inputs one argument names: the file itself, or a folder's regular files sorted by name.
bool inputsOf(const std::string &argument, std::vector<fs::path> &inputs)
{
    std::error_code error;
    const fs::path path(argument);
    if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, error)) {
        std::fprintf(stderr, "no such corpus: %s\n", argument.c_str());
        return false;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error))
            files.push_back(it->path());
    }
    if (error) {
        std::fprintf(stderr, "cannot list %s: %s\n", argument.c_str(), error.message().c_str());
        return false;
    }
    if (files.empty()) {
        std::fprintf(stderr, "empty corpus: %s\n", argument.c_str());
        return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> inputs;
    bool found = true;
    for (int i = 1; i < argc; ++i)
        found = inputsOf(argv[i], inputs) && found;
    if (!found)
        return 1;

    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path &input : inputs) {
        // A fresh buffer of exactly the input's size, so that a read past its end is not hidden
        // by spare capacity left from a longer input.
        std::vector<uint8_t> bytes;
        if (!readWhole(input, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        // Named before it runs, so that a crash points at its input.
        std::fprintf(stderr, "running %s (%zu bytes)\n", input.c_str(), bytes.size());
        static const uint8_t none = 0; // an empty input still gets a valid pointer, as in libFuzzer
        LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
