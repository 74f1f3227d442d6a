#include "base/textfile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ioerror.h"

namespace kernel {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("textfile_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& bytes) {
    const std::string path = (dir_ / "textfile_sample.txt").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir_;
};

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, LineEndsAndEncodings) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"x", {"x"}},
      {"a\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\n\n", {"", ""}},
      {"\r", {""}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},                          // LF then a lone CR
      {"Gr\xC3\xBC\xC3\x9F\xC3\xA4 \xE2\x82\xAC", {"Gr\xFC\xDF\xE4 \x80"}},  // UTF-8
      {"Gr\xFC\xDF\xE4 \x80", {"Gr\xFC\xDF\xE4 \x80"}},    // already Windows-1252
      {"\xEF\xBB\xBFK\xC3\xB6ln\n", {"K\xF6ln"}},          // BOM dropped
      {"\xEF\xBB\xBF", {}},
      {"\xC3\xB6 und \xF6", {"\xC3\xB6 und \xF6"}},        // mixed: not UTF-8, bytes kept
      {"tab\there\x07", {"tab\there\x07"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadTextLines(Write(c.bytes)), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST_F(TextFileTest, CopesWithAHugeLineAndManyLines) {
  std::string bytes(10 * 1024 * 1024, 'x');
  bytes += "\r\n";
  for (int i = 0; i < 100000; ++i) bytes += std::to_string(i) + "\n";
  const Lines lines = ReadTextLines(Write(bytes));
  ASSERT_EQ(lines.size(), 100001u);
  EXPECT_EQ(lines[0].size(), 10u * 1024 * 1024);
  EXPECT_EQ(lines[1], "0");
  EXPECT_EQ(lines.back(), "99999");
}

TEST_F(TextFileTest, UnreadableFilesRaiseAnIoErrorNamingThem) {
  const std::string missing = (dir_ / "nowhere.txt").string();
  try {
    ReadTextLines(missing);
    ADD_FAILURE() << "no exception";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Datei nicht gefunden: " + missing);
  }
  try {
    ReadTextLines(dir_.string());  // a folder opens but cannot be read
    ADD_FAILURE() << "no exception";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(dir_.string()), std::string::npos) << e.what();
  }
  // Messages are Windows-1252 text; a UTF-8 file name is turned into it.
  const std::string umlaut = (dir_ / "J\xC3\xBCrgen.txt").string();
  try {
    ReadTextLines(umlaut);
    ADD_FAILURE() << "no exception";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Datei nicht gefunden: " + dir_.string() + "/J\xFCrgen.txt");
  }
}

// A file written atomically is the new one, whole, or (on a failure) the old one untouched, and
// no temporary file is left beside it.
TEST_F(TextFileTest, AFileWrittenAtomicallyIsWholeOrUntouched) {
  const std::string path = Write("old");
  WriteFileAtomically(path, "kind,t_marked\n");
  EXPECT_EQ(ReadTextLines(path), Lines({"kind,t_marked"}));
  // A folder in the way, a folder that is not there: an error naming the file, nothing left.
  const std::filesystem::path folder = dir_ / "ordner";
  std::filesystem::create_directories(folder);
  for (const std::string& target : {folder.string(), (dir_ / "fehlt" / "x.csv").string()}) {
    SCOPED_TRACE(target);
    try {
      WriteFileAtomically(target, "neu");
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(std::filesystem::path(target).filename().string()), std::string::npos)
          << e.what();
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace kernel
