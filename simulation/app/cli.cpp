// The command line: options parsed into one struct before any window opens.
#include "simulation/app/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "base/cp1252.h"
#include "base/ioerror.h"
#include "base/numbers.h"
#include "base/outputfile.h"
#include "base/translate.h"
#include "simulation/physics/sky.h"
#include "simulation/presentation/key_table.h"

#ifndef IO_VERSION
// Used when the build defines no version. A definition has to be a quoted string, because
// VersionText appends it to a std::string.
#define IO_VERSION "0"
#endif

namespace sim {

namespace {

// The help and the error text of --days spell this limit out as 1000000, so all three change
// together.
constexpr double kMaxDays = 1e6;

// Writes `days` only on success; a refused text leaves the option as it was.
bool ParseDays(const std::string& text, double& days) {
  double v = 0;
  std::int32_t errorPos = 0;
  kernel::ParseReal(text, v, errorPos);
  // The test for finite values is needed for NaN, which is neither <= 0 nor > kMaxDays and would
  // pass both comparisons. Zero is refused, exactly 1000000 is accepted.
  if (errorPos != 0 || !std::isfinite(v) || v <= 0 || v > kMaxDays) return false;
  days = v;
  return true;
}

// A side of --size: decimal digits only, within the limits.
bool ParseSide(const std::string& text, int& side) {
  // Five digits hold v at 99999 or less, so the sum below cannot overflow an int. Leading zeros
  // count towards the five: "01280" gives 1280, "001280" is refused.
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // "1280" builds up as 1, 12, 128, 1280.
    v = v * 10 + (c - '0');
  }
  if (v < kMinBatchSide || v > kMaxBatchSide) return false;
  side = v;
  return true;
}

// Splits at the first x: "1280x1024" gives the sides "1280" and "1024". A second x stays in the
// right-hand part, where ParseSide refuses it as no digit, and a missing side arrives there as an
// empty text. When only the height is bad, w is already written; the caller then reports an error.
bool ParseSize(const std::string& text, int& w, int& h) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return ParseSide(text.substr(0, x), w) && ParseSide(text.substr(x + 1), h);
}

// TRANSLATORS: the quotation marks around a name or value the user typed.
std::string Quoted(const std::string& s) { return kernel::TrArgs("\u201E%1\u201C", {s}); }

// A language as LANGUAGE and LANG write it: "en", "en_GB", "pt_BR.UTF-8", "C".
bool ValidLanguage(const std::string& code) {
  // Used by both the --lang option and LanguageOption, so the two accept the same codes. A slash
  // is not among the permitted characters, so a code cannot hold a path; bytes outside ASCII match
  // none of the ranges.
  if (code.empty() || code.size() > 32) return false;
  for (char c : code) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-' || c == '@';
    if (!ok) return false;
  }
  return true;
}

// stat follows links, so a link to a folder counts as a folder. A name that does not exist, or
// cannot be examined, gives false.
bool IsFolder(const std::string& path) {
  // The word struct is needed: the function stat hides the type of the same name.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The same file, whether it exists yet or not ("./a.gif" is "a.gif").
bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Compares the files themselves, so hard and symbolic links to one file are recognised. It gives
  // false with ec set, instead of throwing, when a file is missing; the names are then compared
  // below.
  if (fs::equivalent(a, b, ec)) return true;
  const auto normal = [](const std::string& p) {
    std::error_code e;
    // Made absolute first, because weakly_canonical can leave a relative name relative when its
    // first part does not exist. In the folder /work both "a.gif" and "./a.gif" then become
    // /work/a.gif. It also resolves links in the part of the path that exists, so a new file under
    // a linked folder is recognised too.
    const fs::path absolute = fs::absolute(p, e);
    if (e) return fs::path(p).lexically_normal();
    const fs::path canonical = fs::weakly_canonical(absolute, e);
    return e ? absolute.lexically_normal() : canonical;
  };
  return normal(a) == normal(b);
}

