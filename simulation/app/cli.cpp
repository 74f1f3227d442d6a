// The command line: options parsed into one struct before any window opens.
#include "simulation/app/cli.h"

#include <cmath>
#include <cstdint>

#include "base/numbers.h"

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
    {"--help", Kind::Flag},  {"--version", Kind::Flag}, {"--batch", Kind::Flag},
    {"--days", Kind::Value}, {"--size", Kind::Value},   {"--log", Kind::Value},
    {"--plot", Kind::Value}, {"--record", Kind::Value},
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

std::string Quoted(const std::string& s) { return "\u201E" + s + "\u201C"; }

}  // namespace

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
        return fail("Zweite Parameterdatei " + Quoted(arg) + ": nur eine ist erlaubt");
      if (arg.empty()) return fail("Leerer Name der Parameterdatei");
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
    if (!spec) return fail("Unbekannte Option " + Quoted(name));
    for (const std::string& s : seen)
      if (s == name) return fail("Option " + name + " ist mehrfach angegeben");
    seen.push_back(name);
    std::string value;
    if (spec->kind == Kind::Flag) {
      if (eq != std::string::npos) return fail("Option " + name + " nimmt keinen Wert an");
    } else if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return fail("Option " + name + " braucht einen Wert");
    }
    if (spec->kind == Kind::Value && value.empty())
      return fail("Option " + name + " braucht einen Wert");

    if (name == "--help") help = true;
    else if (name == "--version") version = true;
    else if (name == "--batch") o.batch = true;
    else if (name == "--days") {
      if (!ParseDays(value, o.days))
        return fail("Ung\u00FCltige Zahl der Tage f\u00FCr --days: " + Quoted(value) +
                    " (erlaubt: gr\u00F6\u00DFer als 0, h\u00F6chstens 1000000)");
      daysGiven = true;
    } else if (name == "--size") {
      if (!ParseSize(value, o.width, o.height))
        return fail("Ung\u00FCltige Gr\u00F6\u00DFe f\u00FCr --size: " + Quoted(value) +
                    " (erwartet BREITExH\u00D6HE, je " + std::to_string(kMinBatchSide) +
                    " bis " + std::to_string(kMaxBatchSide) + " Pixel)");
      sizeGiven = true;
    } else if (name == "--log") o.logFile = value;
    else if (name == "--plot") o.plotFile = value;
    else if (name == "--record") o.recordFile = value;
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
    if (batchOnly) return fail(std::string("Option ") + batchOnly + " gilt nur mit --batch");
  } else {
    if (o.parameterFile.empty()) return fail("--batch braucht eine Parameterdatei");
    if (!daysGiven) return fail("--batch braucht --days N");
  }
  return r;
}

std::string VersionText() { return std::string("Io ") + IO_VERSION + "\n"; }

std::string UsageText() {
  return
      "Aufruf: Io [OPTIONEN] [PARAMETERDATEI]\n"
      "\n"
      "Io zeigt den Lichtlaufzeit-Effekt im Umlauf des Jupitermondes Io: Sonne, Erde, Jupiter\n"
      "und Io laufen auf Kreisbahnen, daneben zeigt das Programm, was ein Beobachter auf der\n"
      "Erde wahrnimmt. Die Lichtgeschwindigkeit wird um einen w\u00E4hlbaren Faktor verkleinert,\n"
      "damit die Verz\u00F6gerung sichtbar wird.\n"
      "\n"
      "PARAMETERDATEI beantwortet die Fragen des ersten Laufs. Gesucht wird sie im Ordner des\n"
      "Programms, dann unter dem angegebenen Namen (relativ zum aktuellen Ordner oder absolut),\n"
      "dann im Datenordner der Installation (<Pr\u00E4fix>/share/io/, dort liegt beispiel.par).\n"
      "\n"
      "Optionen:\n"
      "  --help              diese Hilfe zeigen und beenden\n"
      "  --version           die Version zeigen und beenden\n"
      "  --log DATEI.csv     jede gesehene Verfinsterung und Bedeckung von Io als CSV-Zeile\n"
      "                      in DATEI schreiben\n"
      "  --batch             ohne Fenster rechnen (braucht PARAMETERDATEI und --days)\n"
      "  --days N            im Stapellauf N simulierte Tage rechnen (0 < N <= 1000000)\n"
      "  --size BxH          Bildgr\u00F6\u00DFe des Stapellaufs, Breite x H\u00F6he in Pixeln\n"
      "                      (Vorgabe 1280x1024)\n"
      "  --plot DATEI.gif    im Stapellauf am Ende das Messbild als GIF speichern\n"
      "  --record DATEI.gif  im Stapellauf jeden Schritt als animiertes GIF aufnehmen\n"
      "\n"
      "Tasten w\u00E4hrend des Laufs:\n"
      "  Pfeil links/rechts  langsamer / schneller\n"
      "  Pfeil hoch/runter   feinere / gr\u00F6bere Zeitschritte\n"
      "  + / -               Zeit l\u00E4uft vorw\u00E4rts / r\u00FCckw\u00E4rts\n"
      "  e                   Einzelschritt an/aus\n"
      "  p                   Pause (die n\u00E4chste Taste setzt fort)\n"
      "  s                   Schnappschuss als GIF speichern\n"
      "  m                   Messbild: Verfinsterungen und gemessene Lichtgeschwindigkeit\n"
      "  a                   Aufnahme als animiertes GIF beginnen / beenden\n"
      "  Esc                 neuer Lauf mit neuen Fragen\n"
      "  Strg+C              Programm beenden\n"
      "\n"
      "Schnappsch\u00FCsse (Io01.gif, Io02.gif, \u2026) und Aufnahmen (IoFilm01.gif, \u2026)\n"
      "landen im aktuellen Ordner.\n"
      "\n"
      "R\u00FCckgabewerte: 0 Erfolg, 1 Fehler beim Lauf, 2 falscher Aufruf.\n";
}

}  // namespace sim
