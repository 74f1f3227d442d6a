// The command line: options parsed into one struct before any window opens.
#include "simulation/app/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "base/cp1252.h"
#include "base/ioerror.h"
#include "base/numbers.h"
#include "base/translate.h"
#include "simulation/physics/sky.h"

#ifndef IO_VERSION
#define IO_VERSION "0"
#endif

namespace sim {

namespace {

constexpr double kMaxDays = 1e6;

enum class Kind { Flag, Value };

struct OptionSpec {
  char name[12];  // an array, not a pointer: the table stays in read-only memory
  Kind kind;
};

constexpr OptionSpec kOptions[] = {
    {"--help", Kind::Flag},  {"-h", Kind::Flag},       {"--version", Kind::Flag},
    {"--batch", Kind::Flag},
    {"--days", Kind::Value}, {"--size", Kind::Value},   {"--log", Kind::Value},
    {"--plot", Kind::Value}, {"--record", Kind::Value},
    {"--lang", Kind::Value},
    {"--sky", Kind::Value},
    {"--scale", Kind::Value},
};

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

bool ParseDays(const std::string& text, double& days) {
  double v = 0;
  std::int32_t errorPos = 0;
  kernel::ParseReal(text, v, errorPos);
  if (errorPos != 0 || !std::isfinite(v) || v <= 0 || v > kMaxDays) return false;
  days = v;
  return true;
}

// A side of --size: decimal digits only, within the limits.
bool ParseSide(const std::string& text, int& side) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < kMinBatchSide || v > kMaxBatchSide) return false;
  side = v;
  return true;
}

bool ParseSize(const std::string& text, int& w, int& h) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return ParseSide(text.substr(0, x), w) && ParseSide(text.substr(x + 1), h);
}

// TRANSLATORS: the quotation marks around a name or value the user typed.
std::string Quoted(const std::string& s) { return kernel::TrArgs("\u201E%1\u201C", {s}); }

// A language as LANGUAGE and LANG write it: "en", "en_GB", "pt_BR.UTF-8", "C".
bool ValidLanguage(const std::string& code) {
  if (code.empty() || code.size() > 32) return false;
  for (char c : code) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-' || c == '@';
    if (!ok) return false;
  }
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The same file, whether it exists yet or not ("./a.gif" is "a.gif").
bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  const auto normal = [](const std::string& p) {
    std::error_code e;
    const fs::path absolute = fs::absolute(p, e);
    if (e) return fs::path(p).lexically_normal();
    const fs::path canonical = fs::weakly_canonical(absolute, e);
    return e ? absolute.lexically_normal() : canonical;
  };
  return normal(a) == normal(b);
}

// As the GIF writer will go about it: a write-protected file is not replaced, and a temporary
// file beside the target must be possible. The probe is removed at once. Windows-1252.
std::string GifWriteError(const std::string& path) {
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
    return kernel::IoErrorMessage(EACCES, path);
  std::string probe = path + ".XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return kernel::IoErrorMessage(errno, path);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

}  // namespace

std::string CheckFiles(const Options& o, const std::string& parameterFile) {
  struct Output {
    const char* option;
    const std::string& path;
    const char* what;     // as the parameter file: "Die Protokolldatei %1 ist die Parameterdatei"
    const char* failure;  // "Protokolldatei kann nicht angelegt werden: %1"
    bool gif;             // written by the GIF writer at the end; the log is made before the run
  };
  const Output all[] = {
      {"--log", o.logFile, kernel::TrLater("Die Protokolldatei %1 ist die Parameterdatei"),
       kernel::TrLater("Protokolldatei kann nicht angelegt werden: %1"), false},
      {"--plot", o.plotFile, kernel::TrLater("Das Messbild %1 ist die Parameterdatei"),
       kernel::TrLater("Messbild kann nicht gespeichert werden: %1"), true},
      {"--record", o.recordFile, kernel::TrLater("Die Aufnahme %1 ist die Parameterdatei"),
       kernel::TrLater("Aufnahme kann nicht angelegt werden: %1"), true},
  };
  std::string error;
  for (std::size_t i = 0; i < std::size(all) && error.empty(); ++i) {
    const Output& out = all[i];
    if (out.path.empty()) continue;
    const std::string name = kernel::Cp1252ToUtf8(kernel::FileNameText(out.path));
    // Writing it would destroy what the run is to read.
    if (!parameterFile.empty() && SameFile(out.path, parameterFile)) {
      error = kernel::TrArgs(out.what, {name});
      break;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (!all[j].path.empty() && SameFile(out.path, all[j].path)) {
        error = kernel::TrArgs("%1 und %2 nennen dieselbe Datei: %3", {all[j].option, out.option, name});
        break;
      }
    }
    if (!error.empty()) break;
    if (IsFolder(out.path)) {
      error = kernel::TrArgs(out.failure, {kernel::TrArgs("%1 ist ein Ordner", {name})});
    } else if (out.gif) {
      const std::string gifError = GifWriteError(out.path);
      if (!gifError.empty()) error = kernel::TrArgs(out.failure, {kernel::Cp1252ToUtf8(gifError)});
    }
  }
  return error;
}

