/*
 * Builds repeatable history text from a fixed-seed linear congruential generator: UNC database
 * paths with a random-length folder name, separated by varied breaks, then cut to exactly `size`
 * bytes.
 */
#include "bench/history/hand_edited.h"

namespace quillmor::bench {

std::string HandEditedHistory(std::size_t size) {
    // Half the draws give CR LF.
    static const char* const breaks[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\n\r\n"};
    std::string text;
    text.reserve(size + 128);
    unsigned seed = 12345;
    for (std::size_t line = 0; text.size() < size; ++line) {
        seed = seed * 1103515245u + 12345u;
        text += "\\\\server" + std::to_string(line % 17) + "\\share\\Dept " +
                std::string(1 + (seed >> 16) % 40, 'x') + "\\db" + std::to_string(line) + ".mdb";
        text += breaks[(seed >> 8) % 6];
    }
    text.resize(size);
    return text;
}

} // namespace quillmor::bench
