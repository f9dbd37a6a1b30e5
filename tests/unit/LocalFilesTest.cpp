#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileJudgement.h"
#include "LocalFiles.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A private folder of the test's own, gone when the test ends.
class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.Path();
    fs::create_directories(root_ / "doc" / "pictures");
    fs::create_directories(root_ / "elsewhere");
    std::ofstream(root_ / "doc" / "page.htm") << "<p>page</p>";
    std::ofstream(root_ / "doc" / "pictures" / "one.png") << "png";
    std::ofstream(root_ / "elsewhere" / "notes.htm") << "<p>notes</p>";
    ASSERT_EQ(mkfifo((root_ / "doc" / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root_ / "doc" / "zero.js");
    fs::create_symlink("/dev/zero", root_ / "elsewhere" / "notes.txt");
    fs::create_symlink(root_ / "doc" / "pipe", root_ / "elsewhere" / "pipe.css");
    fs::create_symlink(root_ / "elsewhere" / "notes.htm", root_ / "doc" / "link.htm");
    fs::create_symlink(root_ / "doc" / "gone", root_ / "doc" / "dangling.png");
  }
  std::string Uri(const std::string& relative) const { return "file://" + (root_ / relative).string(); }

  TempFolder temp_;
  fs::path root_;
};

TEST_F(LocalFiles, DevicesFifosSocketsAndKernelFilesAreRefusedHoweverTheAddressIsSpelt) {
  const std::string root = root_.string();
  const struct {
    std::string uri;
    bool allowed;
  } cases[] = {
      {Uri("doc/page.htm"), true},
      {Uri("doc/pictures/one.png"), true},
      {Uri("doc/pictures"), true},
      {Uri("doc/pictures/"), true},
      {Uri("elsewhere/notes.htm"), true},
      {Uri("doc/link.htm"), true},
      {Uri("doc/page.htm") + "?query#fragment", true},
      {"FILE://" + root + "/doc/page.htm", true},
      {"file://localhost" + root + "/doc/page.htm", true},
      {Uri("doc/pictures/../../elsewhere/notes.htm"), true},
      {"file:///dev/zero", false},
      {"file:////dev/zero", false},
      {"file://///dev/zero", false},
      {"file:///%64ev/zero", false},
      {"file:///dev/%7a%65ro", false},
      {"file:///dev/%7A%65ro", false},
      {"file://localhost/dev/zero", false},
      {"file:///dev/./zero", false},
      {"file:///tmp/../dev/zero", false},
      {"file:///dev//zero", false},
      {"FiLe:///dev/zero", false},
      {"file:///dev/null", false},
      {"file:///proc/self/environ", false},
      {"file:///proc/self/fd/0", false},
      {"file:///proc/cpuinfo", false},
      {"file:///sys/kernel/notes", false},
      {"file:///proc", false},
      {Uri("doc/pipe"), false},
      {Uri("doc/zero.js"), false},
      {Uri("elsewhere/notes.txt"), false},
      {Uri("elsewhere/pipe.css"), false},
      {Uri("doc/dangling.png"), false},
      {Uri("doc/missing.png"), false},
      {Uri("doc/pictures/..%2F..%2Felsewhere%2Fnotes.htm"), false},
      {Uri("doc/page.htm%00.png"), false},
      {"file://elsewhere.example" + root + "/doc/page.htm", false},
      {"file:doc/page.htm", false},
      // Not local files: not this rule's to refuse.
      {"https://example.org/dev/zero", true},
      {"data:text/plain,x", true},
      {"about:blank", true},
  };
  for (const auto& c : cases) EXPECT_EQ(PageMayRead(c.uri), c.allowed) << c.uri;
}

// The kernel's file systems are told by what they are, not where: /proc and
// /sys mounted again inside the document's folder, and reached through a
// link from elsewhere, are refused as they are at their usual places.
TEST_F(LocalFiles, KernelFilesAreRefusedWhereverTheirFileSystemIsMounted) {
  fs::create_directories(root_ / "doc" / "kernel");
  fs::create_directories(root_ / "doc" / "devices");
  fs::create_symlink(root_ / "doc" / "kernel" / "self" / "environ", root_ / "elsewhere" / "environ.js");
  const std::string cases[] = {Uri("doc/kernel/self/environ"), Uri("doc/kernel/cpuinfo"), Uri("doc/kernel"),
                               Uri("doc/devices/kernel/notes"), Uri("elsewhere/environ.js")};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // In a mount namespace of the child's own, so that nothing shows outside.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(100);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("/proc", (root_ / "doc" / "kernel").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount("/sys", (root_ / "doc" / "devices").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
      _exit(101);
    }
    int refused = 0;
    for (const std::string& uri : cases) refused += !PageMayRead(uri) && !PageMayGoTo(uri);
    // A file beside them still reads.
    _exit(PageMayRead(Uri("doc/page.htm")) ? refused : 99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 100) << "no mount namespace can be made here to mount them elsewhere";
  ASSERT_NE(WEXITSTATUS(status), 101) << "/proc and /sys cannot be mounted again here";
  ASSERT_NE(WEXITSTATUS(status), 99) << "an ordinary file beside them is refused";
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(std::size(cases))) << "kernel files read where they are mounted again";
}

