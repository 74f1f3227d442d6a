#include "kernel/drawing/world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/numbers.h"

namespace kernel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kClamp = 2147483647;

class World : public ::testing::Test {
 protected:
  Surface surface;
  WorldState& worldState = surface.world;

  // Both scales 2: x -2..2 onto 0..8, y 1..-1 onto 0..4.
  void SmallWindow() {
    SetViewport(surface, 0, 8, 0, 4);
    SetWorldWindow(surface, -2, 2, -1, 1);
  }
};

TEST_F(World, MapsEdgesAndRoundsHalvesToEven) {
  SmallWindow();
  EXPECT_EQ(worldState.ScaleX, 2.0);
  EXPECT_EQ(worldState.ScaleY, 2.0);
  struct Case {
    double world;
    std::int32_t x, y;
  };
  const Case cases[] = {
      {-2, 0, 6},    {2, 8, -2},     {1, 6, 0},     {-1, 2, 4},    {0.25, 4, 2},
      {0.75, 6, 0},  {-0.25, 4, 2},  {-0.75, 2, 4}, {1.25, 6, 0},  {0.2, 4, 2},
      {0.3, 5, 1},   {-1.75, 0, 6},  {-2.25, 0, 6}, {-2.75, -2, 8}, {1.75, 8, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorldToScreenX(surface, c.world), c.x) << "x " << c.world;
    EXPECT_EQ(WorldToScreenY(surface, c.world), c.y) << "y " << c.world;
  }
  EXPECT_EQ(WorldToScreenX(surface, -2e9), kClamp);  // far left, yet the positive limit
  EXPECT_EQ(ScreenToWorldX(surface, 3), -0.5);
  EXPECT_EQ(ScreenToWorldX(surface, -4), -4.0);
  EXPECT_EQ(ScreenToWorldX(surface, 8), 2.0);
}

TEST_F(World, ClampsFarAndNonFinitePointsToTheLargestPixel) {
  // Scale 1 and no offset: the world value is the pixel value.
  SetViewport(surface, 0, 1, 0, 1);
  SetWorldWindow(surface, 0, 1, 0, 1);
  struct Case {
    double x;
    std::int32_t pixel;
  };
  const Case cases[] = {
      {-3e9, kClamp},          {3e9, kClamp},           {2147483647.0, kClamp},
      {-2147483647.0, kClamp}, {2147483646.5, 2147483646}, {2147483645.5, 2147483646},
      {-2147483646.5, -2147483646}, {-2147483646.6, -2147483647}, {1e308, kClamp},
      {-1e308, kClamp},        {kNaN, kClamp},          {kInf, kClamp},
      {-kInf, kClamp},         {-0.5, 0},               {-1.5, -2},
  };
  for (const Case& c : cases) EXPECT_EQ(WorldToScreenX(surface, c.x), c.pixel) << c.x;
  // y runs downwards: world -x is pixel x.
  EXPECT_EQ(WorldToScreenY(surface, 3e9), kClamp);
  EXPECT_EQ(WorldToScreenY(surface, -2147483644.5), 2147483646);
  EXPECT_EQ(WorldToScreenY(surface, 1 - 2147483647.0), kClamp);
  EXPECT_EQ(WorldToScreenY(surface, kNaN), kClamp);
  EXPECT_EQ(WorldToScreenY(surface, -kInf), kClamp);
}

TEST_F(World, ScaleFollowsOnlyTheWorldWindow) {
  // Before any window both scales are 0: everything falls on the viewport's first edges.
  SetViewport(surface, 5, 9, 7, 3);
  EXPECT_EQ(WorldToScreenX(surface, 123.0), 5);
  EXPECT_EQ(WorldToScreenY(surface, -4.0), 7);

  SmallWindow();
  SetViewport(surface, 0, 16, 0, 4);  // no new window: scale stays 2
  EXPECT_EQ(worldState.ScaleX, 2.0);
  EXPECT_EQ(WorldToScreenX(surface, 2), 8);
  EXPECT_EQ(worldState.ViewRight, 16);
  SetViewport(surface, 10, 16, 20, 4);  // the offsets move at once
  EXPECT_EQ(WorldToScreenX(surface, -2), 10);
  EXPECT_EQ(WorldToScreenY(surface, 1), 20);
}

