// The sources are layers: each file includes only files of its own layer or of a lower one,
// and no two modules (a module is name.h with name.cpp) include each other, directly or
// through others. The command line is the top layer; the library and the platform calls
// below it never reach up to it.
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

namespace fs = std::filesystem;

namespace {

const std::string SOURCE_DIR = std::string(TOLVANE_TEST_DATA) + "/../../src";

// Lowest first. A folder that is not listed is a failure of its own: a new folder takes its
// place here.
const std::vector<std::string> LAYERS = {
    "platform",  "lib/base",     "lib/hash",   "lib/flash", "lib/misr", "lib/analysis",
    "lib/input", "lib/settings", "lib/output", "lib/api",   "app",
};

int LayerOf(const std::string& path) {
  int found = -1;
  for (std::size_t i = 0; i < LAYERS.size(); ++i) {
    if (path.compare(0, LAYERS[i].size() + 1, LAYERS[i] + "/") == 0) found = static_cast<int>(i);
  }
  return found;
}

std::string ModuleOf(const std::string& path) {
  return path.substr(0, path.find_last_of('.'));
}

// Every source file (relative to src/) with the project files it includes.
std::map<std::string, std::vector<std::string>> Includes(const std::string& root) {
  std::map<std::string, std::vector<std::string>> includes;
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string path = fs::relative(entry.path(), root).generic_string();
    std::ifstream file(entry.path());
    std::string line;
    auto& list = includes[path];
    std::smatch match;
    while (std::getline(file, line)) {
      if (std::regex_search(line, match, include)) list.push_back(match[1]);
    }
  }
  return includes;
}

std::vector<std::string> UpwardIncludes(const std::map<std::string, std::vector<std::string>>& g) {
  std::vector<std::string> found;
  for (const auto& [path, list] : g) {
    const int own = LayerOf(path);
    if (own < 0) found.push_back(path + " is in no layer");
    for (const std::string& included : list) {
      if (g.count(included) == 0) continue;  // a header of the system or of a library
      if (LayerOf(included) > own) found.push_back(path + " -> " + included);
    }
  }
  return found;
}

// The modules that lie on a circle of includes, one text per circle found.
std::vector<std::string> Circles(const std::map<std::string, std::vector<std::string>>& g) {
  std::map<std::string, std::set<std::string>> edges;
  for (const auto& [path, list] : g) {
    edges[ModuleOf(path)];
    for (const std::string& included : list) {
      if (g.count(included) != 0 && ModuleOf(included) != ModuleOf(path)) {
        edges[ModuleOf(path)].insert(ModuleOf(included));
      }
    }
  }
  // Depth-first search; a module met again while still on the path closes a circle.
  std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::vector<std::string> circles;
  std::function<void(const std::string&)> visit = [&](const std::string& module) {
    state[module] = 1;
    path.push_back(module);
    for (const std::string& next : edges[module]) {
      if (state[next] == 1) {
        std::string circle;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) {
          circle += *it + " -> ";
        }
        circles.push_back(circle + next);
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[module] = 2;
  };
  for (const auto& [module, unused] : edges) {
    if (state[module] == 0) visit(module);
  }
  return circles;
}

std::string Lines(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list) text += "  " + item + "\n";
  return text;
}

TEST(Layers, NoFileIncludesAHigherLayer) {
  const auto found = UpwardIncludes(Includes(SOURCE_DIR));
  EXPECT_TRUE(found.empty()) << Lines(found);
}

TEST(Layers, NoCircleOfIncludes) {
  const auto found = Circles(Includes(SOURCE_DIR));
  EXPECT_TRUE(found.empty()) << Lines(found);
}

// The checks above must see what they are meant to catch: a made-up tree with one upward
// include and one circle.
TEST(Layers, TheChecksFindAnUpwardIncludeAndACircle) {
  const std::map<std::string, std::vector<std::string>> tree = {
      {"lib/base/a.h", {}},
      {"lib/flash/b.h", {"lib/base/a.h"}},
      {"lib/flash/b.cpp", {"lib/flash/b.h", "app/c.h", "vector"}},
      {"app/c.h", {}},
      {"lib/misr/d.cpp", {"lib/misr/e.h"}},
      {"lib/misr/e.cpp", {"lib/misr/d.h"}},
      {"lib/misr/d.h", {}},
      {"lib/misr/e.h", {}},
      {"odd/f.h", {}},
  };
  EXPECT_EQ(UpwardIncludes(tree),
            (std::vector<std::string>{"lib/flash/b.cpp -> app/c.h", "odd/f.h is in no layer"}));
  EXPECT_EQ(Circles(tree), (std::vector<std::string>{"lib/misr/d -> lib/misr/e -> lib/misr/d"}));
}

}  // namespace
