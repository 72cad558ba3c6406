// Reading a hand-edited history file: a plain read of its bytes against the
// same read followed by splitting out the first ten lines (what the program
// keeps, and all that it splits) and followed by splitting every line, side
// by side in one run.
//
//   history_parse_bench [FOLDER]   (default: $QUILLMOR_TEST_TMP, else the working folder)
//
// Writes a 1 MB and a 100 MB file into FOLDER, times each way several times
// in alternation, and prints the best times and their ratios to the plain read.
#include "bench/history/hand_edited.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "history/history.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string ReadAll(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string bytes;
    char chunk[64 * 1024];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
        bytes.append(chunk, got);
    return bytes;
}

void Write(const std::string& path, const std::string& bytes) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

template <class F> double Millis(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "";
    if (folder.empty())
        if (const char* t = std::getenv("QUILLMOR_TEST_TMP"))
            folder = t;
    if (folder.empty())
        folder = ".";

    struct Size {
        const char* label;
        std::size_t bytes;
        int rounds;
    };
    const Size sizes[] = {{"1 MB", 1u << 20, 40}, {"100 MB", 100u << 20, 5}};
    std::printf("%-8s %10s %14s %14s %8s %14s %8s\n", "file", "lines", "plain read ms",
                "ten lines ms", "ratio", "all lines ms", "ratio");
    for (const auto& s : sizes) {
        const std::string path = folder + "/history_bench_" + std::to_string(s.bytes) + ".ini";
        Write(path, quillmor::bench::HandEditedHistory(s.bytes));
        double best_read = 1e300, best_ten = 1e300, best_all = 1e300;
        std::size_t ten = 0, all = 0, seen = 0;
        for (int round = 0; round < s.rounds; ++round) {
            best_read = std::min(best_read, Millis([&] { seen += ReadAll(path).size(); }));
            best_ten = std::min(best_ten, Millis([&] {
                                    ten = quillmor::history::ParseHistoryText(
                                              ReadAll(path), quillmor::history::kMaxEntries)
                                              .size();
                                }));
            best_all = std::min(best_all, Millis([&] {
                                    all = quillmor::history::ParseHistoryText(ReadAll(path)).size();
                                }));
        }
        std::remove(path.c_str());
        if (seen == 0 || ten != quillmor::history::kMaxEntries)
            return 1;
        std::printf("%-8s %10zu %14.2f %14.2f %7.2fx %14.2f %7.2fx\n", s.label, all, best_read,
                    best_ten, best_ten / best_read, best_all, best_all / best_read);
    }
    return 0;
}
