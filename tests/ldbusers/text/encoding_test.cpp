// Decoding names in every code page that --encoding takes, the same in both
// worlds (iconv natively, MultiByteToWideChar under Wine): a byte that begins
// no character of the code page becomes U+FFFD alone, and the characters
// around it stay.
#include <gtest/gtest.h>

#include "ldbusers/text/encoding.h"
#include "tests/ldbusers/system.h"

namespace lu = quillmor::ldbusers;

TEST(NameDecoder, OpensEveryCodePageByEachOfItsNames) {
    for (const lu::CodePage& c : lu::code_pages()) {
        const std::string n = std::to_string(c.number);
        for (const std::string& name : {n, "cp" + n, "windows-" + n})
            EXPECT_TRUE(lu::open_name_decoder(name)) << name;
    }
    for (const char* name : {"shift_jis", "gbk", "gb2312", "big5", "euc-kr", "iso-8859-1",
                             "koi8-r", "us-ascii", "ibm437", "ibm850", "utf-8"})
        EXPECT_TRUE(lu::open_name_decoder(name)) << name;
    EXPECT_FALSE(lu::open_name_decoder("klingon"));
    EXPECT_FALSE(lu::open_name_decoder("1249"));
}

TEST(NameDecoder, OnlyTheBadByteBecomesAReplacementCharacter) {
    struct Case {
        const char* encoding;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"shift_jis", "\x93\xfa\x96\x7b", "日本"},
        {"shift_jis", "\x8c\x6f\x97\x9d-PC", "経理-PC"},
        {"shift_jis", "\x93\xfa\x96\x7b\x93", "日本\uFFFD"},          // a lead byte at the end
        {"shift_jis", "\x93\xfa\x93 \x96\x7b", "日\uFFFD 本"},        // a lead byte before a blank
        {"shift_jis", "\xb6\xc0\xb6\xc5", "ｶﾀｶﾅ"},                    // single-byte katakana
        {"936", "\xd6\xd0\xce\xc4", "中文"},
        {"gbk", "\xd6\xd0\xce\xc4\xd6", "中文\uFFFD"},
        {"gb2312", "\xd6\xd0\xd6 \xce\xc4", "中\uFFFD 文"},
        {"big5", "\xa4\xa4\xa4\xe5\xa4", "中文\uFFFD"},
        {"949", "\xc7\xd1\xb1\xdb\xc7", "한글\uFFFD"},
        {"utf-8", "caf\xc3\xa9\xff", "café\uFFFD"},
        {"utf-8", "\xe6\x97\xa5\xe6\x97", "日\uFFFD\uFFFD"},
        {"1251", "\xcf\xd0\xc8\xc5\xcc", "ПРИЕМ"},
        {"koi8-r", "\xf0\xf2\xe9", "ПРИ"},
        {"ibm866", "\x8f\x90\x88", "ПРИ"},
        {"us-ascii", "PC-1", "PC-1"},
        // Code pages whose characters may combine keep the last one to the end.
        {"1258", "PC-1", "PC-1"},
        {"1255", "\xf9\xec\xe5\xed", "שלום"},
    };
    for (const Case& c : cases) {
        const auto decoder = lu::open_name_decoder(c.encoding);
        ASSERT_TRUE(decoder) << c.encoding;
        EXPECT_EQ(decoder->to_utf8(c.bytes), c.utf8) << c.encoding << " " << c.bytes;
    }
}
