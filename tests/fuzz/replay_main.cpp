// Runs inputs through the fuzz entry point once each, without libFuzzer: how an ordinary
// build tests the seed corpus and the inputs that once crashed. Arguments are files or
// folders (their files in name order; hidden files such as .gitkeep are not inputs).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

// The input in a buffer of exactly its size, as libFuzzer passes it, so a sanitizer build
// catches a read past its end. The name goes out first: a crash follows the name of its input.
bool replay(const fs::path& file)
{
    std::printf("Running: %s\n", file.c_str());
    std::fflush(stdout);
    const auto size = static_cast<std::size_t>(fs::file_size(file));
    const auto data = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size))) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    LLVMFuzzerTestOneInput(data.get(), size);
    return true;
}

std::vector<fs::path> inputsIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.'))
            files.push_back(entry.path());
    std::ranges::sort(files);
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            const std::vector<fs::path> files = inputsIn(arg);
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(arg)) {
            inputs.push_back(arg);
        } else {
            // A misspelt folder would otherwise pass with nothing replayed.
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    for (const fs::path& file : inputs)
        if (!replay(file))
            return 1;
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
