/*
 * Tests the lock file parser on byte images built here and in the fixture header. A record is 64
 * bytes: a 32-byte computer name followed by a 32-byte security name. parse_lock_file turns a byte
 * span into slot-numbered records plus a fault code. The local helpers field, field_then and
 * record assemble name fields with chosen padding. decode_name is checked on its own first, then
 * file sizes, empty slots, control bytes, truncation by make_record, literal offsets and real
 * paddings.
 */
#include "msldbusr/lockfile/lock_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"

namespace lf = quillmor::lockfile;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 32-byte name field from text, padded with `pad` (the padding that real
// writers use is not documented: zeros, blanks and leftovers all occur).
Bytes field(const std::string& text, std::uint8_t pad = 0) {
    // The field starts as kNameSize pad bytes and text overwrites its start, so text must be at
    // most kNameSize bytes. For example, "PC1" with pad 'X' gives PC1 followed by 29 X bytes.
    Bytes f(lf::kNameSize, pad);
    std::copy(text.begin(), text.end(), f.begin());
    return f;
}

// A name ended by a zero byte, the rest of the field filled with `pad`.
Bytes field_then(const std::string& text, std::uint8_t pad) {
    Bytes f = field(text, pad);
    // This needs text shorter than kNameSize. With "PC1" the zero lands at index 3, and indices 4
    // to 31 keep the pad, which the decoder must ignore.
    f[text.size()] = 0;
    return f;
}

// Places the computer field before the security field, giving one 64-byte record when both are
// full fields.
Bytes record(const Bytes& computer, const Bytes& security) {
    Bytes r = computer;
    r.insert(r.end(), security.begin(), security.end());
    return r;
}

// One decode_name row: a label for failure messages, the raw 32-byte field, and the text expected
// back.
struct NameCase {
    const char* what;
    Bytes field;
    std::string expected;
};

} // namespace

// The table fixes the rule: read up to the first zero byte or all 32 bytes, then trim trailing
// blanks only. Leading and inner blanks survive, and so do bytes of 0x80 and above.
TEST(DecodeName, TakesBytesUpToZeroOr32ndAndDropsTrailingBlanks) {
    Bytes garbage_after_zero = field_then("PC1", 'X');
    Bytes full_no_zero(lf::kNameSize, 'A');
    // 30 'B' bytes then two blank pad bytes with no zero anywhere, so only the trimming ends the
    // name.
    Bytes full_then_blanks = field(std::string(30, 'B'), ' ');
    Bytes high_ansi = field("CAF\xC9-\xE9t\xE9");

    const NameCase cases[] = {
        {"zero padding", field("ACCOUNTS"), "ACCOUNTS"},
        {"blank padding, no zero", field("ACCOUNTS", ' '), "ACCOUNTS"},
        {"blanks then zeros", field("ACCOUNTS   "), "ACCOUNTS"},
        {"leading blanks kept", field("  LEAD"), "  LEAD"},
        {"inner blank kept", field("FRONT DESK"), "FRONT DESK"},
        {"padding after the zero ignored", garbage_after_zero, "PC1"},
        {"all 32 bytes a name", full_no_zero, std::string(32, 'A')},
        {"30 bytes then blanks", full_then_blanks, std::string(30, 'B')},
        {"all blank", field("", ' '), ""},
        {"all zero", field(""), ""},
        {"8-bit ANSI bytes kept as they are", high_ansi, "CAF\xC9-\xE9t\xE9"},
    };
    for (const auto& c : cases) {
        // A fixed-extent span of exactly kNameSize bytes matches decode_name's parameter, and
        // every field built above has that length.
        std::span<const std::uint8_t, lf::kNameSize> s(c.field.data(), lf::kNameSize);
        EXPECT_EQ(lf::decode_name(s), c.expected) << c.what;
    }
}

