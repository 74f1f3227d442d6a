// The program's own files include only files of their own layer or of lower ones, and no
// module (foo.h with foo.cpp) reaches itself through its includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = IO_SOURCE_DIR;

// Lowest first. A file belongs to the first entry whose prefix its path starts with.
struct Layer {
  const char* prefix;
  int rank;
  const char* name;
};
const Layer kLayers[] = {
    {"base/", 0, "base"},
    {"gif/", 1, "gif"},
    {"kernel/drawing/", 2, "drawing"},
    {"web/font_table.cpp", 2, "drawing"},  // the browser's glyphs behind the drawing's seam
    {"web/glyph_table.h", 2, "drawing"},
    {"kernel/backend/", 3, "backends"},
    {"web/web_backend", 3, "backends"},
    {"web/web_bitmap.cpp", 3, "backends"},
    {"web/platform_web.cpp", 3, "backends"},
    {"kernel/window/", 4, "window"},
    {"simulation/physics/", 5, "physics"},
    {"simulation/presentation/", 6, "presentation"},
    {"simulation/run/", 7, "run loop"},
    {"simulation/app/", 8, "top"},
    {"web/web_main.cpp", 8, "top"},
};

const Layer* LayerOf(const std::string& path) {
  for (const Layer& l : kLayers)
    if (path.rfind(l.prefix, 0) == 0) return &l;
  return nullptr;
}

struct Include {
  std::string from, to;
  int line = 0;
};

// Every #include "..." of the program's files, with the including file and line.
std::vector<Include> ProgramIncludes(std::vector<std::string>& files) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> includes;
  for (const char* folder : {"base", "gif", "kernel", "simulation", "web"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string rel = fs::relative(entry.path(), kRoot).generic_string();
      files.push_back(rel);
      std::ifstream in(entry.path());
      std::string text;
      for (int line = 1; std::getline(in, text); ++line) {
        std::smatch m;
        if (std::regex_search(text, m, kInclude)) includes.push_back({rel, m[1].str(), line});
      }
    }
  }
  return includes;
}

// foo.h and foo.cpp are one module.
std::string ModuleOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

// The layers, their check and the cycle check, on the real tree.
TEST(Layers, EveryIncludeRunsToTheSameOrALowerLayer) {
  std::vector<std::string> files;
  const std::vector<Include> includes = ProgramIncludes(files);
  ASSERT_GT(files.size(), 40u) << "the program's files were not found under " << kRoot;
  for (const std::string& f : files)
    EXPECT_NE(LayerOf(f), nullptr) << f << " lies in no layer";
  int checked = 0;
  for (const Include& inc : includes) {
    if (!fs::exists(kRoot / inc.to)) continue;  // generated files and system headers
    const Layer* from = LayerOf(inc.from);
    const Layer* to = LayerOf(inc.to);
    ASSERT_NE(from, nullptr) << inc.from;
    ASSERT_NE(to, nullptr) << inc.from << ":" << inc.line << " includes " << inc.to
                           << ", which lies in no layer";
    EXPECT_LE(to->rank, from->rank)
        << inc.from << ":" << inc.line << " (" << from->name << ") includes " << inc.to
        << " of the higher layer " << to->name;
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

TEST(Layers, NoModuleReachesItselfThroughItsIncludes) {
  std::vector<std::string> files;
  const std::vector<Include> includes = ProgramIncludes(files);
  std::map<std::string, std::set<std::string>> edges;
  std::map<std::pair<std::string, std::string>, Include> where;
  for (const Include& inc : includes) {
    if (!fs::exists(kRoot / inc.to)) continue;
    const std::string a = ModuleOf(inc.from), b = ModuleOf(inc.to);
    if (a == b) continue;
    edges[a].insert(b);
    where.emplace(std::make_pair(a, b), inc);
  }
  // Depth-first search; a module met again on the current path closes a cycle.
  std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::vector<std::string> cycles;
  std::function<void(const std::string&)> visit = [&](const std::string& m) {
    state[m] = 1;
    path.push_back(m);
    for (const std::string& next : edges[m]) {
      if (state[next] == 1) {
        std::string text;
        const auto start = std::find(path.begin(), path.end(), next);
        for (auto it = start; it != path.end(); ++it) {
          const std::string& to = std::next(it) == path.end() ? next : *std::next(it);
          const Include& inc = where.at({*it, to});
          text += "\n  " + inc.from + ":" + std::to_string(inc.line) + " includes " + inc.to;
        }
        cycles.push_back(text);
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[m] = 2;
  };
  for (const auto& [m, _] : edges)
    if (state[m] == 0) visit(m);
  for (const std::string& c : cycles) ADD_FAILURE() << "an include cycle:" << c;
}

}  // namespace