// As the GIF writer will go about it: a device or a pipe is written as it is and must let the
// program write; else a write-protected file is not replaced, and a temporary file beside the
// file the name stands for (links followed) must be possible. The probe is removed at once.
// Windows-1252.
std::string GifWriteError(const std::string& path) {
  // The messages below name `path` as the user gave it, even where the check concerns the resolved
  // target. An empty result means the file can be written.
  const kernel::OutputTarget target = kernel::ResolveOutput(path);
  if (target.error != 0) return kernel::IoErrorMessage(target.error, path);
  if (target.direct) return ::access(path.c_str(), W_OK) == 0 ? std::string() : kernel::IoErrorMessage(errno, path);
  const std::string& file = target.path;
  // The probe below would not notice this case: creating a file beside it and renaming it over the
  // old one needs rights on the folder, not on the file.
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0)
    return kernel::IoErrorMessage(EACCES, path);
  // mkstemp replaces the six X in the buffer with the name it chose, so the string must be
  // writable, and it holds the name to unlink afterwards.
  std::string probe = file + ".XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return kernel::IoErrorMessage(errno, path);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

using Batch = OptionSpec::Batch;

// The empty return value means "accepted" to ParseCommandLine, so a `take` function with nothing
// to check can return this call directly.
std::string Stored(std::string Options::*field, const std::string& value, ParsedCommandLine& call) {
  call.options.*field = value;
  return {};
}

