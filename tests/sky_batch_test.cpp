// Batch runs of the executable in the real sky (--sky): the result, the log's utc column and
// Roemer's demonstration of 1676 read from the log, as a user would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExe = fs::path(IO_BINARY_DIR) / "Io";
// Factor 1 (the real light speed), inertial view, both rows, 48 steps per day.
const char kRealLight[] = "Himmel\nzweite Zeile\n1\nn\nj\nj\nn\n48\n";

struct Row {
  std::string kind;
  long long n = 0;
  double tObserved = 0, distance = 0, delay = 0;
  std::string utc;
  int visible = -1;
};

std::vector<Row> ReadLog(const fs::path& path, std::string& header) {
  std::stringstream in(iotest::ReadFile(path));
  std::getline(in, header);
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    Row r;
    char kind[32], utc[32];
    double emitted = 0;
    if (std::sscanf(line.c_str(), "%31[a-z_],%lld,%lf,%lf,%lf,%lf,%31[0-9T:-],%d", kind, &r.n,
                    &r.tObserved, &emitted, &r.distance, &r.delay, utc, &r.visible) != 8) {
      ADD_FAILURE() << "row: " << line;
      continue;
    }
    r.kind = kind;
    r.utc = utc;
    rows.push_back(r);
  }
  return rows;
}