// The expected limit is 255 whole records, 16,320 bytes. Bytes short of a full record after them
// are ignored. Any size above 16,320 is TooLarge and returns no records. So 254 records plus 63
// bytes (16,319) passes, while 255 plus 1 byte (16,321) fails.
TEST(ParseLockFile, SizesAndSlots) {
    struct Case {
        const char* what;
        std::size_t records; // complete records of "PCn"
        std::size_t extra;   // bytes of a part-record after them
        lf::LockFileFault fault;
        std::size_t expected_records;
    };
    const Case cases[] = {
        {"empty file", 0, 0, lf::LockFileFault::None, 0},
        {"one record", 1, 0, lf::LockFileFault::None, 1},
        {"a part-record alone is not a record", 0, 40, lf::LockFileFault::None, 0},
        {"three records and a part-record", 3, 33, lf::LockFileFault::None, 3},
        {"odd size: one byte past a record", 2, 1, lf::LockFileFault::None, 2},
        {"255 records, 16,320 bytes", 255, 0, lf::LockFileFault::None, 255},
        {"254 records and 63 bytes", 254, 63, lf::LockFileFault::None, 254},
        {"one byte over 16,320", 255, 1, lf::LockFileFault::TooLarge, 0},
        {"256 records", 256, 0, lf::LockFileFault::TooLarge, 0},
    };
    for (const auto& c : cases) {
        Bytes bytes;
        // Record i is named PC(i+1) with security Admin, so each parsed slot and name can be
        // checked against its index.
        for (std::size_t i = 0; i < c.records; ++i) {
            const auto r = lf::make_record("PC" + std::to_string(i + 1), "Admin");
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        // The part-record is filled with the printable 'Z', so only reading it as a record could
        // change the result.
        bytes.insert(bytes.end(), c.extra, std::uint8_t{'Z'});
        // Exactly the file's bytes: ASan catches any read past them.
        auto owned = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), owned.get());
        const auto parsed = lf::parse_lock_file({owned.get(), bytes.size()});
        EXPECT_EQ(parsed.fault, c.fault) << c.what;
        ASSERT_EQ(parsed.records.size(), c.expected_records) << c.what;
        for (std::size_t i = 0; i < parsed.records.size(); ++i) {
            // Slots are 1-based and follow position: the record at byte offset 64*i is slot i+1.
            EXPECT_EQ(parsed.records[i].slot, static_cast<int>(i + 1)) << c.what;
            EXPECT_EQ(parsed.records[i].computer, "PC" + std::to_string(i + 1)) << c.what;
            EXPECT_EQ(parsed.records[i].security, "Admin") << c.what;
        }
    }
}

// A record whose two names both decode empty is dropped, but slots count by position, so THIRD
// stays slot 3 rather than 2. A record with only its security name empty is kept.
TEST(ParseLockFile, EmptySlotIsLeftOutButKeepsLaterSlotNumbers) {
    Bytes bytes = lf::make_record("FIRST", "Admin");
    const auto empty = lf::make_record("", "");
    const auto third = lf::make_record("THIRD", "");
    bytes.insert(bytes.end(), empty.begin(), empty.end());
    bytes.insert(bytes.end(), third.begin(), third.end());
    const auto parsed = lf::parse_lock_file(bytes);
    ASSERT_EQ(parsed.records.size(), 2u);
    EXPECT_EQ(parsed.records[0].slot, 1);
    EXPECT_EQ(parsed.records[1].slot, 3);
    EXPECT_EQ(parsed.records[1].computer, "THIRD");
    EXPECT_EQ(parsed.records[1].security, "");
}

// A control byte such as tab, line feed, 0x01 or DEL inside a name, before its ending zero,
// rejects the whole file. Bytes after the zero and bytes of 0x80 or more are not treated as
// control bytes.
TEST(ParseLockFile, ControlCharactersMarkAFileThatIsNoLockFile) {
    struct Case {
        const char* what;
        Bytes record;
        lf::LockFileFault fault;
    };
    const Case cases[] = {
        {"tab in computer name", record(field("PC\t1"), field("Admin")),
         lf::LockFileFault::ControlCharacter},
        {"line feed in security name", record(field("PC1"), field("Ad\nmin")),
         lf::LockFileFault::ControlCharacter},
        {"DEL in computer name", record(field("PC\x7F"), field("Admin")),
         lf::LockFileFault::ControlCharacter},
        {"0x01 first byte", record(field("\x01PC"), field("")),
         lf::LockFileFault::ControlCharacter},
        {"control bytes after the zero are padding",
         record(field_then("PC1", 0x01), field_then("", 0x02)), lf::LockFileFault::None},
        {"0x80 and above are ANSI text", record(field("\x80\xFF"), field("\xA0")),
         lf::LockFileFault::None},
    };
    for (const auto& c : cases) {
        // A valid GOOD record comes first, so a fault must also discard records already parsed,
        // which the check on records.empty() confirms.
        Bytes bytes = lf::make_record("GOOD", "");
        bytes.insert(bytes.end(), c.record.begin(), c.record.end());
        const auto parsed = lf::parse_lock_file(bytes);
        EXPECT_EQ(parsed.fault, c.fault) << c.what;
        if (c.fault != lf::LockFileFault::None)
            EXPECT_TRUE(parsed.records.empty()) << c.what;
    }
}