TEST_F(World, DegenerateWindowOrViewportMapsOntoTheFirstEdge) {
  SetViewport(surface, 3, 9, 4, 10);
  SetWorldWindow(surface, 1.5, 1.5, -2, -2);
  EXPECT_EQ(worldState.ScaleX, 0.0);
  EXPECT_EQ(worldState.ScaleY, 0.0);
  for (double v : {-1e300, -1.0, 1.5, 7.0, 1e300}) {
    EXPECT_EQ(WorldToScreenX(surface, v), 3) << v;
    EXPECT_EQ(WorldToScreenY(surface, v), 4) << v;
  }
  EXPECT_EQ(WorldToScreenX(surface, kNaN), kClamp);

  SetViewport(surface, 6, 6, 0, 0);
  SetWorldWindow(surface, -1, 1, -1, 1);
  EXPECT_EQ(worldState.ScaleX, 0.0);
  for (std::int32_t px : {-100, 0, 6, 2147483647}) EXPECT_EQ(ScreenToWorldX(surface, px), -1.0) << px;

  // The extremes of the viewport must not overflow while the scale is computed.
  SetViewport(surface, -2147483647 - 1, 2147483647, 0, 1);
  SetWorldWindow(surface, 0, 4294967295.0, 0, 1);
  EXPECT_EQ(worldState.ScaleX, 1.0);
  EXPECT_EQ(WorldToScreenX(surface, 0), kClamp);  // exactly -2^31 is beyond the clamp
  EXPECT_EQ(WorldToScreenX(surface, 2), -2147483646);

  // A tiny scale can overshoot the range of a double on the way back; it stays finite.
  SetViewport(surface, 0, 1, 0, 1);
  SetWorldWindow(surface, -1e308, 1e308, 0, 1);
  const double far = ScreenToWorldX(surface, 2147483647);
  EXPECT_TRUE(std::isfinite(far));
  EXPECT_GT(far, 1e308);
}

TEST(ArcSinTest, ExactEndsSmallArgumentsAndTheFormula) {
  EXPECT_EQ(ArcSin(1), std::numbers::pi / 2);
  EXPECT_EQ(ArcSin(-1), -std::numbers::pi / 2);
  EXPECT_EQ(ArcSin(5e-8), 5e-8);
  EXPECT_EQ(ArcSin(-1e-7), -1e-7);
  EXPECT_EQ(ArcSin(0.0), 0.0);
  EXPECT_EQ(ArcSin(0.1692047377326565), 0.17002271616817266);
  for (double x : {-0.999, -0.5, 2e-7, 0.3, 0.9, 0.9999999}) {
    EXPECT_NEAR(ArcSin(x), std::asin(x), 1e-12) << x;
  }
}

TEST(ArcTan2Test, QuadrantsAxesAndSignedZeros) {
  const double pi = std::numbers::pi;
  struct Case {
    double y, x, angle;
  };
  const Case cases[] = {
      {0, 0, 0},          {-0.0, 0, 0},          {0, -0.0, 0},           {-0.0, -0.0, 0},
      {0, -1, pi},        {-0.0, -1, pi},        {1, 0, pi / 2},         {-1, 0, -pi / 2},
      {1, -0.0, pi / 2},  {-1, -1, -3 * pi / 4}, {1, 1, pi / 4},         {1, -1, 3 * pi / 4},
      {-1, 1, -pi / 4},   {0, 2, 0},             {-0.0, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ArcTan2(c.y, c.x), c.angle) << c.y << ", " << c.x;
  }
  EXPECT_FALSE(std::signbit(ArcTan2(-0.0, -1)));
  EXPECT_FALSE(std::signbit(ArcTan2(-0.0, -0.0)));
  // Every direction of a ring agrees with the library's two-argument arctangent.
  for (int k = 0; k < 720; ++k) {
    const double a = -pi + k * (2 * pi / 720) + 1e-3;
    const double y = 3 * std::sin(a), x = 3 * std::cos(a);
    EXPECT_NEAR(ArcTan2(y, x), std::atan2(y, x), 1e-14) << a;
  }
}