// The one table behind parsing, the batch checks, CheckFiles and --help; its order is the order of
// the help and of the checks. A null argument name means the option takes no value. A missing
// alias must be "" and not null, since its first character is read. The texts are only marked here
// and translated when shown. An entry that names an output file ends with its Options field, the
// two error texts and whether it is a GIF.
constexpr OptionSpec kOptions[] = {
    {"--help", "-h", nullptr, kernel::TrLater("diese Hilfe zeigen und beenden"), Batch::Either, nullptr,
     [](const std::string&, ParsedCommandLine& call) {
       call.action = ParsedCommandLine::Action::Help;  // whatever else the line holds, as is usual
       return std::string();
     }},
    {"--version", "", nullptr, kernel::TrLater("die Version zeigen und beenden"), Batch::Either, nullptr,
     [](const std::string&, ParsedCommandLine& call) {
       // Help wins in either order: "--version --help" and "--help --version" both show the help.
       if (call.action != ParsedCommandLine::Action::Help) call.action = ParsedCommandLine::Action::Version;
       return std::string();
     }},
    // TRANSLATORS: the names of the options' values in --help, as their texts use them.
    {"--lang", "", kernel::TrLater("SPRACHE"),
     kernel::TrLater("die Texte in SPRACHE zeigen, z. B. en (sonst nach LANGUAGE,\n"
                     "LC_ALL, LC_MESSAGES, LANG; Vorgabe Deutsch)"),
     Batch::Either, nullptr,
     [](const std::string& value, ParsedCommandLine& call) {
       if (!ValidLanguage(value))
         return kernel::TrArgs("Ung\u00FCltige Sprache f\u00FCr --lang: %1 (erwartet z. B. en, de, pt_BR)",
                               {Quoted(value)});
       return Stored(&Options::language, value, call);
     }},
    {"--log", "", kernel::TrLater("DATEI.csv"),
     kernel::TrLater("jede gesehene Verfinsterung und Bedeckung von Io als CSV-Zeile\n"
                     "in DATEI schreiben"),
     Batch::Either, nullptr,
     [](const std::string& value, ParsedCommandLine& call) { return Stored(&Options::logFile, value, call); },
     {&Options::logFile, kernel::TrLater("Die Protokolldatei %1 ist die Parameterdatei"),
      kernel::TrLater("Protokolldatei kann nicht angelegt werden: %1"), false}},
    {"--batch", "", nullptr, kernel::TrLater("ohne Fenster rechnen (braucht PARAMETERDATEI und --days)"),
     Batch::Either, nullptr,
     [](const std::string&, ParsedCommandLine& call) {
       // May stand anywhere on the line, which is why the batch rules are checked only after all
       // arguments are read.
       call.options.batch = true;
       return std::string();
     }},
    {"--days", "", "N", kernel::TrLater("im Stapellauf N simulierte Tage rechnen (0 < N <= 1000000)"),
     Batch::Only, nullptr,
     [](const std::string& value, ParsedCommandLine& call) {
       // Writes straight into the options; after a refusal they still hold the earlier value, and
       // the returned text ends the parsing.
       if (!ParseDays(value, call.options.days))
         return kernel::TrArgs(
             "Ung\u00FCltige Zahl der Tage f\u00FCr --days: %1 (erlaubt: gr\u00F6\u00DFer als 0, "
             "h\u00F6chstens 1000000)",
             {Quoted(value)});
       return std::string();
     }},
    {"--size", "", kernel::TrLater("BxH"),
     kernel::TrLater("Bildgr\u00F6\u00DFe des Stapellaufs, Breite x H\u00F6he in Pixeln\n"
                     "(Vorgabe 1280x1024)"),
     Batch::Only, nullptr,
     [](const std::string& value, ParsedCommandLine& call) {
       if (!ParseSize(value, call.options.width, call.options.height))
         return kernel::TrArgs(
             "Ung\u00FCltige Gr\u00F6\u00DFe f\u00FCr --size: %1 (erwartet BREITExH\u00D6HE, je %2 "
             "bis %3 Pixel)",
             {Quoted(value), std::to_string(kMinBatchSide), std::to_string(kMaxBatchSide)});
       return std::string();
     }},
    {"--plot", "", kernel::TrLater("DATEI.gif"),
     kernel::TrLater("im Stapellauf am Ende das Messbild als GIF speichern"), Batch::Only, nullptr,
     [](const std::string& value, ParsedCommandLine& call) { return Stored(&Options::plotFile, value, call); },
     {&Options::plotFile, kernel::TrLater("Das Messbild %1 ist die Parameterdatei"),
      kernel::TrLater("Messbild kann nicht gespeichert werden: %1"), true}},
    {"--marks", "", kernel::TrLater("DATEI.csv"),
     kernel::TrLater("im Stapellauf die Beobachtungen in DATEI (Spalten kind,\n"
                     "t_marked) auswerten: ihre Lichtgeschwindigkeit nach dem Ergebnis;\n"
                     "mit --plot zeigt das Messbild ihre Seite"),
     Batch::Only, nullptr,
     [](const std::string& value, ParsedCommandLine& call) { return Stored(&Options::marksFile, value, call); }},
    {"--record", "", kernel::TrLater("DATEI.gif"),
     kernel::TrLater("im Stapellauf jeden Schritt als animiertes GIF aufnehmen\n"
                     "(alle Ausgabedateien werden vor dem Lauf gepr\u00FCft)"),
     Batch::Only, nullptr,
     [](const std::string& value, ParsedCommandLine& call) { return Stored(&Options::recordFile, value, call); },
     {&Options::recordFile, kernel::TrLater("Die Aufnahme %1 ist die Parameterdatei"),
      kernel::TrLater("Aufnahme kann nicht angelegt werden: %1"), true}},
    {"--sky", "", kernel::TrLater("DATUM"),
     kernel::TrLater("der wirkliche Himmel ab DATUM (JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM,\n"
                     "UT; Jahre 1000 bis 2999): Erde und Jupiter nach VSOP87, Io nach\n"
                     "Lieske (E5), Jupiters Schatten nach IAU, die wirkliche\n"
                     "Lichtgeschwindigkeit (geteilt durch den Faktor, h\u00F6chstens 1000);\n"
                     "Datum und Uhrzeit (UT) im Bild, Spalte utc im Protokoll"),
     Batch::Either, nullptr,
     [](const std::string& value, ParsedCommandLine& call) {
       // Two fields belong together: the parsed start goes into skyStart, the text into skyDate. A
       // skyDate that is not empty is what later shows that --sky was given, so it is stored only
       // once the date has been accepted.
       if (!sky::ParseSkyDate(value, call.options.skyStart))
         return kernel::TrArgs("Ung\u00FCltiges Datum f\u00FCr --sky: %1 (erwartet JJJJ-MM-TT oder "
                               "JJJJ-MM-TTTHH:MM in UT, Jahre %2 bis %3)",
                               {Quoted(value), std::to_string(sky::kFirstSkyYear),
                                std::to_string(sky::kLastSkyYear)});
       return Stored(&Options::skyDate, value, call);
     }},
    {"--scale", "", "N",
     kernel::TrLater("das Bild N-fach vergr\u00F6\u00DFert zeigen (1 bis 4; f\u00FCr gro\u00DFe\n"
                     "Bildschirme und Beamer): das Programm zeichnet auf ein N-mal\n"
                     "kleineres Bild, Schnappsch\u00FCsse und Aufnahmen haben dessen Gr\u00F6\u00DFe"),
     Batch::Never, "1",
     [](const std::string& value, ParsedCommandLine& call) {
       // Exactly one character, so "02" and "2.0" are refused; '3' - '0' then gives 3.
       if (value.size() != 1 || value[0] < '1' || value[0] > '4')
         return kernel::TrArgs("Ung\u00FCltige Vergr\u00F6\u00DFerung f\u00FCr --scale: %1 (erlaubt: 1, 2, 3 oder 4)",
                               {Quoted(value)});
       call.options.scale = value[0] - '0';
       return std::string();
     }},
};

