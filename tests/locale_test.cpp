// Numbers read and written under a German C locale, whose decimal point is a comma: every text
// keeps ".", every value reads as under "C". scripts/deps generates the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "kernel/window/fenstergraf.h"
#include "simulation/app/batch.h"
#include "simulation/app/cli.h"
#include "simulation/run/eventlog.h"
#include "simulation/run/runcontrol.h"
#include "simulation/run/simulation.h"
#include "tests/support/program_support.h"

namespace {

// The German texts, and the C locale back after the test.
class GermanLocale : public ::testing::Test {
 protected:
  // Empty if LANGUAGE was not set, which differs from set to an empty text; TearDown unsets the
  // variable in the first case and restores it in the second.
  std::optional<std::string> language_;
  void SetUp() override {
    // Copied into a string at once, since the setenv that follows may invalidate the pointer from
    // getenv.
    if (const char* v = std::getenv("LANGUAGE")) language_ = v;
    ::setenv("LANGUAGE", "de", 1);
    // A fatal failure in SetUp skips the test's body, but TearDown still runs.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the locale de_DE.UTF-8 is missing: scripts/deps generates it";
    // Without a real decimal comma the tests below would pass and prove nothing, so printf itself
    // has to show one first.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale's decimal point is not in effect";
  }
  void TearDown() override {
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, "C");
    if (language_) ::setenv("LANGUAGE", language_->c_str(), 1);
    else ::unsetenv("LANGUAGE");
  }
};