TEST(FormatRealTest, WidthDecimalsAndRounding) {
  struct Case {
    double value, spec;
    const char* text;
  };
  const Case cases[] = {
      {0.5, 1.4, " 0.5000"},
      {-0.25, 1.4, "-0.2500"},
      {123.456, 1.4, "123.4560"},
      {2.5, 3.0, "  2"},
      {3.5, 3.0, "  4"},
      {-2.5, 3.0, " -2"},
      {-3.5, 0.0, "-4"},
      {0.5, 1.0, "0"},
      {-0.4, 2.0, " 0"},
      {0.03125, 1.4, " 0.0313"},
      {-0.03125, 1.4, "-0.0313"},
      // Rounding works on the exact binary value: 2.00005 is a little below, 1.00005 above.
      {2.00005, 1.4, " 2.0000"},
      {1.00005, 1.4, " 1.0001"},
      {0.99995, 1.4, " 1.0000"},
      {-9.99995, 1.4, "-10.0000"},
      {-0.0, 1.4, " 0.0000"},
      {-0.00001, 1.4, "-0.0000"},
      {1.25, 5.1, "     1.3"},
      {1e20, 1.0, "100000000000000000000"},
      {-9.3e18, 0.0, "-9300000000000000000"},
      {1e-300, 1.4, " 0.0000"},
      {4.9e-324, 0.9, "0.000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.value, c.spec), c.text) << c.value << " " << c.spec;

  // The largest double prints all of its 309 digits.
  const std::string max = FormatReal(std::numeric_limits<double>::max(), 1.4);
  EXPECT_EQ(max.size(), 309u + 5u);
  EXPECT_EQ(max.substr(0, 6), "179769");
  EXPECT_EQ(max.substr(max.size() - 5), ".0000");
}

// The text from the exact decimal expansion, rounded by hand: printf with 1,075 decimals
// prints every digit of any double.
std::string ExpandedHalfAway(double v, int decimals) {
  std::vector<char> buf(1400);
  std::snprintf(buf.data(), buf.size(), "%.1075f", std::fabs(v));
  std::string digits = buf.data();
  const std::size_t point = digits.find('.');
  const bool up = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
  digits.resize(point + 1 + static_cast<std::size_t>(decimals));
  for (std::size_t i = digits.size(); up && i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      break;
    }
    digits[i] = '0';
    if (i == 0) digits.insert(0, 1, '1');
  }
  return (v < 0 ? "-" : "") + digits;
}

TEST(FormatRealTest, DecimalsMatchTheExactExpansionAtEveryMagnitude) {
  std::mt19937_64 rng(20261217);
  for (int decimals = 1; decimals <= 9; ++decimals) {
    const double unit = std::pow(10.0, -decimals);
    for (int i = 0; i < 300; ++i) {
      // Any magnitude from denormals to beyond 2^53, and values at and beside the halves.
      const double any = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 140) - 120);
      const double half = (std::floor(any / unit) + 0.5) * unit;
      const double tie = std::ldexp(static_cast<double>(2 * (rng() % 4096) + 1), -static_cast<int>(1 + rng() % 12));
      for (double v : {any, -any, half, std::nextafter(half, 0.0), std::nextafter(half, 1e300), tie, -tie}) {
        const std::string got = FormatReal(v, 0.1 * decimals);
        EXPECT_EQ(got, ExpandedHalfAway(v, decimals)) << v << " with " << decimals << " decimals";
      }
    }
  }
}

TEST(FormatRealTest, NonFiniteValuesAndSpecsGiveNoNumberText) {
  struct Case {
    double value, spec;
    const char* text;
  };
  const Case cases[] = {
      {kNaN, 1.4, "*******"}, {kInf, 1.4, "*******"}, {-kInf, 3.0, "***"},
      {kNaN, 0.0, "*"},       {3.0, kNaN, "3"},       {3.0, -kInf, "3"},
      {7.0, -2.4, "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.value, c.spec), c.text) << c.value << " " << c.spec;
  // A width beyond all reason is capped, not allocated.
  EXPECT_EQ(FormatReal(1, 1e300).size(), 4096u);
}

TEST(FormatFixedTest, AnyDecimalsFromTheExactExpansion) {
  EXPECT_EQ(FormatFixed(3.14159265358979, 10), "3.1415926536");
  EXPECT_EQ(FormatFixed(-2.0 / 3, 12), "-0.666666666667");
  EXPECT_EQ(FormatFixed(0.1, 20), "0.10000000000000000555");
  EXPECT_EQ(FormatFixed(2.5, 0), "3");  // half away from zero at every count of decimals
  EXPECT_EQ(FormatFixed(-0.5, 0), "-1");
  EXPECT_EQ(FormatFixed(1e20, 0), "100000000000000000000");
  EXPECT_EQ(FormatFixed(kNaN, 0), "*");
  EXPECT_EQ(FormatFixed(-kInf, 11), "*************");
  std::mt19937_64 rng(31);
  for (int decimals : {0, 1, 9, 10, 11, 15, 17, 25, 40, 330, 1074}) {
    for (int i = 0; i < 200; ++i) {
      const double any = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 140) - 120);
      const double tie = std::ldexp(static_cast<double>(2 * (rng() % 4096) + 1), -static_cast<int>(1 + rng() % 40));
      for (double v : {any, -any, tie, -tie}) {
        std::string expected = ExpandedHalfAway(v, decimals);
        if (decimals == 0) expected.pop_back();  // the point
        ASSERT_EQ(FormatFixed(v, decimals), expected) << v << " with " << decimals << " decimals";
      }
    }
  }
  // The smallest denormal has 1074 decimals; more are refused, as are fewer than none.
  EXPECT_EQ(FormatFixed(std::ldexp(1.0, -1074), 1074).substr(1072), "5625");  // 5^1074 ends so
  EXPECT_THROW(FormatFixed(1, 1075), std::out_of_range);
  EXPECT_THROW(FormatFixed(1, -1), std::out_of_range);
}