std::string LanguageOption(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    std::string value;
    if (arg == "--lang" && i + 1 < args.size()) value = args[i + 1];
    else if (arg.rfind("--lang=", 0) == 0) value = arg.substr(7);
    else continue;
    return ValidLanguage(value) ? value : std::string();
  }
  return {};
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine r;
  Options& o = r.options;
  const auto fail = [&r](std::string message) {
    r.action = ParsedCommandLine::Action::Error;
    r.error = std::move(message);
    return r;
  };
  bool help = false, version = false, daysGiven = false, sizeGiven = false;
  std::vector<std::string> seen;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionSpec* spec = FindOption(name);
    if (!spec) return fail(kernel::TrArgs("Unbekannte Option %1", {Quoted(name)}));
    for (const std::string& s : seen)
      if (s == name) return fail(kernel::TrArgs("Option %1 ist mehrfach angegeben", {name}));
    seen.push_back(name);
    std::string value;
    if (spec->kind == Kind::Flag) {
      if (eq != std::string::npos) return fail(kernel::TrArgs("Option %1 nimmt keinen Wert an", {name}));
    } else if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return fail(kernel::TrArgs("Option %1 braucht einen Wert", {name}));
    }
    if (spec->kind == Kind::Value && value.empty())
      return fail(kernel::TrArgs("Option %1 braucht einen Wert", {name}));

    if (name == "--help" || name == "-h") help = true;
    else if (name == "--version") version = true;
    else if (name == "--batch") o.batch = true;
    else if (name == "--days") {
      if (!ParseDays(value, o.days))
        return fail(kernel::TrArgs(
            "Ung\u00FCltige Zahl der Tage f\u00FCr --days: %1 (erlaubt: gr\u00F6\u00DFer als 0, "
            "h\u00F6chstens 1000000)",
            {Quoted(value)}));
      daysGiven = true;
    } else if (name == "--size") {
      if (!ParseSize(value, o.width, o.height))
        return fail(kernel::TrArgs(
            "Ung\u00FCltige Gr\u00F6\u00DFe f\u00FCr --size: %1 (erwartet BREITExH\u00D6HE, je %2 "
            "bis %3 Pixel)",
            {Quoted(value), std::to_string(kMinBatchSide), std::to_string(kMaxBatchSide)}));
      sizeGiven = true;
    } else if (name == "--log") o.logFile = value;
    else if (name == "--plot") o.plotFile = value;
    else if (name == "--record") o.recordFile = value;
    else if (name == "--lang") {
      if (!ValidLanguage(value))
        return fail(kernel::TrArgs("Ung\u00FCltige Sprache f\u00FCr --lang: %1 (erwartet z. B. en, de, pt_BR)",
                                   {Quoted(value)}));
      o.language = value;
    } else if (name == "--sky") {
      if (!sky::ParseSkyDate(value, o.skyStart))
        return fail(kernel::TrArgs("Ung\u00FCltiges Datum f\u00FCr --sky: %1 (erwartet JJJJ-MM-TT oder "
                                   "JJJJ-MM-TTTHH:MM in UT, Jahre %2 bis %3)",
                                   {Quoted(value), std::to_string(sky::kFirstSkyYear),
                                    std::to_string(sky::kLastSkyYear)}));
      o.skyDate = value;
    } else if (name == "--scale") {
      if (value.size() != 1 || value[0] < '1' || value[0] > '4')
        return fail(kernel::TrArgs("Ung\u00FCltige Vergr\u00F6\u00DFerung f\u00FCr --scale: %1 (erlaubt: 1, 2, 3 oder 4)",
                                   {Quoted(value)}));
      o.scale = value[0] - '0';
    }
  }
  // --help and --version answer whatever else the line holds, as is usual.
  if (help) {
    r.action = ParsedCommandLine::Action::Help;
    return r;
  }
  if (version) {
    r.action = ParsedCommandLine::Action::Version;
    return r;
  }
  if (!o.batch) {
    const char* batchOnly = daysGiven          ? "--days"
                            : sizeGiven        ? "--size"
                            : !o.plotFile.empty() ? "--plot"
                            : !o.recordFile.empty() ? "--record"
                                                    : nullptr;
    if (batchOnly) return fail(kernel::TrArgs("Option %1 gilt nur mit --batch", {batchOnly}));
  } else {
    if (o.scale != 1) return fail(kernel::Tr("Option --scale gilt nur ohne --batch"));
    if (o.parameterFile.empty()) return fail(kernel::Tr("--batch braucht eine Parameterdatei"));
    if (!daysGiven) return fail(kernel::Tr("--batch braucht --days N"));
  }
  return r;
}

