// The options table: the lines --help makes of it, and README.md and both manual pages held to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/app/cli.h"
#include "support/source_files.h"

namespace {

using Batch = sim::OptionSpec::Batch;

// --help's option lines in both languages.
TEST(OptionTable, HelpLinesInBothLanguages) {
  const std::string german =
      "Optionen:\n"
      "  -h, --help          diese Hilfe zeigen und beenden\n"
      "  --version           die Version zeigen und beenden\n"
      "  --lang SPRACHE      die Texte in SPRACHE zeigen, z. B. en (sonst nach LANGUAGE,\n"
      "                      LC_ALL, LC_MESSAGES, LANG; Vorgabe Deutsch)\n"
      "  --log DATEI.csv     jede gesehene Verfinsterung und Bedeckung von Io als CSV-Zeile\n"
      "                      in DATEI schreiben\n"
      "  --batch             ohne Fenster rechnen (braucht PARAMETERDATEI und --days)\n"
      "  --days N            im Stapellauf N simulierte Tage rechnen (0 < N <= 1000000)\n"
      "  --size BxH          Bildgr\u00F6\u00DFe des Stapellaufs, Breite x H\u00F6he in Pixeln\n"
      "                      (Vorgabe 1280x1024)\n"
      "  --plot DATEI.gif    im Stapellauf am Ende das Messbild als GIF speichern\n"
      "  --marks DATEI.csv   im Stapellauf die Beobachtungen in DATEI (Spalten kind,\n"
      "                      t_marked) auswerten: ihre Lichtgeschwindigkeit nach dem Ergebnis;\n"
      "                      mit --plot zeigt das Messbild ihre Seite\n"
      "  --record DATEI.gif  im Stapellauf jeden Schritt als animiertes GIF aufnehmen\n"
      "                      (alle Ausgabedateien werden vor dem Lauf gepr\u00FCft)\n"
      "  --sky DATUM         der wirkliche Himmel ab DATUM (JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM,\n"
      "                      UT; Jahre 1000 bis 2999): Erde und Jupiter nach VSOP87, Io nach\n"
      "                      Lieske (E5), Jupiters Schatten nach IAU, die wirkliche\n"
      "                      Lichtgeschwindigkeit (geteilt durch den Faktor, h\u00F6chstens 1000);\n"
      "                      Datum und Uhrzeit (UT) im Bild, Spalte utc im Protokoll\n"
      "  --scale N           das Bild N-fach vergr\u00F6\u00DFert zeigen (1 bis 4; f\u00FCr gro\u00DFe\n"
      "                      Bildschirme und Beamer): das Programm zeichnet auf ein N-mal\n"
      "                      kleineres Bild, Schnappsch\u00FCsse und Aufnahmen haben dessen Gr\u00F6\u00DFe\n"
      "\n";
  // The same options in the same order, but the placeholders are translated too (DATEI becomes
  // FILE, BxH becomes WxH) and the lines wrap at other places, so neither text can be derived from
  // the other.
  const std::string english =
      "Options:\n"
      "  -h, --help          show this help and exit\n"
      "  --version           show the version and exit\n"
      "  --lang LANGUAGE     show the texts in LANGUAGE, e.g. de (else as LANGUAGE, LC_ALL,\n"
      "                      LC_MESSAGES, LANG say; German where none matches)\n"
      "  --log FILE.csv      write every eclipse and occultation of Io that is seen as a CSV\n"
      "                      row to FILE\n"
      "  --batch             compute without a window (needs PARAMETER_FILE and --days)\n"
      "  --days N            compute N simulated days in the batch run (0 < N <= 1000000)\n"
      "  --size WxH          picture size of the batch run, width x height in pixels\n"
      "                      (default 1280x1024)\n"
      "  --plot FILE.gif     save the measurement screen as a GIF at the end of the batch run\n"
      "  --marks FILE.csv    in a batch run, evaluate the observations in FILE (columns kind,\n"
      "                      t_marked): their speed of light after the result; with --plot\n"
      "                      the measurement screen shows their page\n"
      "  --record FILE.gif   record every step of the batch run as an animated GIF\n"
      "                      (all output files are checked before the run)\n"
      "  --sky DATE          the real sky from DATE (YYYY-MM-DD or YYYY-MM-DDTHH:MM,\n"
      "                      UT; years 1000 to 2999): the Earth and Jupiter after VSOP87, Io\n"
      "                      after Lieske (E5), Jupiter's shadow after the IAU, the real\n"
      "                      speed of light (divided by the factor, at most 1000);\n"
      "                      date and time (UT) in the picture, column utc in the log\n"
      "  --scale N           show the picture enlarged N times (1 to 4; for large screens\n"
      "                      and projectors): the program draws on a picture N times\n"
      "                      smaller, snapshots and films have its size\n"
      "\n";
  // The comparison is exact, so a new option, another wording or another line break in the table
  // has to be repeated in both texts above.
  EXPECT_EQ(iotest::UsagePart("de", german), german);
  EXPECT_EQ(iotest::UsagePart("en", english), english);
}

// Each manual page heads a paragraph per option as --help heads its line, in the same order,
// and says of the batch-only ones, and only of them, that they hold only with --batch (or only
// without it).
TEST(OptionTable, ManualPagesListTheOptionsAsHelpDoes) {
  // What differs between the pages: the section that holds the options, the language of the
  // headings, and the two phrases that mark an option as bound to --batch or barred from it.
  const struct {
    const char* file;
    const char* section;
    const char* language;
    const char* onlyWith;
    const char* notWith;
  } pages[] = {{"packaging/Io.1.in", "OPTIONS", "en", "Only with", "Not with"},
               {"packaging/Io.de.1.in", "OPTIONEN", "de", "Nur mit", "Nicht mit"}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.file);
    // OptionHeading below is given no language, so the page's language has to be in force while
    // its headings are compared. The object is named so that it lasts until the end of this round;
    // a temporary would be gone at once.
    const iotest::ScopedLanguage in(page.language);
    const std::vector<iotest::ManEntry> entries = iotest::ManSection(iotest::SourceLines(page.file), page.section);
    // An assertion, because the loop below uses one index for both lists and would read past the
    // end of the shorter one. A failure here leaves the test, so the later page is then not looked
    // at.
    ASSERT_EQ(entries.size(), sim::OptionTable().size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const sim::OptionSpec& option = sim::OptionTable()[i];
      EXPECT_EQ(entries[i].tag, sim::OptionHeading(option));
      bool onlyWith = false, notWith = false;
      for (const std::string& line : entries[i].text) {
        // The phrase has to be a whole line of the entry's text; a sentence that merely contains
        // the words does not count. The flag stays set once a line has matched, wherever in the
        // entry that line stands.
        onlyWith = onlyWith || line == page.onlyWith;
        notWith = notWith || line == page.notWith;
      }
      // Checked in both directions: a batch-only option without the phrase fails, and so does the
      // phrase at an option that is not batch-only.
      EXPECT_EQ(onlyWith, option.batch == Batch::Only) << option.name;
      EXPECT_EQ(notWith, option.batch == Batch::Never) << option.name;
    }
  }
}

