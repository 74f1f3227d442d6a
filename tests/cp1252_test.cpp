/*
 * Holds the conversions between Windows-1252, Unicode and UTF-8 to their rules: each of the 256
 * bytes survives the way there and back, and text without a counterpart is replaced by "?" or
 * dropped.
 */
#include "base/cp1252.h"

#include <gtest/gtest.h>

namespace kernel {
namespace {

TEST(Cp1252, EveryByteRoundTripsThroughUnicodeAndUtf8) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    std::uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp1252(Cp1252ToUnicode(byte), back)) << b;
    EXPECT_EQ(back, byte);
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(one)), one) << b;
  }
  EXPECT_EQ(Cp1252ToUnicode(0x80), U'\u20AC');  // the euro sign
  EXPECT_EQ(Cp1252ToUnicode(0xE4), U'\u00E4');
}

TEST(Cp1252, Utf8ConversionTable) {
  struct Case {
    const char* name;
    std::string utf8;
    bool valid;
    std::string replaced, dropped;
  };
  const Case cases[] = {
      {"ascii", "Io 1.5", true, "Io 1.5", "Io 1.5"},
      {"umlauts and euro", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F \xE2\x82\xAC", true,
       "\xE4\xF6\xFC\xDF \x80", "\xE4\xF6\xFC\xDF \x80"},
      {"no byte for it", "a\xE2\x86\x92" "b", true, "a?b", "ab"},  // an arrow
      {"stray continuation byte", "a\x80" "b", false, "a?b", "ab"},
      {"overlong form", "\xC0\xAF", false, "??", ""},
      {"surrogate", "\xED\xA0\x80", false, "???", ""},
      {"cut short at the end", "x\xE2\x82", false, "x??", "x"},
      {"Windows-1252 umlaut", "Gr\xF6\xDF" "e", false, "Gr??e", "Gre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.utf8), c.valid);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.replaced);
    EXPECT_EQ(Utf8ToCp1252(c.utf8, true), c.dropped);
  }
}

}  // namespace
}  // namespace kernel