std::string VersionText() { return std::string("Io ") + IO_VERSION + "\n"; }

// One text per paragraph and per option, so that a new option is a new text to translate.
std::string UsageText() {
  std::string text;
  text += kernel::Tr(
      "Aufruf: Io [OPTIONEN] [PARAMETERDATEI]\n");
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
  text += kernel::Tr(
      "  -h, --help          diese Hilfe zeigen und beenden\n");
  text += kernel::Tr(
      "  --version           die Version zeigen und beenden\n");
  text += kernel::Tr(
      "  --lang SPRACHE      die Texte in SPRACHE zeigen, z. B. en (sonst nach LANGUAGE,\n"
      "                      LC_ALL, LC_MESSAGES, LANG; Vorgabe Deutsch)\n");
  text += kernel::Tr(
      "  --log DATEI.csv     jede gesehene Verfinsterung und Bedeckung von Io als CSV-Zeile\n"
      "                      in DATEI schreiben\n");
  text += kernel::Tr(
      "  --batch             ohne Fenster rechnen (braucht PARAMETERDATEI und --days)\n");
  text += kernel::Tr(
      "  --days N            im Stapellauf N simulierte Tage rechnen (0 < N <= 1000000)\n");
  text += kernel::Tr(
      "  --size BxH          Bildgr\u00F6\u00DFe des Stapellaufs, Breite x H\u00F6he in Pixeln\n"
      "                      (Vorgabe 1280x1024)\n");
  text += kernel::Tr(
      "  --plot DATEI.gif    im Stapellauf am Ende das Messbild als GIF speichern\n");
  text += kernel::Tr(
      "  --record DATEI.gif  im Stapellauf jeden Schritt als animiertes GIF aufnehmen\n"
      "                      (alle Ausgabedateien werden vor dem Lauf gepr\u00FCft)\n");
  text += kernel::Tr(
      "  --sky DATUM         der wirkliche Himmel ab DATUM (JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM,\n"
      "                      UT; Jahre 1000 bis 2999): Erde und Jupiter auf ihren Bahnen nach\n"
      "                      JPL, Io nach Lieske (E5), Jupiters Schatten nach IAU, die wirkliche\n"
      "                      Lichtgeschwindigkeit (geteilt durch den Faktor, h\u00F6chstens 1000);\n"
      "                      Datum und Uhrzeit (UT) im Bild, Spalte utc im Protokoll\n");
  text += kernel::Tr(
      "  --scale N           das Bild N-fach vergr\u00F6\u00DFert zeigen (1 bis 4; f\u00FCr gro\u00DFe\n"
      "                      Bildschirme und Beamer): das Programm zeichnet auf ein N-mal\n"
      "                      kleineres Bild, Schnappsch\u00FCsse und Aufnahmen haben dessen Gr\u00F6\u00DFe\n");
  text += "\n";
  text += kernel::Tr(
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
      "  Esc                 neuer Lauf mit neuen Fragen\n"
      "  Strg+C              Programm beenden\n");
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
