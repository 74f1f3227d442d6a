// The key table: what --help makes of it, and README.md and both manual pages held to it.
#include "simulation/presentation/key_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/source_files.h"

namespace {

using sim::KeyLine;
using sim::kKeyLines;

// The codes of a line's keys; 0 for Ctrl+C, which never reaches the key buffer.
std::set<int> Codes(const KeyLine& line) {
  // A set drops order and repeats, so two lines compare equal whenever they hold the same codes,
  // whichever key comes first.
  std::set<int> codes;
  for (std::size_t i = 0; i < line.count; ++i) codes.insert(line.keys[i].code);
  return codes;
}

// The table's lines that --help tells.
std::vector<const KeyLine*> HelpLines() {
  // The pointers lead into kKeyLines itself, because the loop takes each line by reference. The
  // table's order is kept, and the README and manual page tests rely on it when they compare
  // position by position.
  std::vector<const KeyLine*> lines;
  for (const KeyLine& line : kKeyLines)
    if (line.helpKeys) lines.push_back(&line);
  return lines;
}

// The collections live outside the loops, so a code, action, switch or place repeated on a
// different line is caught as well as one repeated within a line.
TEST(KeyTable, EachKeyActionAndSwitchOnceAndTheButtonsInPlacesOneToN) {
  std::set<int> codes;
  std::map<sim::KeyAction, int> actions;
  // Pointers to members can be compared with == but not with <, so a set won't take them; a vector
  // searched with std::find does the job.
  std::vector<bool sim::ShownParts::*> switched;
  std::set<int> places;
  int buttons = 0;
  for (const KeyLine& line : kKeyLines) {
    // Both bounds are asserted before count limits the index into keys; a wrong count ends the
    // test here.
    ASSERT_GE(line.count, 1u);
    ASSERT_LE(line.count, 2u);
    for (std::size_t i = 0; i < line.count; ++i) {
      const sim::RunKey& key = line.keys[i];
      EXPECT_TRUE(codes.insert(key.code).second) << "code " << key.code;
      if (key.action == sim::KeyAction::Switch) {
        // Switch keys all share one action, so the member they flip tells them apart: it must be
        // set, and no earlier key may flip it.
        EXPECT_TRUE(key.flips && std::find(switched.begin(), switched.end(), key.flips) == switched.end())
            << "code " << key.code;
        switched.push_back(key.flips);
      } else {
        // Only counted here and checked after the loop. An action without any key never enters the
        // map, so its absence goes unnoticed.
        ++actions[key.action];
        EXPECT_EQ(key.flips, nullptr) << "code " << key.code;
      }
      // Comparing addresses demands the table's own entry, not merely an equal one. Code 0 is left
      // out because looking it up must yield nullptr, as checked at the end.
      if (key.code != 0) EXPECT_EQ(sim::FindRunKey(key.code), &key) << "code " << key.code;
      if (key.pageKey) {
        ++buttons;
        EXPECT_TRUE(places.insert(key.place).second) << key.pageKey;
        EXPECT_TRUE(key.label && key.aria) << key.pageKey;
      }
    }
  }
  for (const auto& [action, n] : actions) EXPECT_EQ(n, 1) << "action " << static_cast<int>(action);
  // The places are distinct, so a smallest of 1 and a largest equal to the number of buttons leave
  // no gap. Places 1, 2, 4 would give a largest of 4 for 3 buttons and fail.
  EXPECT_EQ(*places.begin(), 1);
  EXPECT_EQ(*places.rbegin(), buttons);
  EXPECT_EQ(sim::FindRunKey(0), nullptr);
  EXPECT_EQ(sim::FindRunKey('E'), nullptr);  // the run's letters are lower case only
}

// --help's key paragraph in both languages.
TEST(KeyTable, HelpParagraphInBothLanguages) {
  // Descriptions start after 22 columns: two blanks, then the keys padded to 20. Padding counts
  // characters, not UTF-8 bytes: "b / Rücktaste" has 13 characters and gets 7 blanks, although its
  // ü takes two bytes.
  const std::string german =
      "Tasten w\u00E4hrend des Laufs:\n"
      "  Pfeil links/rechts  langsamer / schneller\n"
      "  Pfeil hoch/runter   feinere / gr\u00F6bere Zeitschritte\n"
      "  + / -               Zeit l\u00E4uft vorw\u00E4rts / r\u00FCckw\u00E4rts\n"
      "  e                   Einzelschritt an/aus\n"
      "  p                   Pause (die n\u00E4chste Taste setzt fort)\n"
      "  s                   Schnappschuss als GIF speichern\n"
      "  m                   Messbild: Verfinsterungen und gemessene Lichtgeschwindigkeit\n"
      "  a                   Aufnahme als animiertes GIF beginnen / beenden\n"
      "  i                   Informationszeile ein/aus (Tag, Bildpause, Zeitschritt,\n"
      "                      Richtung, Aufnahme)\n"
      "  b / R\u00FCcktaste       beobachtet: Io verschwindet oder taucht auf / letzte\n"
      "                      Beobachtung zur\u00FCcknehmen\n"
      "  w                   Ihre Messung aus Ihren Beobachtungen; im Messbild: die andere\n"
      "                      Seite\n"
      "  o                   Beobachtungsprotokoll Io-Beobachtungen.csv speichern\n"
      "  Esc                 neuer Lauf mit neuen Fragen\n"
      "  Strg+C              Programm beenden\n"
      "\n";
  // Same lines, order and columns as the German text; the closing empty line belongs to the
  // paragraph.
  const std::string english =
      "Keys during a run:\n"
      "  Left/Right arrow    slower / faster\n"
      "  Up/Down arrow       finer / coarser time steps\n"
      "  + / -               time runs forwards / backwards\n"
      "  e                   single step on/off\n"
      "  p                   pause (the next key resumes)\n"
      "  s                   save a snapshot as a GIF\n"
      "  m                   measurement screen: eclipses and the measured speed of light\n"
      "  a                   start / stop recording an animated GIF\n"
      "  i                   information line on/off (day, frame delay, time step,\n"
      "                      direction, recording)\n"
      "  b / Backspace       observed: Io disappears or reappears / take back the last\n"
      "                      observation\n"
      "  w                   your measurement from your observations; on the measurement\n"
      "                      screen: the other page\n"
      "  o                   save the observation protocol Io-Beobachtungen.csv\n"
      "  Esc                 new run with new questions\n"
      "  Ctrl+C              end the program\n"
      "\n";
  EXPECT_EQ(iotest::UsagePart("de", german), german);
  EXPECT_EQ(iotest::UsagePart("en", english), english);
}

// README's table of the keys: a row per line of --help, in its order, each naming the line's
// keys and showing its legend line.
TEST(KeyTable, ReadmeKeysTable) {
  // README's names of the keys.
  const std::map<std::string, int> codeOf = {
      {"\u2190", kernel::kKeyLeft}, {"\u2192", kernel::kKeyRight}, {"\u2191", kernel::kKeyUp},
      {"\u2193", kernel::kKeyDown}, {"+", '+'}, {"-", '-'}, {"e", 'e'}, {"p", 'p'}, {"s", 's'},
      {"a", 'a'}, {"i", 'i'}, {"m", 'm'}, {"b", 'b'}, {"Backspace", kernel::kKeyBackspace},
      {"w", 'w'}, {"o", 'o'}, {"Esc", kernel::kKeyEscape}, {"Ctrl+C", 0}};
  const std::vector<const KeyLine*> help = HelpLines();
  const std::vector<std::string> rows =
      iotest::MarkdownTable(iotest::SourceLines("README.md"), "## Keys during a run", "| Key |");
  // Rows and help lines are paired by index below, so unequal numbers must stop the test before
  // help[row] could run past the end.
  ASSERT_EQ(rows.size(), help.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    SCOPED_TRACE(rows[row]);
    const std::vector<std::string> cells = iotest::TableCells(rows[row]);
    ASSERT_EQ(cells.size(), 3u);
    std::set<int> codes;
    // Names are split at blanks and a lone "/" is skipped: a cell "+ / -" gives the codes of + and
    // -.
    std::istringstream names(cells[0]);
    for (std::string name; names >> name;) {
      if (name == "/") continue;
      // An unknown name stops the test here, before at() would throw.
      ASSERT_TRUE(codeOf.count(name)) << name;
      codes.insert(codeOf.at(name));
    }
    EXPECT_EQ(codes, Codes(*help[row]));
    // The legend is compared without its surrounding blanks. A line whose legend is empty needs an
    // empty cell, not a pair of backticks.
    const std::string legend = iotest::Trimmed(std::string(help[row]->legend));
    EXPECT_EQ(cells[1], legend.empty() ? "" : "`" + legend + "`");
  }
}

// Each manual page names the keys as --help does in its language, in the same order.
TEST(KeyTable, ManualPagesNameTheKeysAsHelpDoes) {
  const struct {
    const char* file;
    const char* section;
    const char* language;
  } pages[] = {{"packaging/Io.1.in", "KEYS", "en"}, {"packaging/Io.de.1.in", "TASTEN", "de"}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.file);
    // Lives until the end of this pass, so the Tr calls below run under the page's language.
    const iotest::ScopedLanguage in(page.language);
    std::vector<std::string> expected;
    for (const KeyLine* line : HelpLines()) expected.push_back(kernel::Tr(line->helpKeys));
    std::vector<std::string> tags;
    for (const iotest::ManEntry& e : iotest::ManSection(iotest::SourceLines(page.file), page.section))
      tags.push_back(e.tag);
    // Comparing whole vectors also catches a missing, extra or displaced key.
    EXPECT_EQ(tags, expected);
  }
}

}  // namespace
