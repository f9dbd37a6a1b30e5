/*
 * Installs the build into a scratch prefix with CMake, checks the files laid out there, then runs
 * the program through its link in bin on a private X server. The window's title and class are
 * compared with the desktop entry, so program and entry cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Reader.h"

#ifndef MARVO_BUILD_DIR
#error "MARVO_BUILD_DIR must name the build folder"
#endif

namespace screen {
namespace {

// Returns the text after the first line starting with key and "=", whatever section it is in:
// "Icon=marvo-viewer" gives "marvo-viewer". A missing file or key gives an empty string.
std::string DesktopKey(const std::filesystem::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

TEST(Install, InstalledProgramStartsThroughItsLauncher) {
  // The empty map lays out no Data folder here, so the sample page expected below cannot come from
  // this copy.
  Installation home(std::map<std::string, std::string>{});
  const std::filesystem::path prefix = home.Root() / "prefix with space";
  Process install({CMAKE_COMMAND, "--install", MARVO_BUILD_DIR, "--prefix", prefix.string()},
                  {{"PATH", "/usr/bin:/bin"}}, (home.Root() / "install.log").string());
  ASSERT_EQ(install.Wait(120s), 0);

  const auto launcher = prefix / "bin" / "marvo-viewer";
  ASSERT_TRUE(std::filesystem::is_symlink(launcher));
  const auto real = std::filesystem::canonical(launcher);
  EXPECT_TRUE(std::filesystem::is_regular_file(real.parent_path() / "Data" / "marvo.htm"));
  EXPECT_NE(real.parent_path(), launcher.parent_path());
  for (const char* size : {"16x16", "32x32"}) {
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/icons/hicolor" / size / "apps/marvo-viewer.png")) << size;
  }
  const auto desktop = prefix / "share/applications/marvo-viewer.desktop";
  ASSERT_TRUE(std::filesystem::exists(desktop));

  XServer x({.windowManager = true});
  auto reader = home.Start(&x, launcher);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << home.Stderr();
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kSamplePageColour));
  EXPECT_EQ(x.Title(w->id), kTitle);
  const auto [name, windowClass] = x.Class(w->id);
  EXPECT_EQ(name, "marvo-viewer");
  // Desktops use StartupWMClass to tie a window to its launcher entry.
  EXPECT_EQ(windowClass, DesktopKey(desktop, "StartupWMClass"));
  EXPECT_EQ(DesktopKey(desktop, "Icon"), "marvo-viewer");
  EXPECT_EQ(DesktopKey(desktop, "Name"), kTitle);
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(10s), 0);
}

}  // namespace
}  // namespace screen