TEST_F(GermanLocale, NumberTextsKeepThePoint) {
  struct Case {
    std::string got, text;
  };
  const Case cases[] = {
      {kernel::FormatFixed(3.14159265358979, 10), "3.1415926536"},
      {kernel::FormatFixed(-0.03125, 4), "-0.0313"},
      {kernel::FormatFixed(1234.5, 0), "1235"},
      {kernel::FormatReal(0.0414, 1.4), " 0.0414"},
      {kernel::FormatReal(-2.5, 3.0), " -2"},
      {kernel::FormatFixedEven(0.125, 2), "0.12"},
      {kernel::FormatScientific(0.000123, 2), "1.23e-04"},
      {kernel::FormatGeneral(2.5, 12), "2.5"},
      {kernel::FormatGeneral(1.0 / 3, 3), "0.333"},
      {kernel::ShortestReal(0.1 + 0.2), "0.30000000000000004"},
      {kernel::ShortestReal(-1.5e-7), "-1.5e-07"},
      {kernel::ShortestReal(1e21), "1e+21"},
      {sim::ProgressLine(2.5, 365.25, 10, 100),
       "[" + std::string(37, '-') + "]   0 %  2 von 365.25 Tagen, 0.3 Tage/s, noch 24:11"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.text);
}

TEST_F(GermanLocale, TheInformationLineKeepsThePoint) {
  struct Case {
    double day, step;
    const char* line;
  };
  // The step decides the day's decimals: 2.25 has two at a step of 0.05 and seven at 1e-5. A step
  // of exactly 1 takes the singular "Tag".
  const Case cases[] = {
      {2.25, 0.05, "Tag 2.25   Bildpause 32 ms   Zeitschritt 0.05 Tage"},
      {2.25, 1e-5, "Tag 2.2500000   Bildpause 32 ms   Zeitschritt 1e-05 Tage"},
      {-7.5, 1.0 / (1 << 30), "Tag -7.500000000   Bildpause 32 ms   Zeitschritt 9.31e-10 Tage"},
      {40, 1, "Tag 40   Bildpause 32 ms   Zeitschritt 1 Tag"},
  };
  kernel::Kernel k;
  for (const Case& c : cases) {
    sim::Simulation s;
    s.run.ShownDay = c.day;
    s.model.TimeStep = c.step;
    const std::string line = sim::InformationLine(s, k);
    // Only the part before the direction is compared. If "   vorw" is not found, find gives npos
    // and the whole line is compared.
    EXPECT_EQ(line.substr(0, line.find("   vorw")), c.line);
  }
}

TEST_F(GermanLocale, TheCommandLinesNumbersReadAsWritten) {
  const auto parsed = sim::ParseCommandLine(
      {"--batch", "--days", "2.5", "--size", "640x480", "--sky", "2016-01-01T12:30", "p.par"});
  ASSERT_EQ(parsed.action, sim::ParsedCommandLine::Action::Run) << parsed.error;
  // Exact comparison works because 2.5 has an exact binary value.
  EXPECT_EQ(parsed.options.days, 2.5);
  EXPECT_EQ(parsed.options.width, 640);
  EXPECT_EQ(parsed.options.height, 480);
  // Julian day 2457388.5 is 2016-01-01 0:00 UT.
  EXPECT_NEAR(parsed.options.skyStart, 2457388.5 + 12.5 / 24, 1e-9);
  // A comma is what the German locale would read; the program's texts use points alone.
  EXPECT_EQ(sim::ParseCommandLine({"--batch", "--days", "2,5", "p.par"}).action,
            sim::ParsedCommandLine::Action::Error);
}

// A batch run with a log and a plot, under the German locale and under "C": the same bytes,
// and numbers with points where the run reads and writes them.
struct BatchOutput {
  // Stays -1 when RunBatchWithLog returns early, so the caller's check for 0 fails.
  int status = -1;
  std::string result, log;
  double lightSpeed = 0, timeStep = 0;
  std::string factorText;
};

// The working directory receives events.csv, while p.par lies only beside the program path handed
// to RunBatch. The log is read into memory, so a second run may use the same directories.
BatchOutput RunBatchWithLog(const iotest::TempDir& exeDir, const iotest::TempDir& workDir) {
  BatchOutput out;
  iotest::WorkingDir cwd(workDir.path());
  const auto parsed = sim::ParseCommandLine(
      {"--batch", "--days", "20.5", "--size", "320x256", "--log", "events.csv", "p.par"});
  if (parsed.action != sim::ParsedCommandLine::Action::Run) return out;
  sim::Simulation batch;
  kernel::Kernel batchKernel;
  std::string error;
  if (!sim::OpenEventLog(batch.log, parsed.options.logFile, error)) return out;
  // Capturing starts after the last early return, so no capture is left open for the next run.
  testing::internal::CaptureStdout();
  out.status = sim::RunBatch(batch, batchKernel, parsed.options, (exeDir / "Io").string());
  out.result = testing::internal::GetCapturedStdout();
  // Closed before reading, so that buffered rows have reached the file.
  sim::CloseEventLog(batch.log);
  out.log = iotest::ReadFile(workDir / "events.csv");
  out.lightSpeed = batch.model.LightSpeed;
  out.timeStep = batch.model.TimeStep;
  out.factorText = batch.setup.FactorText;
  return out;
}

TEST_F(GermanLocale, ABatchRunReadsItsFileAndWritesItsLogAsUnderC) {
  iotest::TempDir exeDir, workDir;
  // Factor 2.5, co-rotating, both rows, 12.5 steps per day.
  iotest::WriteFile(exeDir / "p.par", "Beispiel\nzweite Zeile\n  2.5 Faktor\nn\nj\nj\nj\n12.5\n");
  const BatchOutput german = RunBatchWithLog(exeDir, workDir);
  // Only the locale changes; LANGUAGE stays "de", so both runs write German texts and can be
  // compared byte for byte.
  std::setlocale(LC_ALL, "C");
  const BatchOutput c = RunBatchWithLog(exeDir, workDir);

  ASSERT_EQ(german.status, 0);
  // A reader expecting a comma would stop at the point and take 2 for 2.5, giving 86.4 instead of
  // 69.12; likewise 12 for 12.5 steps per day.
  EXPECT_EQ(german.lightSpeed, 172.8 / 2.5);
  EXPECT_EQ(german.timeStep, 1 / 12.5);
  EXPECT_EQ(german.factorText, "3");
  EXPECT_TRUE(std::regex_match(
      german.result, std::regex(R"(Gemessen aus \d+ Verfinsterungen: cSim = c/2\.50 \(eingestellt: c/2\.50\)\n)")))
      << german.result;
  std::istringstream rows(german.log);
  std::string row;
  std::getline(rows, row);
  EXPECT_EQ(row, std::string(sim::kEventLogHeader) + ",visible");
  // A name, a whole number, four values with nine decimals each, then 0 or 1. A decimal comma
  // would split a value in two and break the match.
  const std::regex number = std::regex(R"([a-z_]+,\d+(,-?\d+\.\d{9}){4},[01])");
  int count = 0;
  while (std::getline(rows, row)) {
    ++count;
    EXPECT_TRUE(std::regex_match(row, number)) << row;
  }
  // Keeps a log with few or no rows from passing the loop unnoticed.
  EXPECT_GT(count, 20);
  EXPECT_EQ(german.result, c.result);
  // Compared as a plain truth value, so a mismatch doesn't print both logs in full.
  EXPECT_TRUE(german.log == c.log);
}

}  // namespace