// Seconds since 1 January 2016 0:00 of an ISO time, counted with the days of the Gregorian
// calendar (independently of the program's calendar).
double SecondsSince2016(const std::string& iso) {
  int y, mo, d, h, mi, s;
  EXPECT_EQ(std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << iso;
  const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long days = 0;
  for (int year = 2016; year < y; ++year) days += year % 4 == 0 ? 366 : 365;
  for (int m = 1; m < mo; ++m) days += monthDays[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
  days += d - 1;
  return days * 86400.0 + h * 3600 + mi * 60 + s;
}

TEST(SkyBatch, MeasuresTheLightTimePerAuWithinOnePercentFrom400Days) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kRealLight);
  const iotest::ExeResult r = iotest::RunExecutable(
      kExe, {"--batch", "--days", "400", "--sky", "2016-01-01", "--log", "e.csv", "p.par"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(aus (\d+) Verfinsterungen: ([0-9.]+) s Lichtlaufzeit je AE)")))
      << r.out;
  EXPECT_GT(std::stoi(m[1]), 200);
  EXPECT_NEAR(std::stod(m[2]), 499.004784, 4.99);

  std::string header;
  const std::vector<Row> rows = ReadLog(dir / "e.csv", header);
  EXPECT_EQ(header, "event,n,t_observed,t_emitted,distance_au,delay_days,utc,visible");
  ASSERT_GT(rows.size(), 800u);
  // The first eclipse: 15:39 UT on 1 January 2016 (Sky & Telescope, "Phenomena of Jupiter's
  // Moons, January 2016", IMCCE predictions).
  EXPECT_EQ(rows[0].kind, "eclipse_start");
  EXPECT_NEAR(SecondsSince2016(rows[0].utc), 15 * 3600 + 39 * 60, 60);
  // Every row's UT is the run's start plus its observed time (TT - UT changes by under a
  // second in 400 days).
  for (const Row& row : rows)
    ASSERT_NEAR(SecondsSince2016(row.utc), row.tObserved * 86400, 1.5) << row.utc;
}

TEST(SkyBatch, RoemersDemonstrationFromTheLog) {
  // Roemer's announcement: the emersion of 9 November 1676 comes about ten minutes later than
  // the emersion of 23 August and the mean period (his: 1 d 18 h 28 m 34 s) predict.
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kRealLight);
  const iotest::ExeResult r = iotest::RunExecutable(
      kExe, {"--batch", "--days", "101", "--sky", "1676-08-01", "--log", "e.csv", "p.par"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string header;
  const Row* aug = nullptr;
  const Row* nov = nullptr;
  const std::vector<Row> rows = ReadLog(dir / "e.csv", header);
  for (const Row& row : rows) {
    if (row.kind != "eclipse_end") continue;
    if (row.utc.rfind("1676-08-23", 0) == 0) aug = &row;
    if (row.utc.rfind("1676-11-09", 0) == 0) nov = &row;
  }
  ASSERT_TRUE(aug && nov);
  EXPECT_EQ(nov->n - aug->n, 44);
  const double period = 1 + (18 + (28 + 34.0 / 60) / 60) / 24;
  const double late = (nov->tObserved - aug->tObserved - 44 * period) * 1440;
  EXPECT_GT(late, 9);
  EXPECT_LT(late, 12);
  // The light crossed 1.1 AU more: 4.41 and 5.53 AU.
  EXPECT_NEAR(aug->distance, 4.41, 0.005);
  EXPECT_NEAR(nov->distance, 5.53, 0.005);
  // On 23 August Io went behind Jupiter at 16:49 UT, into the shadow at 17:48, out from behind
  // the disc at 19:06 and out of the shadow at 20:05: only the first and the last could be seen.
  std::string day;
  for (const Row& row : rows)
    if (row.utc.rfind("1676-08-23", 0) == 0) day += row.kind + "=" + std::to_string(row.visible) + " ";
  EXPECT_EQ(day, "occultation_start=1 eclipse_start=0 occultation_end=0 eclipse_end=1 ");
}

TEST(SkyBatch, TheSkyEndsWith2999) {
  // A run that would pass the last day is refused before it starts, naming that day.
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kRealLight);
  const iotest::ExeResult r = iotest::RunExecutable(
      kExe, {"--batch", "--days", "400", "--sky", "2999-06-01", "--log", "e.csv", "p.par"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("2999-12-31"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "e.csv"));
  // One that ends on it runs.
  const iotest::ExeResult ok = iotest::RunExecutable(
      kExe, {"--batch", "--days", "213", "--sky", "2999-06-01", "p.par"}, dir.path());
  EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST(SkyBatch, LongStepsEndExactlyAtTheDaysAndLoseNoEvent) {
  // Steps of 250 days (0.004 a day) over 400 days: the second step is cut to end at day 400,
  // and its events are all there, as a run of small steps has them.
  iotest::TempDir dir;
  iotest::WriteFile(dir / "long.par", "Himmel\n\n1\nn\nj\nj\nn\n0.004\n");
  iotest::WriteFile(dir / "short.par", "Himmel\n\n1\nn\nj\nj\nn\n4\n");
  for (const bool sky : {true, false}) {
    SCOPED_TRACE(sky);
    std::vector<std::string> args = {"--batch", "--days", "400"};
    if (sky) args.insert(args.end(), {"--sky", "2016-01-01"});
    std::vector<std::string> longArgs = args, shortArgs = args;
    longArgs.insert(longArgs.end(), {"--log", "long.csv", "long.par"});
    shortArgs.insert(shortArgs.end(), {"--log", "short.csv", "short.par"});
    ASSERT_EQ(iotest::RunExecutable(kExe, longArgs, dir.path()).status, 0);
    ASSERT_EQ(iotest::RunExecutable(kExe, shortArgs, dir.path()).status, 0);
    const auto lines = [&](const char* name) {
      std::vector<std::string> out;
      std::stringstream in(iotest::ReadFile(dir / name));
      for (std::string line; std::getline(in, line);) out.push_back(line.substr(0, line.find(',', line.find(',') + 1)));
      return out;
    };
    // Kind and revolution of every row, in order: the same events, none past day 400.
    const std::vector<std::string> longRows = lines("long.csv"), shortRows = lines("short.csv");
    EXPECT_GT(longRows.size(), 800u);
    EXPECT_EQ(longRows, shortRows);
  }
}

TEST(SkyBatch, IdealisedLogHasNoUtcColumn) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kRealLight);
  const iotest::ExeResult r =
      iotest::RunExecutable(kExe, {"--batch", "--days", "5", "--log", "e.csv", "p.par"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = iotest::ReadFile(dir / "e.csv");
  EXPECT_EQ(log.substr(0, log.find('\n')), "event,n,t_observed,t_emitted,distance_au,delay_days,visible");
  EXPECT_EQ(log.find("utc"), std::string::npos);
}

TEST(SkyBatch, RefusesBadDatesAndFactorsTheSkyCannotTake) {
  iotest::TempDir dir;
  iotest::WriteFile(dir / "p.par", kRealLight);
  for (const char* date : {"2016-02-30", "1676-11-9", "999-01-01", "2016-01-01T25:00", ""}) {
    const iotest::ExeResult r = iotest::RunExecutable(
        kExe, {"--batch", "--days", "5", "--sky", date, "p.par"}, dir.path());
    EXPECT_EQ(r.status, 2) << date;
    EXPECT_NE(r.err.find("--sky"), std::string::npos) << r.err;
  }
  // At a five thousandth of its speed the Earth would outrun the light: refused, nothing run.
  iotest::WriteFile(dir / "slow.par", "Himmel\n\n5000\nn\nj\nj\nn\n48\n");
  const iotest::ExeResult r = iotest::RunExecutable(
      kExe, {"--batch", "--days", "5", "--sky", "2016-01-01", "slow.par"}, dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("Verkleinerungsfaktor"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1000"), std::string::npos) << r.err;  // the limit is named
  EXPECT_EQ(r.out, "");
}

}  // namespace