TEST_F(LocalFiles, APageMayGoWhereNothingIsSoThatTheEngineSaysSo) {
  EXPECT_TRUE(PageMayGoTo(Uri("doc/missing.htm")));
  EXPECT_TRUE(PageMayGoTo(Uri("doc/dangling.png")));
  EXPECT_TRUE(PageMayGoTo(Uri("elsewhere/notes.htm")));
  EXPECT_FALSE(PageMayRead(Uri("doc/missing.htm")));
  for (const std::string uri : {"file:////dev/zero", "file:///%64ev/zero", "file:///proc/self/environ"}) {
    EXPECT_FALSE(PageMayGoTo(uri)) << uri;
  }
  EXPECT_FALSE(PageMayGoTo(Uri("doc/pipe")));
  EXPECT_FALSE(PageMayGoTo(Uri("elsewhere/notes.txt")));
  // Missing for this process, but another one's own where it opens them:
  // descriptors it does not have here, a process that is not there, and
  // links that lead there.
  fs::create_symlink("/proc/self/fd/987", root_ / "doc" / "descriptor.htm");
  fs::create_symlink("/dev/fd/986/x", root_ / "doc" / "deeper.htm");
  for (const std::string uri : {"file:///proc/self/fd/987", "file:///proc/thread-self/fd/987", "file:///dev/fd/987",
                                "file:///proc/999999999/environ", "file:///proc/self/fd/987/more/to/come",
                                "file:///sys/no/such/thing"}) {
    EXPECT_FALSE(PageMayGoTo(uri)) << uri;
  }
  EXPECT_FALSE(PageMayGoTo(Uri("doc/descriptor.htm")));
  EXPECT_FALSE(PageMayGoTo(Uri("doc/deeper.htm")));
  // Where nothing is, further down a folder that is missing too.
  EXPECT_TRUE(PageMayGoTo(Uri("doc/no/such/folder/page.htm")));
  EXPECT_FALSE(PageMayGoTo(Uri("doc/pictures/..%2F..%2Felsewhere%2Fnotes.htm")));
}

TEST_F(LocalFiles, AFifoMadeAfterTheFirstLookIsRefusedAtTheNext) {
  const std::string uri = Uri("doc/late.js");
  std::ofstream(root_ / "doc" / "late.js") << "1";
  EXPECT_TRUE(PageMayRead(uri));
  fs::remove(root_ / "doc" / "late.js");
  ASSERT_EQ(mkfifo((root_ / "doc" / "late.js").c_str(), 0600), 0);
  EXPECT_FALSE(PageMayRead(uri));
}

TEST_F(LocalFiles, AnAddressResolvesToTheFileItNames) {
  const auto file = ResolveFileAddress(Uri("doc/pictures/%2E%2E/link.htm"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Path, fs::canonical(root_ / "elsewhere" / "notes.htm").string());
  EXPECT_EQ(file->Kind, LocalFileKind::Regular);

  const auto device = ResolveFileAddress("file:////dev/%7Aero");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Path, "/dev/zero");
  EXPECT_EQ(device->Kind, LocalFileKind::Special);
}

TEST_F(LocalFiles, AFolderReachedThroughThisProcesssDescriptorsIsTheFolderItself) {
  // A document in a folder whose name is not UTF-8 is named through the
  // program's descriptor for that folder.
  const fs::path odd = root_ / "\xcf\xf0\xe8\xec\xe5\xf0";
  fs::create_directories(odd);
  std::ofstream(odd / "page.htm") << "<p>page</p>";
  ASSERT_EQ(mkfifo((odd / "pipe").c_str(), 0600), 0);
  const int folder = open(odd.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const std::string through = "file:///proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(folder);
  EXPECT_TRUE(PageMayRead(through + "/page.htm"));
  EXPECT_FALSE(PageMayRead(through + "/pipe"));
  EXPECT_FALSE(PageMayRead(through + "/missing.htm"));
  close(folder);
  EXPECT_FALSE(PageMayRead(through + "/page.htm"));
}

}  // namespace

namespace {

// What becomes of a navigation to each kind of local file, judged on the
// file itself, with the page guard in the web processes and without it.
TEST_F(LocalFiles, ANavigationGoesOnIsRefusedOrStaysAsTheFileIs) {
  std::ofstream(root_ / "doc" / "koi8.txt") << "\xF0\xD2\xCF\xC7\xD2\xC1\xCD\xCD\xC1 \xD0\xCF\xCB\xC1\xDA\xD9\xD7\xC1\xC5\xD4 "
                                               "\xCF\xC4\xC9\xCE \xC4\xCF\xCB\xD5\xCD\xC5\xCE\xD4.";
  const struct {
    std::string uri;
    LocalNavigation guarded, unguardedElsewhere;
    bool tellsWhy;
  } cases[] = {
      {Uri("doc/page.htm"), LocalNavigation::Go, LocalNavigation::Stay, false},
      {Uri("doc/missing.htm"), LocalNavigation::Go, LocalNavigation::Stay, true},
      {Uri("doc/pipe"), LocalNavigation::Refuse, LocalNavigation::Stay, true},
      {Uri("doc/zero.js"), LocalNavigation::Refuse, LocalNavigation::Stay, true},
      {"file:///proc/self/fd/987", LocalNavigation::Refuse, LocalNavigation::Stay, true},
      {"file://elsewhere.example/doc/page.htm", LocalNavigation::Stay, LocalNavigation::Stay, true},
  };
  for (const auto& c : cases) {
    const FileJudgement judged = JudgeFileAddress(c.uri);
    EXPECT_EQ(LocalNavigationFor(judged, true, false), c.guarded) << c.uri;
    EXPECT_EQ(LocalNavigationFor(judged, false, false), c.unguardedElsewhere) << c.uri;
    EXPECT_EQ(TellsWhyItFails(judged), c.tellsWhy) << c.uri;
  }
  // Unguarded, the document alone goes on.
  EXPECT_EQ(LocalNavigationFor(JudgeFileAddress(Uri("doc/page.htm")), false, true), LocalNavigation::Go);
  // A file that may be read carries the encoding its bytes show.
  EXPECT_EQ(JudgeFileAddress(Uri("doc/koi8.txt")).Encoding.Name, "koi8-r");
}

}  // namespace
