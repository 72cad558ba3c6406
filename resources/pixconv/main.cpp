// pixconv: turns text pixel maps into the image files of the resource script.
//
//   pixconv ico   OUT.ico IN.txt [IN.txt ...]   one icon image per map
//   pixconv cur   OUT.cur IN.txt                monochrome cursor
//   pixconv bmp16 OUT.bmp IN.txt                16-bit X1R5G5B5 bitmap
//   pixconv bmp24 OUT.bmp IN.txt                24-bit bitmap
//
// Exits 0 on success; otherwise prints the reason and leaves no output file.
#include "resources/pixconv/pixmap.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace px = quillmor::pixmap;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: pixconv ico|cur|bmp16|bmp24 OUT IN...\n";
        return 2;
    }
    const std::string kind = argv[1];
    const std::string out_path = argv[2];
    try {
        std::vector<px::Image> images;
        for (int i = 3; i < argc; ++i) images.push_back(px::load(argv[i]));
        if (kind != "ico" && images.size() != 1) throw px::PixmapError(kind + " takes exactly one pixel map");

        std::vector<std::uint8_t> bytes;
        if (kind == "ico") bytes = px::write_ico(images);
        else if (kind == "cur") bytes = px::write_cur(images[0]);
        else if (kind == "bmp16") bytes = px::write_bmp16(images[0]);
        else if (kind == "bmp24") bytes = px::write_bmp24(images[0]);
        else throw px::PixmapError("unknown kind '" + kind + "'");

        // Written beside the target and renamed, so that a failed run never
        // leaves a half-written file that the build would take as up to date.
        const std::string tmp = out_path + ".part";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush()) throw px::PixmapError(tmp + ": cannot be written");
        }
        if (std::rename(tmp.c_str(), out_path.c_str()) != 0) {
            std::remove(tmp.c_str());
            throw px::PixmapError(out_path + ": cannot be written");
        }
    } catch (const std::exception& e) {
        std::cerr << "pixconv: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
