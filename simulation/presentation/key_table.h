// The keys of a run, each once: its code, what it does, its line in --help and in the picture's
// legend, its button on the web page. The run loop's dispatch (ApplyKey), the legend, --help's
// key paragraph and the page's buttons are made from this table; tests/key_table_test.cpp
// holds README.md and the manual pages to it.
//
// Its texts are UTF-8 (po/utf8-sources): the help goes to the terminal, the labels to the page;
// the legend is turned into Windows-1252 where it is drawn.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/translate.h"
#include "kernel/window/keycodes.h"

namespace sim {

// What a key does to the run; ApplyKey (simulation/run) acts on it.
enum class KeyAction {
  Slower, Faster, Finer, Coarser, Forwards, Backwards, SingleStep,
  Step,  // any key makes the next single step: this one does nothing else
  Pause, Snapshot, Measure, Record, NewRun,
  Mark,          // the student saw Io vanish or reappear
  TakeBackMark,  // the last mark goes
  OwnMeasure,    // the measurement screen's page of the student's marks; there, the other page
  SaveMarks,     // the marks' protocol file
  Switch,  // shows or hides the part of the picture the key names (RunKey::flips)
  EndProgram,  // the kernel ends the program before the key reaches the run
};

// Parts of the picture that keys show and hide; the scene keeps them (SceneState::Shown).
struct ShownParts {
  bool Info = false;  // the information line over the picture
};

struct RunKey {
  int code;  // in the kernel's key buffer; 0: it never gets there
  KeyAction action;
  // Its button below the picture on the web page: the KeyboardEvent.key it sends (nullptr: no
  // button), its text, what a screen reader says, and its place in the row, from 1.
  const char* pageKey;
  const char* label;
  const char* aria;
  int place;
  bool ShownParts::*flips = nullptr;  // KeyAction::Switch: what it shows and hides
};

// A line of --help for one key or a pair, and its line in the legend.
struct KeyLine {
  std::array<RunKey, 2> keys;
  std::size_t count;        // of keys
  const char* helpKeys;     // --help's key column; nullptr: not in --help
  const char* help;         // what it does; a line break continues it in the same column
  std::string_view legend;  // empty: not in the legend
};

constexpr RunKey kNoKey{0, KeyAction::Step, nullptr, nullptr, nullptr, 0, nullptr};

inline constexpr KeyLine kKeyLines[] = {
    {{{{kernel::kKeyLeft, KeyAction::Slower, "ArrowLeft", kernel::TrLater("\u2190 langsamer"),
        kernel::TrLater("langsamer"), 1},
       {kernel::kKeyRight, KeyAction::Faster, "ArrowRight", kernel::TrLater("\u2192 schneller"),
        kernel::TrLater("schneller"), 2}}},
     2,
     // TRANSLATORS: the keys as --help's key paragraph names them; the program pads the
     // column.
     kernel::TrLater("Pfeil links/rechts"), kernel::TrLater("langsamer / schneller"),
     // TRANSLATORS: the legend lines are drawn in a fixed-width font: keep the colons in the
     // tenth column, so they line up.
     kernel::TrLater("\"<-\",\"->\": langsamer, schneller")},
    {{{{kernel::kKeyUp, KeyAction::Finer, "ArrowUp", kernel::TrLater("\u2191 feiner"),
        kernel::TrLater("feinere Zeitschritte"), 3},
       {kernel::kKeyDown, KeyAction::Coarser, "ArrowDown", kernel::TrLater("\u2193 gr\u00F6ber"),
        kernel::TrLater("gr\u00F6bere Zeitschritte"), 4}}},
     2, kernel::TrLater("Pfeil hoch/runter"), kernel::TrLater("feinere / gr\u00F6bere Zeitschritte"),
     kernel::TrLater("  \"^\",\"v\": mehr, weniger Io-Stellungen")},
    {{{{'+', KeyAction::Forwards, "+", kernel::TrLater("+ vorw\u00E4rts"),
        kernel::TrLater("Zeit l\u00E4uft vorw\u00E4rts"), 5},
       {'-', KeyAction::Backwards, "-", kernel::TrLater("\u2212 r\u00FCckw\u00E4rts"),
        kernel::TrLater("Zeit l\u00E4uft r\u00FCckw\u00E4rts"), 6}}},
     2, "+ / -", kernel::TrLater("Zeit l\u00E4uft vorw\u00E4rts / r\u00FCckw\u00E4rts"),
     kernel::TrLater("  \"+\",\"-\": Zeitablaufrichtung")},
    {{{{'e', KeyAction::SingleStep, "e", kernel::TrLater("e Einzelschritt"),
        kernel::TrLater("Einzelschritt an oder aus"), 7},
       kNoKey}},
     1, "e", kernel::TrLater("Einzelschritt an/aus"),
     kernel::TrLater("      \"e\": Einzelschritt an/aus")},
    {{{{' ', KeyAction::Step, " ", kernel::TrLater("Schritt"),
        kernel::TrLater("n\u00E4chster Einzelschritt"), 8},
       kNoKey}},
     1, nullptr, nullptr, {}},
    {{{{'p', KeyAction::Pause, "p", kernel::TrLater("p Pause"), kernel::TrLater("Pause"), 9},
       kNoKey}},
     1, "p", kernel::TrLater("Pause (die n\u00E4chste Taste setzt fort)"), {}},
    {{{{'s', KeyAction::Snapshot, "s", kernel::TrLater("s Schnappschuss"),
        kernel::TrLater("Schnappschuss speichern"), 10},
       kNoKey}},
     1, "s", kernel::TrLater("Schnappschuss als GIF speichern"), {}},
    {{{{'m', KeyAction::Measure, "m", kernel::TrLater("m Messung"),
        kernel::TrLater("Messbild zeigen"), 12},
       kNoKey}},
     1, "m", kernel::TrLater("Messbild: Verfinsterungen und gemessene Lichtgeschwindigkeit"), {}},
    {{{{'a', KeyAction::Record, "a", kernel::TrLater("a Aufnahme"),
        kernel::TrLater("Aufnahme beginnen oder beenden"), 11},
       kNoKey}},
     1, "a", kernel::TrLater("Aufnahme als animiertes GIF beginnen / beenden"), {}},
    {{{{'i', KeyAction::Switch, "i", kernel::TrLater("i Info"),
        kernel::TrLater("Informationszeile ein oder aus"), 13, &ShownParts::Info},
       kNoKey}},
     1, "i",
     kernel::TrLater("Informationszeile ein/aus (Tag, Bildpause, Zeitschritt,\n"
                     "Richtung, Aufnahme)"),
     {}},
    {{{{'b', KeyAction::Mark, "b", kernel::TrLater("Jetzt!"),
        kernel::TrLater("Jetzt: Io verschwindet oder taucht auf"), 15},
       {kernel::kKeyBackspace, KeyAction::TakeBackMark, "Backspace",
        kernel::TrLater("\u232B zur\u00FCcknehmen"), kernel::TrLater("letzte Beobachtung zur\u00FCcknehmen"),
        16}}},
     2, kernel::TrLater("b / R\u00FCcktaste"),
     kernel::TrLater("beobachtet: Io verschwindet oder taucht auf / letzte\n"
                     "Beobachtung zur\u00FCcknehmen"),
     {}},
    {{{{'w', KeyAction::OwnMeasure, "w", kernel::TrLater("w Ihre Messung"),
        kernel::TrLater("Ihre Messung zeigen"), 17},
       kNoKey}},
     1, "w",
     kernel::TrLater("Ihre Messung aus Ihren Beobachtungen; im Messbild: die andere\n"
                     "Seite"),
     {}},
    {{{{'o', KeyAction::SaveMarks, "o", kernel::TrLater("o Protokoll"),
        kernel::TrLater("Beobachtungsprotokoll speichern"), 18},
       kNoKey}},
     1, "o", kernel::TrLater("Beobachtungsprotokoll Io-Beobachtungen.csv speichern"), {}},
    {{{{kernel::kKeyEscape, KeyAction::NewRun, "Escape", kernel::TrLater("Esc neuer Lauf"),
        kernel::TrLater("neuer Lauf mit neuen Fragen"), 14},
       kNoKey}},
     1, "Esc", kernel::TrLater("neuer Lauf mit neuen Fragen"),
     kernel::TrLater("    \"Esc\": Abbruch")},
    {{{{0, KeyAction::EndProgram, nullptr, nullptr, nullptr, 0, nullptr}, kNoKey}},
     1, kernel::TrLater("Strg+C"), kernel::TrLater("Programm beenden"), {}},
};

// The key of the run with this code, or nullptr.
constexpr const RunKey* FindRunKey(int code) {
  if (code == 0) return nullptr;
  for (const KeyLine& line : kKeyLines)
    for (std::size_t i = 0; i < line.count; ++i)
      if (line.keys[i].code == code) return &line.keys[i];
  return nullptr;
}

constexpr std::size_t CountLegendLines() {
  std::size_t n = 0;
  for (const KeyLine& line : kKeyLines) n += line.legend.empty() ? 0 : 1;
  return n;
}

// The key legend, one text per line; the colons line up in a fixed-width font.
inline constexpr std::array<std::string_view, CountLegendLines()> kLegendLines = [] {
  std::array<std::string_view, CountLegendLines()> lines{};
  std::size_t n = 0;
  for (const KeyLine& line : kKeyLines)
    if (!line.legend.empty()) lines[n++] = line.legend;
  return lines;
}();

}  // namespace sim
