// The command line: the options table, and the real executable's answers without a display.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/executable.h"
#include "simulation/app/cli.h"
#include "support/program_support.h"

namespace {

using Action = sim::ParsedCommandLine::Action;

// Each row states the complete result of a call, so an option that changes a neighbouring field by
// mistake is noticed too. Fields that a call does not mention keep their defaults: no batch run, 0
// days, 1280 x 1024 and empty file names.
TEST(CommandLine, OptionsTable) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string parameterFile;
    bool batch;
    double days;
    int width, height;
    std::string log, plot, record;
  };
  // Some rows stand for a rule. "16X8192" takes a capital X and both ends of the range, whose
  // outer neighbours 15 and 8193 are refused further down. Options and the parameter file may come
  // in either order. With --help and --version together the first one decides, and "a.par
  // --version" still keeps the file name it has read.
  const std::vector<Case> cases = {
      {{}, Action::Run, "", false, 0, 1280, 1024, "", "", ""},
      {{"beispiel.par"}, Action::Run, "beispiel.par", false, 0, 1280, 1024, "", "", ""},
      {{"--log", "e.csv", "a.par"}, Action::Run, "a.par", false, 0, 1280, 1024, "e.csv", "", ""},
      {{"a.par", "--log=e.csv"}, Action::Run, "a.par", false, 0, 1280, 1024, "e.csv", "", ""},
      {{"--batch", "a.par", "--days", "365.25"}, Action::Run, "a.par", true, 365.25, 1280, 1024,
       "", "", ""},
      {{"--batch", "--days=10", "--size", "640x480", "--plot", "p.gif", "--record=f.gif",
        "--log", "l.csv", "a.par"},
       Action::Run, "a.par", true, 10, 640, 480, "l.csv", "p.gif", "f.gif"},
      {{"--batch", "--days", "1", "--size", "16X8192", "a.par"}, Action::Run, "a.par", true, 1,
       16, 8192, "", "", ""},
      // A plot as large as the picture may be: the GIF covers all of it.
      {{"--batch", "--days", "1", "--size", "8192x1281", "--plot", "p.gif", "a.par"}, Action::Run,
       "a.par", true, 1, 8192, 1281, "", "p.gif", ""},
      // "--" ends the options: a file whose name starts with "-".
      {{"--", "-seltsam.par"}, Action::Run, "-seltsam.par", false, 0, 1280, 1024, "", "", ""},
      // An option value may itself start with "-".
      {{"--log", "-x.csv"}, Action::Run, "", false, 0, 1280, 1024, "-x.csv", "", ""},
      {{"--help"}, Action::Help, "", false, 0, 1280, 1024, "", "", ""},
      {{"-h"}, Action::Help, "", false, 0, 1280, 1024, "", "", ""},
      {{"a.par", "--version"}, Action::Version, "a.par", false, 0, 1280, 1024, "", "", ""},
      {{"--help", "--version"}, Action::Help, "", false, 0, 1280, 1024, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    // All the words are joined instead of naming the first one, because the first row has no words
    // at all.
    for (const auto& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const auto r = sim::ParseCommandLine(c.args);
    // After a wrong action the fields below would say little, so the test stops here and prints
    // the parser's message. The remaining rows are then not run.
    ASSERT_EQ(r.action, c.action) << r.error;
    EXPECT_EQ(r.options.parameterFile, c.parameterFile);
    EXPECT_EQ(r.options.batch, c.batch);
    // Comparing doubles exactly is right here: 0, 1, 10 and 365.25 all have an exact binary form.
    EXPECT_EQ(r.options.days, c.days);
    EXPECT_EQ(r.options.width, c.width);
    EXPECT_EQ(r.options.height, c.height);
    EXPECT_EQ(r.options.logFile, c.log);
    EXPECT_EQ(r.options.plotFile, c.plot);
    EXPECT_EQ(r.options.recordFile, c.record);
  }
}

TEST(CommandLine, ErrorsNameWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The message names the option without its value, so "--farbe=rot" is reported as "--farbe". An
  // empty value, "--log=", counts as a missing one, and names are case-sensitive. In the rows
  // about what --batch needs just one thing is missing each time, so they do not fix which lack is
  // reported first.
  const std::vector<Case> cases = {
      {{"--farbe"}, "Unbekannte Option \u201E--farbe\u201C"},
      {{"--farbe=rot"}, "Unbekannte Option \u201E--farbe\u201C"},
      {{"-x"}, "Unbekannte Option \u201E-x\u201C"},
      {{"-h=ja"}, "Option -h nimmt keinen Wert an"},
      {{"-"}, "Unbekannte Option \u201E-\u201C"},
      {{"--Help"}, "Unbekannte Option \u201E--Help\u201C"},
      {{"--log"}, "Option --log braucht einen Wert"},
      {{"--log="}, "Option --log braucht einen Wert"},
      {{"a.par", "--days"}, "Option --days braucht einen Wert"},
      {{"--batch=ja"}, "Option --batch nimmt keinen Wert an"},
      {{"a.par", "b.par"}, "Zweite Parameterdatei \u201Eb.par\u201C: nur eine ist erlaubt"},
      {{"--log", "a.csv", "--log", "b.csv"}, "Option --log ist mehrfach angegeben"},
      {{"--days", "5", "a.par"}, "Option --days gilt nur mit --batch"},
      {{"--size", "64x64", "a.par"}, "Option --size gilt nur mit --batch"},
      {{"--plot", "p.gif", "a.par"}, "Option --plot gilt nur mit --batch"},
      {{"--record", "f.gif", "a.par"}, "Option --record gilt nur mit --batch"},
      {{"--batch", "--days", "5"}, "--batch braucht eine Parameterdatei"},
      {{"--batch", "a.par"}, "--batch braucht --days N"},
      {{"--batch", "--days", "1", "--scale", "2", "a.par"}, "Option --scale gilt nur ohne --batch"},
  };
  for (const Case& c : cases) {
    // Reads the first word, so a row added to this table needs at least one argument.
    SCOPED_TRACE(c.args[0]);
    const auto r = sim::ParseCommandLine(c.args);
    EXPECT_EQ(r.action, Action::Error);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(CommandLine, BadNumbersAndSizesAreRefused) {
  // The values probe the limits 0 < N <= 1000000 and the reading of the number: 1e400 is too large
  // for a double, "5,5" has a decimal comma and "3x" has a rest after the number. "nan" needs
  // care, since each ordering comparison with it is false and a test such as "N <= 0 or N >
  // 1000000" would let it pass.
  for (const char* days : {"0", "-1", "abc", "1e400", "nan", "inf", "1000001", "5,5", "3x"}) {
    const auto r = sim::ParseCommandLine({"--batch", "a.par", "--days", days});
    EXPECT_EQ(r.action, Action::Error) << days;
    // The refused text has to be quoted unchanged. For "-1" this also shows that the word after
    // --days was taken as its value and not as another option.
    EXPECT_NE(r.error.find("--days: \u201E" + std::string(days) + "\u201C"), std::string::npos)
        << r.error;
  }
  // 15 and 8193 lie just outside the range of 16 to 8192, and 99999999999 does not fit into a
  // 32-bit int. " 640x480" is there because the usual number readers of C and C++ skip leading
  // blanks, and "640x480x2" because something follows a valid size.
  for (const char* size : {"640", "x480", "640x", "15x100", "100x8193", "-5x100", "1e3x100",
                           "99999999999x1", "640x480x2", " 640x480"}) {
    const auto r = sim::ParseCommandLine({"--batch", "a.par", "--days", "1", "--size", size});
    EXPECT_EQ(r.action, Action::Error) << size;
    EXPECT_NE(r.error.find("--size: \u201E" + std::string(size) + "\u201C"), std::string::npos)
        << r.error;
  }
}

TEST(CommandLine, ScaleTakesOneToFour) {
  // Without the option the scale is 1, the same value that a batch run has.
  EXPECT_EQ(sim::ParseCommandLine({"a.par"}).options.scale, 1);
  for (int n = 1; n <= 4; ++n) {
    const auto r = sim::ParseCommandLine({"--scale=" + std::to_string(n), "a.par"});
    EXPECT_EQ(r.action, Action::Run) << n;
    EXPECT_EQ(r.options.scale, n);
  }
  // The value has to be exactly one of the four digits: "2.0" and " 2" are refused although they
  // amount to 2, and "22" although it starts with a valid digit. No parameter file is needed in
  // these calls, as a call without one is valid.
  for (const char* scale : {"0", "5", "-1", "2.0", "22", "zwei", " 2"}) {
    const auto r = sim::ParseCommandLine({"--scale", scale});
    EXPECT_EQ(r.action, Action::Error) << scale;
    EXPECT_EQ(r.error, "Ung\u00FCltige Vergr\u00F6\u00DFerung f\u00FCr --scale: \u201E" + std::string(scale) +
                           "\u201C (erlaubt: 1, 2, 3 oder 4)");
  }
}

// ---- the real executable ----

using Result = iotest::ExeResult;
using iotest::RunExecutable;

// IO_BINARY_DIR is a macro that the build has to define as the folder of the built program. The
// tests below run that program or a copy of it, so it must be built before they start.
const std::filesystem::path kExe = std::filesystem::path(IO_BINARY_DIR) / "Io";

TEST(Executable, HelpAndVersionNeedNoDisplay) {
  iotest::TempDir cwd;
  // The program runs in a fresh, empty folder, so that a file it leaves behind would show at the
  // end of the test.
  const Result help = RunExecutable(kExe, {"--help"}, cwd.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Samples from the various parts of the help, not its whole text: the call line, options, keys,
  // file names and the rules for finding a parameter file. The option lines are compared word for
  // word in the test of the options table.
  for (const char* part : {"Aufruf: Io [OPTIONEN] [PARAMETERDATEI]", "--version", "--log DATEI.csv",
                           "--batch", "--days N", "--size BxH", "--plot DATEI.gif",
                           "--record DATEI.gif", "--scale N", "Esc ", "Strg+C", "Io01.gif", "share/io/",
                           "-h, --help", "Ein Name mit Ordner (./x.par"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const Result version = RunExecutable(kExe, {"--version"}, cwd.path());
  EXPECT_EQ(version.status, 0);
  // The version is spelled out, so this line has to change together with the program's version.
  EXPECT_EQ(version.out, "Io 1.0.0\n");
  // Looked at after both calls, so neither of them may have written anything.
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
}

TEST(Executable, UsageErrorsAreOneLineAndAHint) {
  iotest::TempDir cwd;
  const Result r = RunExecutable(kExe, {"--farbe", "rot"}, cwd.path());
  // Status 2 stands for a call that cannot be carried out; a missing display gives 1 further down.
  // The message goes to stderr alone, so stdout stays empty for whoever reads the results there.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Io: Unbekannte Option \u201E--farbe\u201C\n"
            "\u201EIo --help\u201C zeigt alle Optionen.\n");
  const Result second = RunExecutable(kExe, {"a.par", "b.par"}, cwd.path());
  EXPECT_EQ(second.status, 2);
  // Just the first line is compared. If there were no line break, find would give npos and substr
  // the whole text.
  EXPECT_EQ(second.err.substr(0, second.err.find('\n')),
            "Io: Zweite Parameterdatei \u201Eb.par\u201C: nur eine ist erlaubt");
}

// An installed layout: <prefix>/bin/Io and <prefix>/share/io/, run from another folder.
struct Installed {
  // Two separate folders, so the current folder is not the program's own. They are declared before
  // bin and data because members are initialised in the order of their declaration, and those two
  // are built from prefix.
  iotest::TempDir prefix, cwd;
  std::filesystem::path bin, data;
  // The program is copied, not called where it was built, because the lookup starts from the
  // folder the program lies in. Its neighbours there are then just the files that a test puts
  // there.
  Installed() : bin(prefix / "bin"), data(prefix / "share" / "io") {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(data);
    std::filesystem::copy_file(kExe, bin / "Io");
  }
  // A short run with a small picture and no output files; what counts is the status and stderr. A
  // relative name is seen from cwd, which is the current folder of the run.
  Result Batch(const std::string& name) {
    return RunExecutable(bin / "Io", {"--batch", "--days", "1", "--size", "320x240", name}, cwd.path());
  }
};

const char kGood[] = "x\ny\n1000\nn\nj\nj\nn\n4\n";
const char kBroken[] = "x\ny\nkaputt\nn\nj\nj\nn\n4\n";

TEST(Executable, ParameterFileLookupOrder) {
  // Where a broken file stands first, its error shows which file was read.
  Installed io;
  // The file expected to win is the good one and the others are broken, so status 0 can come only
  // from the program's folder. Each later step removes the file in front and so uncovers the next
  // folder.
  iotest::WriteFile(io.data / "p.par", kBroken);
  iotest::WriteFile(io.cwd / "p.par", kBroken);
  iotest::WriteFile(io.bin / "p.par", kGood);
  EXPECT_EQ(io.Batch("p.par").status, 0) << "the program's folder comes first";

  // Now both remaining files are broken, and the name in the message tells them apart: the current
  // folder's file is called plain p.par, the installed one by its path.
  std::filesystem::remove(io.bin / "p.par");
  Result r = io.Batch("p.par");
  EXPECT_NE(r.err.find("in Zeile 3 von p.par: \u201Ekaputt\u201C. Erwartet wird eine Zahl wie 1000 oder 2.5\n"), std::string::npos) << "then the current folder: "
                                                                  << r.err;
  std::filesystem::remove(io.cwd / "p.par");
  r = io.Batch("p.par");
  // The path is expected as the program puts it together, with "../share/io" after its own folder
  // and not shortened. The comparison is one of text, so a normalised path would fail although it
  // means the same file.
  EXPECT_NE(r.err.find("in Zeile 3 von " + (io.bin / "../share/io/p.par").string() + ": \u201Ekaputt\u201C. Erwartet wird eine Zahl wie 1000 oder 2.5\n"),
            std::string::npos)
      << "then the installed data folder: " << r.err;

  // A good file in the data folder is accepted as well, so the folder is not just named in an
  // error.
  iotest::WriteFile(io.data / "p.par", kGood);
  EXPECT_EQ(io.Batch("p.par").status, 0);
  iotest::WriteFile(io.cwd / "abs.par", kGood);
  EXPECT_EQ(io.Batch((io.cwd / "abs.par").string()).status, 0) << "an absolute name";
}

TEST(Executable, TheLogIsNeverTheParameterFile) {
  Installed io;
  iotest::WriteFile(io.cwd / "p.par", kGood);
  // The same name serves as log and as parameter file. Opening it for writing first would empty
  // the file before it is read, so the check has to come before the log is opened.
  const Result r = RunExecutable(io.bin / "Io", {"--batch", "--days", "1", "--log", "p.par", "p.par"},
                          io.cwd.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Io: Die Protokolldatei p.par ist die Parameterdatei\n");
  // The user's file must still have its old content, byte for byte.
  EXPECT_EQ(iotest::ReadFile(io.cwd / "p.par"), kGood);
}

TEST(Executable, ANameWithAFolderPartIsTakenAsGiven) {
  // The program's folder holds a good file by every name; the user's own copies are broken,
  // so the error shows which one was read.
  Installed io;
  // sub has to exist in the current folder as well: without it "sub/../r.par" would fail because
  // of the missing folder and would say nothing about the lookup.
  std::filesystem::create_directories(io.bin / "sub");
  std::filesystem::create_directories(io.cwd / "sub");
  iotest::WriteFile(io.bin / "p.par", kGood);
  iotest::WriteFile(io.bin / "sub" / "p.par", kGood);
  iotest::WriteFile(io.bin / "q.par", kGood);
  iotest::WriteFile(io.cwd / "p.par", kBroken);
  iotest::WriteFile(io.cwd / "sub" / "p.par", kBroken);
  iotest::WriteFile(io.data / "r.par", kGood);
  const std::string absolute = (io.cwd / "p.par").string();
  struct Case {
    std::string name;
    std::string firstLine;  // of stderr
  };
  // The first three names must lead to the broken copies of the user. q.par lies only in the
  // program's folder and r.par only in the data folder; with a folder part neither of them may be
  // found there.
  const std::vector<Case> cases = {
      {"./p.par", "Io: Ung\u00FCltige Zahl in Zeile 3 von ./p.par: \u201Ekaputt\u201C. Erwartet wird eine Zahl wie 1000 oder 2.5"},
      {"sub/p.par", "Io: Ung\u00FCltige Zahl in Zeile 3 von sub/p.par: \u201Ekaputt\u201C. Erwartet wird eine Zahl wie 1000 oder 2.5"},
      {absolute, "Io: Ung\u00FCltige Zahl in Zeile 3 von " + absolute + ": \u201Ekaputt\u201C. Erwartet wird eine Zahl wie 1000 oder 2.5"},
      {"./q.par", "Io: Parameterdatei nicht gefunden: ./q.par"},
      {"sub/../r.par", "Io: Parameterdatei nicht gefunden: sub/../r.par"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = io.Batch(c.name);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine) << r.err;
  }
  // The same two places with bare names: the good p.par wins over the broken one in the current
  // folder, and r.par is found although it lies only in the data folder.
  EXPECT_EQ(io.Batch("p.par").status, 0) << "a bare name: the program's folder first";
  EXPECT_EQ(io.Batch("r.par").status, 0) << "a bare name: at last the installed data folder";
}

// The system is an argument of NameHasFolder, so the rules for Windows can be tested on every
// platform.
TEST(Executable, WhatCountsAsAFolderPartOnEachSystem) {
  struct Case {
    const char* name;
    bool elsewhere, windows;
  };
  // The first flag is the answer elsewhere, the second the one on Windows. A backslash is an
  // ordinary character of a file name outside Windows. A drive counts only as a letter with a
  // colon after it: "c:p.par" has one, while "1:p.par", ":p.par" and "C" do not.
  const Case cases[] = {
      {"p.par", false, false},         {"./p.par", true, true},
      {"sub/p.par", true, true},       {"/abs/p.par", true, true},
      {".\\p.par", false, true},       {"sub\\p.par", false, true},
      {"C:\\Schule\\p.par", false, true}, {"c:p.par", false, true},
      {"\\\\server\\p.par", false, true}, {"1:p.par", false, false},
      {":p.par", false, false},        {"C", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kernel::NameHasFolder(c.name, false), c.elsewhere) << c.name;
    EXPECT_EQ(kernel::NameHasFolder(c.name, true), c.windows) << c.name << " on Windows";
  }
}

TEST(Executable, TheFilesOfACallAreCheckedBeforeTheRunAndNothingIsLeft) {
  Installed io;
  iotest::WriteFile(io.cwd / "p.par", kGood);
  iotest::WriteFile(io.cwd / "broken.par", kBroken);
  iotest::WriteFile(io.cwd / "plain_file", "x");
  std::filesystem::create_directories(io.cwd / "ordner");
  // Collects the names of all files and folders below the current folder, relative to it. As a set
  // it can be compared whatever order the directory iterator gives.
  const auto listing = [&io] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(io.cwd.path()))
      names.insert(std::filesystem::relative(e.path(), io.cwd.path()).string());
    return names;
  };
  const std::set<std::string> before = listing();
  struct Case {
    std::vector<std::string> args;  // after --batch --days 1 --size 64x64 --log l.csv
    std::string err;
  };
  // "fehlt/p.gif" lacks its folder, while "plain_file/p.gif" uses a file as a folder, which gives
  // another message. "a.gif" and "ordner/../a.gif" are the same file under two spellings, and it
  // does not exist yet, so neither the text nor an existing file is enough to see it. The message
  // quotes the second of the two names.
  const std::vector<Case> cases = {
      {{"--plot", "fehlt/p.gif", "p.par"},
       "Io: Messbild kann nicht gespeichert werden: Datei nicht gefunden: fehlt/p.gif\n"},
      {{"--record", "fehlt/f.gif", "p.par"},
       "Io: Aufnahme kann nicht angelegt werden: Datei nicht gefunden: fehlt/f.gif\n"},
      {{"--plot", "plain_file/p.gif", "p.par"},
       "Io: Messbild kann nicht gespeichert werden: Pfad nicht gefunden: plain_file/p.gif\n"},
      {{"--record", "ordner", "p.par"},
       "Io: Aufnahme kann nicht angelegt werden: ordner ist ein Ordner\n"},
      {{"--plot", "p.par", "p.par"}, "Io: Das Messbild p.par ist die Parameterdatei\n"},
      {{"--record", "./p.par", "p.par"}, "Io: Die Aufnahme ./p.par ist die Parameterdatei\n"},
      {{"--plot", "a.gif", "--record", "ordner/../a.gif", "p.par"},
       "Io: --plot und --record nennen dieselbe Datei: ordner/../a.gif\n"},
      {{"--record", "./l.csv", "p.par"}, "Io: --log und --record nennen dieselbe Datei: ./l.csv\n"},
      // Refused by the run itself: still no log.
      {{"fehlt.par"}, "Io: Parameterdatei nicht gefunden: fehlt.par\n"},
      {{"broken.par"}, "Io: Ung\u00FCltige Zahl in Zeile 3 von broken.par: \u201Ekaputt\u201C. Erwartet wird eine Zahl wie 1000 oder 2.5\n"},
  };
  for (const Case& c : cases) {
    // Every call also asks for a log that could well be created, so a log opened too early would
    // show in the listing.
    std::vector<std::string> args = {"--batch", "--days", "1", "--size", "64x64", "--log", "l.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.err);
    const Result r = RunExecutable(io.bin / "Io", args, io.cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "") << "no run";
    // The line is compared with its line break. If there were none, npos + 1 would be 0 and the
    // text empty, so a message without an end of line fails as well.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
    // Equality also catches a file that was deleted. Each call leaves the folder as it found it,
    // so the next row starts from the same state.
    EXPECT_EQ(listing(), before) << "nothing made, nothing left";
  }
  // Run apart from the table, because the loop already passes a --log of its own and a second one
  // would be refused as a repetition.
  const Result folderLog =
      RunExecutable(io.bin / "Io", {"--log", "ordner", "--batch", "--days", "1", "p.par"},
                    io.cwd.path());
  EXPECT_EQ(folderLog.status, 2);
  EXPECT_EQ(folderLog.err, "Io: Protokolldatei kann nicht angelegt werden: ordner ist ein Ordner\n");

  // A valid call makes its three files and nothing else.
  const Result ok = RunExecutable(io.bin / "Io",
                                  {"--batch", "--days", "2", "--size", "64x64", "--log", "l.csv",
                                   "--plot", "p.gif", "--record", "ordner/f.gif", "p.par"},
                                  io.cwd.path());
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The folder "ordner" is already in the first listing, so only the three files are added.
  std::set<std::string> after = before;
  after.insert({"l.csv", "p.gif", "ordner/f.gif"});
  EXPECT_EQ(listing(), after);
}

TEST(Executable, WithoutADisplayOneGermanLineSaysSo) {
  // The platform's own lines (a missing XDG_RUNTIME_DIR, say) are not the user's business.
  iotest::TempDir cwd;
  // env takes the two variables out of the program's environment: a video driver forced through
  // SDL_VIDEODRIVER could open a window without a screen, and a missing XDG_RUNTIME_DIR is what
  // provokes the platform's own message.
  const Result r =
      RunExecutable("/usr/bin/env",
                    {"-u", "SDL_VIDEODRIVER", "-u", "XDG_RUNTIME_DIR", kExe.string()}, cwd.path());
  EXPECT_EQ(r.status, 1);
  // All of stderr is compared, so an additional line from SDL or the platform would make the test
  // fail.
  EXPECT_EQ(r.err,
            "Io: Kein Bildschirm gefunden: das Fenster kann nicht ge\u00F6ffnet werden "
            "(DISPLAY oder WAYLAND_DISPLAY pr\u00FCfen; ohne Fenster rechnet Io mit --batch)\n");
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
}

TEST(Executable, ParameterFileFoundNowhere) {
  Installed io;
  const Result r = io.Batch("fehlt.par");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "Io: Parameterdatei nicht gefunden: fehlt.par\n");
  // A batch run has nobody to ask for another file, so after the error it has to say so and end
  // instead of waiting for input.
  EXPECT_NE(r.err.find("Stapellauf (--batch) kann nicht fragen"), std::string::npos) << r.err;
}

}  // namespace