// Matches whole names only, without abbreviations. The pointer leads into the static table, so
// ParseCommandLine can tell options apart by address.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& o : kOptions)
    if (name == o.name || (o.alias[0] != '\0' && name == o.alias)) return &o;
  return nullptr;
}

// A line of --help: what it is about from the third column, what it says from the 23rd, a
// line break in the text continuing in that column.
std::string HelpLine(const std::string& about, std::string_view text) {
  // Two spaces of indent and 20 columns for the heading; the text starts after them.
  constexpr std::size_t kColumn = 22;
  std::string out = "  " + about;
  std::size_t width = 0;
  for (const char c : out) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // "--size BxH" with its indent is 12 wide and gets 10 spaces; a heading of 22 columns or more
  // still gets one space before its text.
  out.append(width < kColumn ? kColumn - width : 1, ' ');
  for (const char c : text) {
    out += c;
    if (c == '\n') out.append(kColumn, ' ');
  }
  return out + "\n";
}

// The key paragraph, a line per line of the key table.
std::string KeyHelp() {
  // Entries of the key table without helpKeys are left out.
  std::string text = kernel::Tr("Tasten w\u00E4hrend des Laufs:\n");
  for (const KeyLine& line : kKeyLines)
    if (line.helpKeys) text += HelpLine(kernel::Tr(line.helpKeys), kernel::Tr(line.help));
  return text;
}

}  // namespace

// The span refers to the static table and stays valid for the whole run of the program.
std::span<const OptionSpec> OptionTable() { return kOptions; }

// Gives "-h, --help" for an option with an alias and "--days N" for one with a value.
std::string OptionHeading(const OptionSpec& o) {
  std::string heading = o.alias[0] != '\0' ? std::string(o.alias) + ", " + o.name : std::string(o.name);
  if (o.arg) heading += std::string(" ") + kernel::Tr(o.arg);
  return heading;
}

// Returns an empty text when every output named can go ahead, else the first problem in the order
// of the option table. An empty parameterFile skips the comparison with it. The path comes as an
// argument of its own, since the name on the command line may be a bare one that is searched for
// in several folders.
std::string CheckFiles(const Options& o, const std::string& parameterFile) {
  std::vector<const OptionSpec*> outputs;  // checked so far
  for (const OptionSpec& option : kOptions) {
    const OutputFile& out = option.output;
    // The order matters: options without an output file have a null member pointer, which must not
    // be applied to o. An empty path means the option was not given.
    if (!out.path || (o.*out.path).empty()) continue;
    const std::string& path = o.*out.path;
    const std::string name = kernel::Cp1252ToUtf8(kernel::FileNameText(path));
    // Writing it would destroy what the run is to read.
    if (!parameterFile.empty() && SameFile(path, parameterFile)) return kernel::TrArgs(out.isParameterFile, {name});
    // Comparing only with the outputs already passed covers each pair once, and the message names
    // them in table order.
    for (const OptionSpec* earlier : outputs) {
      if (SameFile(path, o.*earlier->output.path))
        return kernel::TrArgs("%1 und %2 nennen dieselbe Datei: %3", {earlier->name, option.name, name});
    }
    outputs.push_back(&option);
    // The inner text, "... ist ein Ordner", becomes the reason within the option's own message.
    if (IsFolder(path)) return kernel::TrArgs(out.cannotWrite, {kernel::TrArgs("%1 ist ein Ordner", {name})});
    // Only GIF outputs are probed in advance; the log gets just the checks above.
    if (out.gif) {
      const std::string gifError = GifWriteError(path);
      if (!gifError.empty()) return kernel::TrArgs(out.cannotWrite, {kernel::Cp1252ToUtf8(gifError)});
    }
  }
  return {};
}

