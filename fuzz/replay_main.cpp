// Runs the fuzzing target's whole run on data files without libFuzzer, in a build without
// sanitizers: every file (or every file in a folder) once, timed. Prints the files that took
// longer than the limit and the peak memory; the exit status is 1 when a file took longer.
//   whole_run_replay [--limit SECONDS] PATH...
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    double limit = 2.0;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--limit" && i + 1 < argc) {
            limit = std::atof(argv[++i]);
        } else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
            files.emplace_back(arg);
        }
    }
    std::sort(files.begin(), files.end());
    int slow = 0;
    double slowest = 0;
    std::string slowest_name;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > slowest) {
            slowest = seconds;
            slowest_name = file.string();
        }
        if (seconds > limit) {
            ++slow;
            std::printf("slow: %.2f s  %s\n", seconds, file.c_str());
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu files, %d over %.1f s; slowest %.3f s (%s); peak memory %ld MiB\n", files.size(), slow, limit,
                slowest, slowest_name.c_str(), usage.ru_maxrss / 1024);
    return slow ? 1 : 0;
}