// The C library's printf in the C locale is the reference.
TEST(FormatFixedTest, PrintfFormsWithoutItsLocale) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const double v = (i % 2 ? -1 : 1) * std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 150);
    for (int digits : {0, 1, 3, 9, 12, 17, 30}) {
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.*f", digits, v);
      ASSERT_EQ(kernel::FormatFixedEven(v, digits), buf) << v;
      std::snprintf(buf, sizeof buf, "%.*e", digits, v);
      ASSERT_EQ(kernel::FormatScientific(v, digits), buf) << v;
      std::snprintf(buf, sizeof buf, "%.*g", digits, v);
      ASSERT_EQ(kernel::FormatGeneral(v, digits), buf) << v;
    }
  }
  EXPECT_EQ(kernel::FormatFixedEven(0.125, 2), "0.12");  // ties to even, as printf
  EXPECT_EQ(kernel::FormatGeneral(1e-5, 3), "1e-05");
  EXPECT_EQ(kernel::FormatScientific(-1234.5, 2), "-1.23e+03");
}

TEST(ShortestRealTest, LiteralsAndTheStandardLibrarysShortestForm) {
  EXPECT_EQ(ShortestReal(0.25), "0.25");
  EXPECT_EQ(ShortestReal(0.001), "0.001");   // as long as 1e-03: the fixed form wins a tie
  EXPECT_EQ(ShortestReal(0.0001), "1e-04");
  EXPECT_EQ(ShortestReal(-0.3), "-0.3");
  EXPECT_EQ(ShortestReal(1e-300), "1e-300");
  EXPECT_EQ(ShortestReal(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(ShortestReal(123.5), "123.5");
  EXPECT_EQ(ShortestReal(5e-324), "5e-324");
  // Where the standard library has it, its shortest text is the reference: every power of
  // two (where the values that read back lie lopsided around it), then random values.
  for (int k = -1074; k <= 1023; ++k) {
    const double v = std::ldexp(1.0, k);
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    ASSERT_EQ(ShortestReal(v), std::string(buf, end)) << "for 2^" << k;
  }
  std::mt19937_64 random(12);
  std::uniform_real_distribution<double> exponent(-320, 30);
  std::uniform_real_distribution<double> unit(1, 10);
  for (int i = 0; i < 20000; ++i) {
    const double v = (i % 2 ? -1 : 1) * unit(random) * std::pow(10.0, std::floor(exponent(random)));
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    ASSERT_EQ(ShortestReal(v), std::string(buf, end)) << "for " << v;
  }
}

TEST(ParseRealTest, AcceptedFormsAndErrorPositions) {
  struct Case {
    const char* text;
    std::int32_t errorPos;
    double value;  // checked only on success
  };
  const Case cases[] = {
      {"  1.5", 0, 1.5},
      {"1.5 ", 4, 0},
      {"", 1, 0},
      {"-", 2, 0},
      {"   ", 4, 0},
      {" +", 3, 0},
      {"1e", 3, 0},
      {"1e+", 4, 0},
      {"1e-x", 4, 0},
      {"1,5", 2, 0},
      {"+2E-1", 0, 0.2},
      {".", 0, 0},
      {"-.", 0, 0},
      {"5.", 0, 5},
      {".5", 0, 0.5},
      {"-.5e1", 0, -5},
      {".e3", 0, 0},
      {"\t1", 1, 0},
      {"1\n", 2, 0},
      {"--1", 2, 0},
      {"1.2.3", 4, 0},
      {"12a", 3, 0},
      {"1e5x", 4, 0},
      {"1 e5", 2, 0},
      {"e5", 0, 0},  // every part of the mantissa is optional
      {" x", 2, 0},
      {"0x10", 2, 0},
      {"inf", 1, 0},
      {"nan", 1, 0},
      {"-0", 0, 0},
      {"000123.4500", 0, 123.45},
      {"1E+02", 0, 100},
      {"2.5e-3", 0, 0.0025},
      {"1.7976931348623157e308", 0, 1.7976931348623157e308},
      {"4.9e-324", 0, 4.9e-324},
      {"1e-400", 0, 0},
      {"-1e-99999999999999999999", 0, 0},
      {"0.0000000000000000000000000000001e30", 0, 0.1},
  };
  for (const Case& c : cases) {
    double value = -123;
    std::int32_t pos = -1;
    ParseReal(c.text, value, pos);
    EXPECT_EQ(pos, c.errorPos) << '"' << c.text << '"';
    if (c.errorPos == 0) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(ParseRealTest, ValuesBeyondADoubleAreErrorsNotInfinity) {
  // The position is that of the exponent's letter, or of the first digit without one.
  const std::string manyDigits(400, '7');
  struct Case {
    std::string text;
    std::int32_t errorPos;
  };
  const Case cases[] = {
      {"1e400", 2},
      {"-1e400", 3},
      {"  +2.5E309", 7},
      {"1000e306", 5},
      {"1.7976931348623159e308", 19},
      {"1e99999999999999999999", 2},
      {manyDigits, 1},
      {" -" + manyDigits + ".5", 3},
      {"0.01e311", 5},
  };
  for (const Case& c : cases) {
    double value = 0;
    std::int32_t pos = 0;
    ParseReal(c.text, value, pos);
    EXPECT_EQ(pos, c.errorPos) << c.text.substr(0, 30);
  }
  // Just inside the range still parses.
  double value = 0;
  std::int32_t pos = -1;
  ParseReal("0.001e311", value, pos);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(value, 1e308);
}

// A numeric locale with a decimal comma, built for the test so that none need be installed.
class CommaNumpunct : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
};

bool MakeCommaLocale(const std::filesystem::path& dir) {
  const auto source = dir / "comma.src";
  std::ofstream out(source);
  for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME", "LC_MESSAGES"})
    out << category << "\ncopy \"POSIX\"\nEND " << category << "\n";
  out << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
  out.close();
  const std::string cmd = "localedef -c -i '" + source.string() + "' -f ANSI_X3.4-1968 '" +
                          (dir / "xx_COMMA").string() + "' >/dev/null 2>&1";
  // localedef exits non-zero for mere warnings about missing categories; setlocale decides.
  if (std::system(cmd.c_str()) == -1) return false;
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_ALL, "xx_COMMA") != nullptr;
}

TEST(NumberText, DecimalPointIgnoresTheLocale) {
  const auto dir = std::filesystem::temp_directory_path() / ("world_test_locale_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::locale oldGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
  bool cComma = MakeCommaLocale(dir);
  if (!cComma) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        cComma = true;
        break;
      }
    }
  }
  // localedef and its POSIX source come with the locales package (scripts/deps).
  EXPECT_TRUE(cComma) << "no C locale with a decimal comma could be made";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5") << "the comma locale is not in effect";

  EXPECT_EQ(FormatReal(0.5, 1.4), " 0.5000");
  EXPECT_EQ(FormatReal(-1234.03125, 1.4), "-1234.0313");
  double value = 0;
  std::int32_t pos = -1;
  ParseReal("2.75", value, pos);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(value, 2.75);
  ParseReal("2,75", value, pos);
  EXPECT_EQ(pos, 2);

  std::setlocale(LC_ALL, "C");
  std::locale::global(oldGlobal);
  unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
}

class FileExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("world_test_files_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(FileExistsTest, OnlyFilesThatOpenForReading) {
  const auto readOnly = dir_ / "param.txt";
  std::ofstream(readOnly) << "x\n";
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  const auto empty = dir_ / "empty";
  std::ofstream{empty};
  const auto fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  EXPECT_TRUE(FileExists(readOnly.string()));
  EXPECT_TRUE(FileExists(empty.string()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists((dir_ / "missing").string()));
  EXPECT_FALSE(FileExists((dir_ / "missing" / "deeper").string()));
  EXPECT_FALSE(FileExists(dir_.string()));
  // A pipe without a writer would block a reader; it does not count as a file.
  EXPECT_FALSE(FileExists(fifo.string()));

  // A relative name is taken from the current folder; the test leaves it as it was.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  EXPECT_TRUE(FileExists("param.txt"));
  EXPECT_FALSE(FileExists("Param.txt"));
  std::filesystem::current_path(before);
  EXPECT_EQ(std::filesystem::current_path(), before);
  // Still unchanged on disk.
  std::ifstream in(readOnly);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "x");
}

}  // namespace
}  // namespace kernel