// Finds the language without a full parse: ParseCommandLine already puts its error messages
// through the translation, so the language has to be known from elsewhere by then. The first
// --lang with a value decides; an invalid code gives an empty text here and is reported by the
// parser.
std::string LanguageOption(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // What follows "--" is a file name, even if it reads like an option.
    if (arg == "--") break;
    std::string value;
    // Both spellings count, "--lang en" and "--lang=en"; the 7 below is the length of "--lang=". A
    // --lang at the end of the line has no value and is passed over.
    if (arg == "--lang" && i + 1 < args.size()) value = args[i + 1];
    else if (arg.rfind("--lang=", 0) == 0) value = arg.substr(7);
    else continue;
    return ValidLanguage(value) ? value : std::string();
  }
  return {};
}

// Works in two stages: the loop reads the arguments from left to right and stops at the first
// error, then the rules between options are checked, which need the whole line. Options read
// before an error stay in the result, so the action has to be looked at first.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine r;
  Options& o = r.options;
  // Marks r as failed and returns a copy of it, so that each error is a single return statement.
  const auto fail = [&r](std::string message) {
    r.action = ParsedCommandLine::Action::Error;
    r.error = std::move(message);
    return r;
  };
  // Holds the names as typed, without their values, so "--size=640x480 --size 800x600" counts as a
  // repetition.
  std::vector<std::string> seen;
  std::vector<std::pair<const OptionSpec*, std::string>> given;  // with their values
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A name that begins with a dash can be given after "--", as in "-- -x.par". An empty argument
    // also comes here, so that arg[0] is not read from it and it gets its own message.
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      if (!o.parameterFile.empty())
        return fail(kernel::TrArgs("Zweite Parameterdatei %1: nur eine ist erlaubt", {Quoted(arg)}));
      if (arg.empty()) return fail(kernel::Tr("Leerer Name der Parameterdatei"));
      o.parameterFile = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Without an equals sign eq is npos and substr returns the whole argument. Only the first sign
    // separates: "--log=a=b.csv" gives the value "a=b.csv".
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionSpec* spec = FindOption(name);
    if (!spec) return fail(kernel::TrArgs("Unbekannte Option %1", {Quoted(name)}));
    for (const std::string& s : seen)
      if (s == name) return fail(kernel::TrArgs("Option %1 ist mehrfach angegeben", {name}));
    seen.push_back(name);
    std::string value;
    if (!spec->arg) {
      if (eq != std::string::npos) return fail(kernel::TrArgs("Option %1 nimmt keinen Wert an", {name}));
    } else if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, also one with a leading dash, and steps
      // past it so that the loop does not read it again.
      value = args[++i];
    } else {
      return fail(kernel::TrArgs("Option %1 braucht einen Wert", {name}));
    }
    // Catches "--log=" as well as an empty next argument, so `take` gets an empty value only from
    // options that have none.
    if (spec->arg && value.empty()) return fail(kernel::TrArgs("Option %1 braucht einen Wert", {name}));
    // The option's own function checks the value and writes it into r; any text it returns is the
    // error.
    std::string error = spec->take(value, r);
    if (!error.empty()) return fail(std::move(error));
    given.emplace_back(spec, value);
  }
  // --help and --version answer whatever else the line holds.
  if (r.action != ParsedCommandLine::Action::Run) return r;
  // Null means "not given", which an empty text could not express, since --batch and its like are
  // recorded with an empty value. The pointer leads into `given`, which no longer changes from
  // here on.
  const auto valueOf = [&given](const OptionSpec& spec) -> const std::string* {
    for (const auto& [g, value] : given)
      if (g == &spec) return &value;
    return nullptr;
  };
  // Runs in table order, so with several misplaced options the first in the table is reported. An
  // option marked Never needs a batchValue that is not null, since the given value is compared
  // with it: "--scale 1" passes with --batch, "--scale 2" does not.
  for (const OptionSpec& spec : kOptions) {
    const std::string* value = valueOf(spec);
    if (!value) continue;
    if (!o.batch && spec.batch == Batch::Only)
      return fail(kernel::TrArgs("Option %1 gilt nur mit --batch", {spec.name}));
    // A value a batch run has anyway does no harm there.
    if (o.batch && spec.batch == Batch::Never && *value != spec.batchValue)
      return fail(kernel::TrArgs("Option %1 gilt nur ohne --batch", {spec.name}));
  }
  // The sky ends with the first day of the year after the last one, and a run may end exactly
  // there: from a start 10 days before it, --days 10 passes and --days 11 is refused.
  if (o.batch) {
    if (o.parameterFile.empty()) return fail(kernel::Tr("--batch braucht eine Parameterdatei"));
    // Asks whether the option was given, not what o.days holds. The looked-up pointer is used
    // without a check, so the name here must remain in the table.
    if (!valueOf(*FindOption("--days"))) return fail(kernel::Tr("--batch braucht --days N"));
    // Refused before it starts rather than stopped at the sky's end with a gap in its log.
    if (!o.skyDate.empty() &&
        o.skyStart + o.days > sky::JulianDay(sky::kLastSkyYear + 1, 1, 1))
      return fail(kernel::TrArgs("--sky %1 mit --days %2 ginge \u00FCber den letzten Tag des Himmels "
                                 "hinaus (%3)",
                                 {o.skyDate, kernel::ShortestReal(o.days), sky::LastSkyDateText()}));
  }
  return r;
}

