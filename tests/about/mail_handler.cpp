// A stand-in mail program for the tests: registered as the handler of
// mailto: links, it appends the arguments it was started with, one line per
// start ("[argument]" each), to the file named by QUILLMOR_MAIL_LOG.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* log = std::getenv("QUILLMOR_MAIL_LOG");
    if (!log) return 2;
    std::string line;
    for (int i = 1; i < argc; ++i) line += "[" + std::string(argv[i]) + "]";
    line += "\n";
    std::FILE* f = std::fopen(log, "ab");
    if (!f) return 3;
    const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    return std::fclose(f) == 0 && ok ? 0 : 4;
}
