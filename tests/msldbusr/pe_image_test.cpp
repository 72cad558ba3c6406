// The built DLL as a file: its export and import tables and its version
// resource, in whichever build this test belongs to.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/msldbusr/support.h"
#include "tests/support/product_version.h"

using namespace quillmor::test;

namespace {

// Just enough of the PE format to list a DLL's exports and imports.
class PeImage {
  public:
    // Reads only the headers: a bad DOS or PE signature returns early and leaves valid_ false with
    // every field zero. Reads past the end give 0, so an empty or cut-off file fails the first
    // check.
    explicit PeImage(std::vector<std::uint8_t> bytes) : b_(std::move(bytes)) {
        if (u16(0) != 0x5A4D)
            return;
        // The PE header's file offset sits at 0x3C of the DOS header, as the PE format lays it
        // out.
        const std::uint32_t pe = u32(0x3C);
        if (u32(pe) != 0x00004550)
            return;
        // COFF header fields: machine at +4, section count at +6, optional-header size at +20, and
        // the optional header itself at +24.
        machine_ = u16(pe + 4);
        const std::uint16_t sections = u16(pe + 6);
        const std::uint16_t optional_size = u16(pe + 20);
        const std::uint32_t opt = pe + 24;
        // The PE32+ magic moves the data directories to 112 bytes into the optional header,
        // against 96 for PE32. The export directory is entry 0 and the import directory entry 1, 8
        // bytes apart.
        const bool plus = u16(opt) == 0x20B;
        const std::uint32_t dirs = opt + (plus ? 112 : 96);
        export_rva_ = u32(dirs);
        import_rva_ = u32(dirs + 8);
        // Section headers follow the optional header, 40 bytes each. The larger of virtual size
        // and raw size is kept, so an RVA inside either is mapped.
        for (std::uint32_t s = 0, at = opt + optional_size; s < sections; ++s, at += 40)
            sections_.push_back({u32(at + 12), std::max(u32(at + 8), u32(at + 16)), u32(at + 20)});
        valid_ = true;
    }

    bool valid() const { return valid_; }
    std::uint16_t machine() const { return machine_; }

    // The export directory holds the RVA of the DLL's own name at +12.
    std::string export_dll_name() const { return text(u32(offset(export_rva_ + 12))); }

    // Uses NumberOfNames (+24) and AddressOfNames (+32), an array of 4-byte RVAs. Returning a set
    // ignores order and merges repeated names.
    std::set<std::string> export_names() const {
        std::set<std::string> names;
        const std::uint32_t dir = offset(export_rva_);
        const std::uint32_t count = u32(dir + 24);
        const std::uint32_t table = offset(u32(dir + 32));
        for (std::uint32_t i = 0; i < count; ++i)
            names.insert(text(u32(table + 4 * i)));
        return names;
    }

