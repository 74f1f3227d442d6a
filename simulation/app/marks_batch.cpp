// A batch run's --marks FILE.
#include "simulation/app/marks_batch.h"

#include <cmath>
#include <cstdio>

#include "base/cp1252.h"
#include "base/ioerror.h"
#include "base/numbers.h"
#include "base/textfile.h"
#include "base/translate.h"
#include "simulation/physics/sky.h"
#include "simulation/presentation/marks_page.h"
#include "simulation/run/observations.h"

namespace sim {

namespace {

// The fields of a CSV line; quotes around a field are dropped, blanks around it too.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (char c : line) {
    // Quotes only switch whether a comma separates, so the line a, "b,c" gives two fields, a and
    // b,c. A doubled quote switches twice and leaves no character behind.
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) fields.push_back(std::move(field)), field.clear();
    else field += c;
  }
  // No comma follows the last field, so it is added here; even an empty line yields one empty
  // field.
  fields.push_back(field);
  for (std::string& f : fields) {
    const std::size_t a = f.find_first_not_of(" \t"), b = f.find_last_not_of(" \t");
    // A field of blanks alone has no first character to cut from, and substr would throw on npos.
    f = a == std::string::npos ? std::string() : f.substr(a, b - a + 1);
  }
  return fields;
}

}  // namespace

bool ReadMarksFile(const std::string& path, std::vector<FileMark>& marks, std::string& error) {
  const std::string name = kernel::FileNameText(path);
  std::vector<std::string> lines;
  try {
    lines = kernel::ReadTextLines(path);
  } catch (const std::exception& e) {
    error = kernel::TrArgs("Beobachtungsdatei kann nicht gelesen werden: %1", {e.what()});
    return false;
  }
  int kindColumn = -1, timeColumn = -1;
  std::size_t row = 0;
  for (; row < lines.size(); ++row) {
    // Blank lines before the header are skipped. The break below leaves row on the header, and the
    // next loop starts one past it.
    if (lines[row].find_first_not_of(" \t") == std::string::npos) continue;
    const std::vector<std::string> heads = Fields(lines[row]);
    for (std::size_t i = 0; i < heads.size(); ++i) {
      if (heads[i] == "kind") kindColumn = static_cast<int>(i);
      if (heads[i] == "t_marked") timeColumn = static_cast<int>(i);
    }
    break;
  }
  if (kindColumn < 0 || timeColumn < 0) {
    error = kernel::TrArgs("%1: die Kopfzeile nennt die Spalten kind und t_marked nicht", {name});
    return false;
  }
  // An unreadable file or a bad header leaves the caller's marks untouched; a bad row further down
  // leaves those read before it.
  marks.clear();
  for (++row; row < lines.size(); ++row) {
    if (lines[row].find_first_not_of(" \t") == std::string::npos) continue;
    const std::vector<std::string> fields = Fields(lines[row]);
    // Blank lines count too, so the number is the one an editor shows.
    const std::string line = std::to_string(row + 1);
    // With kind in column 0 and t_marked in column 3, a row needs at least four fields, or the
    // indexing below would run past the end.
    if (static_cast<int>(fields.size()) <= std::max(kindColumn, timeColumn)) {
      error = kernel::TrArgs("%1, Zeile %2: zu wenige Spalten", {name, line});
      return false;
    }
    FileMark m;
    m.line = static_cast<int>(row + 1);
    const std::string& kind = fields[static_cast<std::size_t>(kindColumn)];
    if (kind == EventKindName(EventKind::EclipseStart)) m.mark.kind = EventKind::EclipseStart;
    else if (kind == EventKindName(EventKind::EclipseEnd)) m.mark.kind = EventKind::EclipseEnd;
    else {
      error = kernel::TrArgs("%1, Zeile %2: kind ist %3, erwartet eclipse_start oder eclipse_end",
                             {name, line, kind});
      return false;
    }
    std::int32_t errorPos = 0;
    kernel::ParseReal(fields[static_cast<std::size_t>(timeColumn)], m.mark.tMarked, errorPos);
    // An empty field is refused explicitly, whatever the parser makes of it. Negative days pass,
    // down to -1e7.
    if (errorPos != 0 || fields[static_cast<std::size_t>(timeColumn)].empty() ||
        !std::isfinite(m.mark.tMarked) || std::fabs(m.mark.tMarked) > 1e7) {
      error = kernel::TrArgs("%1, Zeile %2: t_marked ist keine Zahl von Tagen: %3",
                             {name, line, fields[static_cast<std::size_t>(timeColumn)]});
      return false;
    }
    marks.push_back(m);
  }
  return true;
}

bool ReportMarks(Simulation& s, const std::vector<FileMark>& marks) {
  const ModelState& model = s.model;
  std::vector<MatchedMark>& matched = s.observations.marks;
  matched.clear();
  // One entry per file mark in the same order, so that matched[i] belongs to marks[i] below. The
  // list must be filled before FitObservations, which is handed only the simulation.
  for (const FileMark& m : marks)
    matched.push_back({m.mark, model.Sky ? MatchSkyMark(model.LightSpeed, model.SkyEpoch, m.mark)
                                         : MatchMark(model, model.LightSpeed, m.mark)});
  s.observations.ownPage = true;
  std::string text = MarksResultLine(FitObservations(s)) + "\n";
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (!matched[i].event)
      text += kernel::TrArgs("Beobachtung %1 (Zeile %2, Tag %3) passt zu keiner Verfinsterung und z\xE4hlt nicht",
                             {std::to_string(i + 1), std::to_string(marks[i].line),
                              kernel::FormatFixed(marks[i].mark.tMarked, 4)}) +
              "\n";
  std::fputs(kernel::Cp1252ToUtf8(text).c_str(), stdout);
  // Output may still sit in the buffer, so a full disk can show only at the flush.
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace sim