// README's table of the options: a row per option in the same order, named as the table names
// it, the batch-only ones said to be so.
TEST(OptionTable, ReadmeOptionsTable) {
  // The rows have to come without the table's head, since row i is compared with option i and the
  // counts must agree.
  const std::vector<std::string> rows =
      iotest::MarkdownTable(iotest::SourceLines("README.md"), "## Command line", "| Option |");
  ASSERT_EQ(rows.size(), sim::OptionTable().size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    const sim::OptionSpec& option = sim::OptionTable()[i];
    const std::vector<std::string> cells = iotest::TableCells(rows[i]);
    // Both cells are indexed below, so a row with a missing or an extra cell ends the test here.
    ASSERT_EQ(cells.size(), 2u);
    // The closing backtick is left out on purpose of the comparison: only the start of the cell is
    // compared, so a placeholder may follow the name inside the same backticks, as in `--days N`.
    std::string names = std::string("`") + option.name;
    // An option without an alias has an empty string here, not a null pointer, as its first
    // character is read. With "-h" and "--help" the text becomes `-h`, `--help`, this time with
    // the closing backtick.
    if (option.alias[0] != '\0') names = std::string("`") + option.alias + "`, " + names + "`";
    EXPECT_EQ(cells[0].substr(0, names.size()), names);
    // rfind with position 0 can match only at the start of the cell, so this asks whether the cell
    // begins with the words, not whether it contains them.
    EXPECT_EQ(cells[1].rfind("batch only:", 0) == 0, option.batch == Batch::Only);
    EXPECT_EQ(cells[1].rfind("not with `--batch`:", 0) == 0, option.batch == Batch::Never);
  }
}

// An option that holds only without --batch is refused there only where it would change
// something: --scale 1 is what a batch run has anyway.
TEST(OptionTable, ABatchRunTakesTheScaleItHasAnyway) {
  using Action = sim::ParsedCommandLine::Action;
  // Once --scale comes after --batch and once before it, with the value as a word of its own and
  // after "=". The answer must not depend on the order, so it cannot be given before the whole
  // line has been read.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--batch", "--days", "1", "--scale", "1", "a.par"},
        std::vector<std::string>{"--scale=1", "--batch", "--days=1", "a.par"}}) {
    const sim::ParsedCommandLine r = sim::ParseCommandLine(args);
    EXPECT_EQ(r.action, Action::Run) << r.error;
    EXPECT_EQ(r.options.scale, 1);
  }
  // The counterpart: 3 differs from the scale 1 of a batch run, so the same kind of call is
  // refused.
  const sim::ParsedCommandLine r = sim::ParseCommandLine({"--scale=3", "--batch", "--days=1", "a.par"});
  EXPECT_EQ(r.action, Action::Error);
  EXPECT_EQ(r.error, "Option --scale gilt nur ohne --batch");
}

}  // namespace