    // Import descriptors are 20 bytes each, with the name RVA at +12. The walk stops at the first
    // one whose name RVA is zero, and names are lowercased so comparison ignores case.
    std::set<std::string> import_dlls() const {
        std::set<std::string> dlls;
        for (std::uint32_t at = offset(import_rva_); u32(at + 12) != 0; at += 20) {
            std::string name = text(u32(at + 12));
            for (char& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            dlls.insert(name);
        }
        return dlls;
    }

  private:
    struct Section {
        std::uint32_t rva, size, raw;
    };
    // Little-endian reads that return 0 rather than reading past the buffer.
    std::uint16_t u16(std::size_t at) const {
        return at + 2 <= b_.size() ? static_cast<std::uint16_t>(b_[at] | b_[at + 1] << 8) : 0;
    }
    std::uint32_t u32(std::size_t at) const {
        return at + 4 <= b_.size() ? static_cast<std::uint32_t>(u16(at)) |
                                         static_cast<std::uint32_t>(u16(at + 2)) << 16
                                   : 0;
    }
    // Maps an RVA to a file offset through the section that contains it. For example, a section at
    // RVA 0x1000 with raw data at 0x400 maps 0x1234 to 0x634. With no such section it returns
    // 0xFFFFFFFF, and text() then reads nothing.
    std::uint32_t offset(std::uint32_t rva) const {
        for (const auto& s : sections_)
            if (rva >= s.rva && rva < s.rva + s.size)
                return rva - s.rva + s.raw;
        return 0xFFFFFFFF;
    }
    // Copies bytes up to a zero byte or the end of the file.
    std::string text(std::uint32_t rva) const {
        std::string s;
        for (std::size_t at = offset(rva); at < b_.size() && b_[at]; ++at)
            s.push_back(static_cast<char>(b_[at]));
        return s;
    }

    std::vector<std::uint8_t> b_;
    std::vector<Section> sections_;
    bool valid_ = false;
    std::uint16_t machine_ = 0;
    std::uint32_t export_rva_ = 0;
    std::uint32_t import_rva_ = 0;
};

struct Build {
    const char* name;
    std::string path;
    // The machine field the image must carry: 0x8664 for x86-64 and 0x014C for i386.
    std::uint16_t machine;
};

// The library of this test's own build, beside it: each Windows tree runs
// this test, the i686 one under Wine's 32-bit loader.
std::vector<Build> builds() {
    // Chosen at compile time by pointer size, so each build checks only its own DLL.
    if constexpr (sizeof(void*) == 8)
        return {{"x86_64", program_folder() + "msldbusr.dll", 0x8664}};
    else
        return {{"i686", program_folder() + "msldbusr.dll", 0x014C}};
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Returns nullopt only when the file cannot be opened; an empty file gives an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string version_string(const std::vector<char>& info, const char* name) {
    char* value = nullptr;
    UINT size = 0;
    const std::string key = std::string("\\StringFileInfo\\040904E4\\") + name;
    if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &size) ||
        !value)
        return "<none>";
    return value;
}

} // namespace

TEST(DllImage, ExportsTheUndecoratedEntryPointAndNeedsOnlySystemDlls) {
    const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll",   "oleaut32.dll",
                                          "user32.dll",   "advapi32.dll", "ole32.dll"};
    for (const Build& b : builds()) {
        SCOPED_TRACE(b.name);
        const auto bytes = read_file(b.path);
        ASSERT_TRUE(bytes) << b.path;
        const PeImage image(*bytes);
        ASSERT_TRUE(image.valid());
        EXPECT_EQ(image.machine(), b.machine);
        EXPECT_EQ(image.export_dll_name(), "msldbusr.dll");
        // Set equality: exactly one named export, with this undecorated name.
        EXPECT_EQ(image.export_names(), std::set<std::string>{"LDBUser_GetUsers"});
        // Every imported DLL must be in the list above; a missing import table yields no names, so
        // this loop checks nothing in that case.
        for (const std::string& dll : image.import_dlls())
            EXPECT_TRUE(system.count(dll)) << "imports " << dll;
    }
}

TEST(DllImage, CarriesItsVersionResource) {
    for (const Build& b : builds()) {
        SCOPED_TRACE(b.name);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(b.path.c_str(), &ignored);
        // A size of 0 means the file has no version resource.
        ASSERT_GT(size, 0u) << b.path;
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(b.path.c_str(), 0, size, info.data()));
        EXPECT_EQ(version_string(info, "ProductName"), "Quillmor");
        const quillmor::testing::ProductVersion version = quillmor::testing::product_version();
        EXPECT_EQ(version_string(info, "ProductVersion"), version.text);
        EXPECT_EQ(version_string(info, "FileDescription"), "Lock-file user library");
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT n = 0;
        // The root block "\\" gives the fixed-size VS_FIXEDFILEINFO. Its binary file version must
        // match the same product version as the ProductVersion string.
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &n));
        EXPECT_EQ(fixed->dwFileVersionMS, version.high());
        EXPECT_EQ(fixed->dwFileVersionLS, version.low());
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    }
}
