// A batch run's --marks FILE: a protocol made from the run's own event log, with reaction
// delays, a missed eclipse now and then and a stray mark, checked by the real executable.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;

// The fixture has the real executable log 200 days of events, turns the eclipse rows into a marks
// file with known errors, and leaves both files in a temporary directory. The first test feeds
// that file back under the same parameters in German and English, and checks the recovered factor,
// the reported stray line and the plot. The second gives the executable malformed or absent marks
// files and expects exit status 1.
const fs::path kExe = fs::path(IO_BINARY_DIR) / "Io";
// Factor 100, inertial, both rows, 40 steps per day.
const char kParams[] = "Unterricht\nzweite Zeile\n100\nn\nj\nj\nn\n40\n";
// Steps of 0.025 days late; -1: missed.
constexpr int kDelays[] = {1, 3, 0, 2, -1, 2, 1, 3, 0, 1, -1, 2};

// A final newline adds no empty entry: "a\nb\n" gives two lines, so the tests can compare the size
// with the number of printed lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

struct Class {
  iotest::TempDir dir;
  int marks = 0, strayLine = 0;
  Class() {
    iotest::WriteFile(dir / "p.par", kParams);
    const iotest::ExeResult log =
        iotest::RunExecutable(kExe, {"--batch", "--days", "200", "--log", "ereignisse.csv", "p.par"}, dir.path());
    EXPECT_EQ(log.status, 0) << log.err;
    // Another order of columns than the program writes, and one more.
    std::string csv = "t_marked,student,kind\n";
    int eclipses = 0, line = 1;
    for (const std::string& row : Lines(iotest::ReadFile(dir / "ereignisse.csv"))) {
      const std::string kind = row.substr(0, row.find(','));
      if (kind != "eclipse_start" && kind != "eclipse_end") continue;
      // The time is the third column, so two commas are skipped; stod stops at the next one.
      const std::string rest = row.substr(row.find(',') + 1);
      const double t = std::stod(rest.substr(rest.find(',') + 1));
      // The index advances for missed eclipses too, otherwise the first -1 would be met again at
      // every later eclipse.
      const int delay = kDelays[eclipses++ % std::size(kDelays)];
      if (delay < 0) continue;
      char text[80];
      // A delay of 3 puts the mark 3 * 0.025 + 0.004 = 0.079 days late, well inside the matching
      // reach of a tenth of Io's period, about 0.177 days. The quoted name holds a comma, so a
      // reader that ignores quotes would take the wrong column for the kind.
      std::snprintf(text, sizeof text, "%.6f,\"Lea, 9b\",%s\n", t + delay * 0.025 + 0.004, kind.c_str());
      csv += text;
      ++line;
      ++marks;
      if (marks == 20) {
        // Half a revolution later: no eclipse near it.
        std::snprintf(text, sizeof text, "%.6f,Lea,eclipse_start\n", t + 0.88);
        csv += text;
        strayLine = ++line;
        ++marks;
      }
    }
    iotest::WriteFile(dir / "marks.csv", csv);
  }
};

TEST(MarksBatch, MeasuresTheFactorFromAProtocolAndNamesTheStrayMark) {
  Class c;
  // Also guarantees that the twentieth mark was reached and the stray one written.
  ASSERT_GT(c.marks, 100);
  for (const char* lang : {"de", "en"}) {
    SCOPED_TRACE(lang);
    const iotest::ExeResult r = iotest::RunExecutable(
        kExe, {"--lang", lang, "--batch", "--days", "200", "--marks", "marks.csv", "--plot", "ihre.gif", "p.par"},
        c.dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    const bool de = std::string(lang) == "de";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(de ? "Gemessen aus .*" : "Measured from .*"))) << lines[0];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m,
                                 std::regex(std::string(de ? "Aus (\\d+) Beobachtungen" : "From (\\d+) observations") +
                                            ": cSim = c/([0-9.]+) \u00B1 ([0-9.]+)")))
        << lines[1];
    // All marks but the stray one must enter the fit.
    EXPECT_EQ(std::stoi(m[1]), c.marks - 1);
    const double factor = std::stod(m[2]), error = std::stod(m[3]);
    // The bounds on the error keep the comparison with 100 meaningful: a huge error would let any
    // factor pass.
    EXPECT_GT(error, 0);
    EXPECT_LT(error, 10);
    EXPECT_LE(std::fabs(factor - 100), error);
    EXPECT_NE(lines[2].find(de ? "(Zeile " + std::to_string(c.strayLine) + "," : "(line " + std::to_string(c.strayLine) + ","),
              std::string::npos)
        << lines[2];
    const iotest::DecodedGif gif = iotest::DecodeGif(c.dir / "ihre.gif");
    EXPECT_TRUE(gif.ok) << gif.error;
  }
}

TEST(MarksBatch, AFileThatIsNoProtocolIsRefusedBeforeTheRun) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kParams);
  const struct {
    const char* csv;
    const char* says;
  } cases[] = {
      {"kind,t\neclipse_start,1\n", "kind und t_marked"},
      {"kind,t_marked\neclipse_start,1\noccultation_start,2\n", "Zeile 3: kind ist occultation_start"},
      {"kind,t_marked\neclipse_end,zwei\n", "Zeile 2: t_marked ist keine Zahl"},
      {"kind,t_marked\neclipse_end\n", "Zeile 2: zu wenige Spalten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    iotest::WriteFile(dir / "m.csv", c.csv);
    const iotest::ExeResult r =
        iotest::RunExecutable(kExe, {"--batch", "--days", "5", "--marks", "m.csv", "p.par"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // Empty standard output shows that the refusal came before any result was printed.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  const iotest::ExeResult missing =
      iotest::RunExecutable(kExe, {"--batch", "--days", "5", "--marks", "fehlt.csv", "p.par"}, dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("fehlt.csv"), std::string::npos) << missing.err;
}

}  // namespace
