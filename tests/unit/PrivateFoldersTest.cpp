#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PrivateFolders.h"
#include "TempFolder.h"

namespace {

TEST(PrivateFolders, AHomeOrRuntimeFolderThatCannotBeWrittenGetsAStandIn) {
  const TempFolder temp;
  const std::filesystem::path root = temp.Path();
  std::filesystem::create_directories(root / "fine");
  std::ofstream(root / "a file") << "x";
  std::filesystem::create_directories(root / "read only");
  chmod((root / "read only").c_str(), 0500);
  const bool root_user = geteuid() == 0;  // root writes anywhere

  struct Case {
    const char* what;
    std::optional<std::string> home, runtime;
    std::map<std::string, std::string> standIns;
  };
  const std::string fine = (root / "fine").string();
  const Case cases[] = {
      {"both fine", fine, fine, {}},
      {"home missing", (root / "gone").string(), fine, {{"HOME", "home"}}},
      {"home a file", (root / "a file").string(), fine, {{"HOME", "home"}}},
      {"home relative", std::string("fine"), fine, {{"HOME", "home"}}},
      {"home empty", std::string(""), fine, {{"HOME", "home"}}},
      {"no runtime folder", fine, std::nullopt, {{"XDG_RUNTIME_DIR", "runtime"}}},
      {"neither", std::nullopt, (root / "gone").string(), {{"HOME", "home"}, {"XDG_RUNTIME_DIR", "runtime"}}},
      {"home read only", (root / "read only").string(), fine,
       root_user ? std::map<std::string, std::string>{} : std::map<std::string, std::string>{{"HOME", "home"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = FoldersNeedingStandIns([&](const char* name) -> const char* {
      const auto& value = std::string(name) == "HOME" ? c.home : c.runtime;
      return value ? value->c_str() : nullptr;
    });
    EXPECT_EQ(found, c.standIns);
  }
}

}  // namespace