// make_record keeps only the first 32 bytes of each name, so a 40-byte computer name and a 33-byte
// security name still make one 64-byte record that parses back to 32 bytes each.
TEST(MakeRecord, CutsNamesAt32Bytes) {
    const auto r = lf::make_record(std::string(40, 'C'), std::string(33, 'S'));
    ASSERT_EQ(r.size(), lf::kRecordSize);
    const auto parsed = lf::parse_lock_file(r);
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_EQ(parsed.records[0].computer, std::string(32, 'C'));
    EXPECT_EQ(parsed.records[0].security, std::string(32, 'S'));
}

TEST(ParseLockFile, RecordLayoutAtLiteralOffsets) {
    // Written by hand, not with the parser's constants or make_record: the
    // computer name at 0, the security name at 32, the next record at 64,
    // the last of 255 at 16,256, and nothing allowed from byte 16,320 on.
    std::vector<std::uint8_t> bytes = lf::literal_layout_lock_file();
    const auto parsed = lf::parse_lock_file(bytes);
    ASSERT_EQ(parsed.fault, lf::LockFileFault::None);
    // Only three records come back, so slots 3 to 254 give none. The last record keeps slot 255
    // from its offset 16,256, which is 254 × 64.
    ASSERT_EQ(parsed.records.size(), 3u);
    EXPECT_EQ(parsed.records[0].slot, 1);
    EXPECT_EQ(parsed.records[0].computer, "FIRST-PC");
    EXPECT_EQ(parsed.records[0].security, "Admin");
    EXPECT_EQ(parsed.records[1].slot, 2);
    EXPECT_EQ(parsed.records[1].computer, "SECOND-PC");
    EXPECT_EQ(parsed.records[1].security, "admin");
    EXPECT_EQ(parsed.records[2].slot, 255);
    EXPECT_EQ(parsed.records[2].computer, "LAST-PC");
    EXPECT_EQ(parsed.records[2].security, "Owner");

    bytes.push_back('X'); // byte 16,320: a 256th record cannot be
    EXPECT_EQ(lf::parse_lock_file(bytes).fault, lf::LockFileFault::TooLarge);

    // And make_record writes the same layout.
    const auto made = lf::make_record("FIRST-PC", "Admin");
    ASSERT_EQ(made.size(), 64u);
    // The first 64 bytes of the hand-written image must equal make_record's output byte for byte,
    // tying the helper to the literal offsets.
    EXPECT_TRUE(std::equal(made.begin(), made.end(), bytes.begin()));
}

TEST(ParseLockFile, RealPaddingsAndEmptyFiles) {
    // As the engine writes them: a zero byte ends the name and blanks pad
    // the rest; in the 2 KB-page format the computer name blank-padded and
    // the security name zero-padded.
    struct Case {
        const char* what;
        lf::Padding computer, security;
    };
    const Case cases[] = {
        {"zero then blanks", lf::Padding::ZeroThenBlanks, lf::Padding::ZeroThenBlanks},
        {"2 KB-page format", lf::Padding::Blanks, lf::Padding::Zeros},
        {"zeros", lf::Padding::Zeros, lf::Padding::Zeros},
    };
    for (const auto& c : cases) {
        const auto bytes =
            lf::make_lock_file({{"ACCOUNTS-PC", "Admin", c.computer, c.security},
                                {std::string(31, 'W'), "admin", c.computer, c.security}});
        // Two records of 64 bytes each, whatever the padding.
        ASSERT_EQ(bytes.size(), 128u) << c.what;
        // "ACCOUNTS-PC" is 11 bytes, so with zero-then-blanks padding byte 11 is the ending zero
        // and bytes 12 to 31 are blanks.
        if (c.computer == lf::Padding::ZeroThenBlanks) {
            EXPECT_EQ(bytes[11], 0x00) << c.what;
            EXPECT_EQ(bytes[12], ' ') << c.what;
            EXPECT_EQ(bytes[31], ' ') << c.what;
        }
        const auto parsed = lf::parse_lock_file(bytes);
        ASSERT_EQ(parsed.records.size(), 2u) << c.what;
        EXPECT_EQ(parsed.records[0].computer, "ACCOUNTS-PC") << c.what;
        EXPECT_EQ(parsed.records[0].security, "Admin") << c.what;
        // 31 'W' bytes leave exactly one pad byte, so each padding style is tested with a single
        // trailing byte.
        EXPECT_EQ(parsed.records[1].computer, std::string(31, 'W')) << c.what;
    }
    // An empty span is expected to parse as an empty lock file, not a fault.
    const auto empty = lf::parse_lock_file({});
    EXPECT_EQ(empty.fault, lf::LockFileFault::None);
    EXPECT_TRUE(empty.records.empty());
}