std::string VersionText() { return std::string("Io ") + IO_VERSION + "\n"; }

// One text per paragraph and per option, so that a new option is a new text to translate.
std::string UsageText() {
  std::string text;
  text += kernel::Tr(
      "Aufruf: Io [OPTIONEN] [PARAMETERDATEI]\n");
  // The blank lines between paragraphs are added outside the translated texts, so no translation
  // has to carry them.
  text += "\n";
  text += kernel::Tr(
      "Io zeigt den Lichtlaufzeit-Effekt im Umlauf des Jupitermondes Io: Sonne, Erde, Jupiter\n"
      "und Io laufen auf Kreisbahnen, daneben zeigt das Programm, was ein Beobachter auf der\n"
      "Erde wahrnimmt. Die Lichtgeschwindigkeit wird um einen w\u00E4hlbaren Faktor verkleinert,\n"
      "damit die Verz\u00F6gerung sichtbar wird.\n");
  text += "\n";
  text += kernel::Tr(
      "PARAMETERDATEI beantwortet die Fragen des ersten Laufs. Ein Name mit Ordner (./x.par,\n"
      "ordner/x.par, /pfad/x.par) gilt, wie er dasteht. Ein blo\u00DFer Name wird im Ordner des\n"
      "Programms gesucht, dann im aktuellen Ordner, dann im Datenordner der Installation\n"
      "(<Pr\u00E4fix>/share/io/, dort liegt beispiel.par).\n");
  text += "\n";
  text += kernel::Tr(
      "Optionen:\n");
  // Built from the table, so a new entry there appears in the help without a change here.
  for (const OptionSpec& option : kOptions) text += HelpLine(OptionHeading(option), kernel::Tr(option.help));
  text += "\n";
  text += KeyHelp();
  text += "\n";
  text += kernel::Tr(
      "Schnappsch\u00FCsse (Io01.gif, Io02.gif, \u2026) und Aufnahmen (IoFilm01.gif, \u2026)\n"
      "landen im aktuellen Ordner.\n");
  text += "\n";
  text += kernel::Tr(
      "R\u00FCckgabewerte: 0 Erfolg, 1 Fehler beim Lauf, 2 falscher Aufruf.\n");
  return text;
}

}  // namespace sim
