#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "OwnFiles.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(OwnFiles, SocketsAreToldByTheNumberTheirDescriptorsShow) {
  EXPECT_EQ(SocketOfDescriptor("socket:[1173982]"), std::optional<unsigned long>(1173982));
  for (const char* other : {"pipe:[1173982]", "socket:[]", "socket:[12x]", "socket:[12", "/run/user/1/socket:[1]",
                            "anon_inode:[eventfd]", ""}) {
    EXPECT_EQ(SocketOfDescriptor(other), std::nullopt) << other;
  }
}

TEST(OwnFiles, TheBoundPathsAreThoseOfTheGivenSocketsInsideTheFolder) {
  const std::string table =
      "Num       RefCount Protocol Flags    Type St Inode Path\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 100 /run/user/1/webkitgtk/bus-proxy-6LWI03\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 101 /run/user/1/webkitgtk/a11y proxy\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 102 /run/user/1/webkitgtk/someone-elses\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 103 /run/user/1/../1/webkitgtk/x\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 104 /run/user/10/webkitgtk/y\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 105 @/run/user/1/abstract\n"
      "0000000000000000: 00000003 00000000 00000000 0001 03 106\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 107 /run/user/1\n"
      "garbled line\n";
  const auto bound = PathsBoundBy(table, {100, 101, 103, 104, 105, 106, 107}, "/run/user/1");
  EXPECT_EQ(bound, (std::vector<fs::path>{"/run/user/1/webkitgtk/bus-proxy-6LWI03", "/run/user/1/webkitgtk/a11y proxy",
                                          "/run/user/1/../1/webkitgtk/x"}));
}

void End(pid_t child);

// A process of the test's own that does what is asked (as a bus proxy binds
// its socket, or a settings client maps its notice) and waits to be ended;
// -1 when it could not.
pid_t InChild(const std::function<bool()>& setUp) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const bool done = setUp();
    (void)!write(ready[1], done ? "1" : "0", 1);
    for (;;) pause();
  }
  char answer = '0';
  (void)!read(ready[0], &answer, 1);
  close(ready[0]);
  close(ready[1]);
  if (answer != '1') {
    End(child);
    return -1;
  }
  return child;
}

pid_t BindInChild(const fs::path& path) {
  return InChild([&] {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(s, 1) == 0;
  });
}

void End(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(OwnFiles, OnlyWhatTheProgramsOwnProcessesLeftGoesAndAnotherProgramsFilesStay) {
  const TempFolder runtime;
  const pid_t reader = 4242;
  RuntimeFolderTidy tidy(runtime.Path());
  fs::create_directories(runtime.Path() / "webkitgtk");
  fs::create_directories(runtime.Path() / ".flatpak" / "webkit-4242-4");
  std::ofstream(runtime.Path() / ".flatpak" / "webkit-4242-4" / "bwrapinfo.json") << "{}";
  fs::create_directories(runtime.Path() / ".flatpak" / "webkit-42421-4");  // another process's, whose number begins alike

  const pid_t proxy = BindInChild(runtime.Path() / "webkitgtk" / "bus-proxy-1");
  const pid_t replaced = BindInChild(runtime.Path() / "webkitgtk" / "bus-proxy-2");
  const pid_t someoneElse = BindInChild(runtime.Path() / "webkitgtk" / "theirs");
  ASSERT_GT(proxy, 0);
  ASSERT_GT(replaced, 0);
  ASSERT_GT(someoneElse, 0);
  tidy.NoteHeldBy({proxy, replaced});
  End(proxy);
  End(replaced);
  End(someoneElse);
  // After it was noted, another program put a file of its own at one path.
  fs::remove(runtime.Path() / "webkitgtk" / "bus-proxy-2");
  std::ofstream(runtime.Path() / "webkitgtk" / "bus-proxy-2") << "theirs";

  tidy.Tidy(reader);
  EXPECT_FALSE(fs::exists(runtime.Path() / "webkitgtk" / "bus-proxy-1")) << "its proxy's socket is left";
  EXPECT_TRUE(fs::exists(runtime.Path() / "webkitgtk" / "bus-proxy-2")) << "a file put in its place was removed";
  EXPECT_TRUE(fs::exists(runtime.Path() / "webkitgtk" / "theirs")) << "another program's socket was removed";
  EXPECT_TRUE(fs::is_directory(runtime.Path() / "webkitgtk"));
  EXPECT_FALSE(fs::exists(runtime.Path() / ".flatpak" / "webkit-4242-4")) << "its sandbox notes are left";
  EXPECT_TRUE(fs::exists(runtime.Path() / ".flatpak" / "webkit-42421-4"));
}

TEST(OwnFiles, TheEnginesFoldersGoWhenTheyWereNotThereAndNothingElseIsInThem) {
  const TempFolder runtime;
  fs::create_directories(runtime.Path() / "webkitgtk");
  RuntimeFolderTidy tidy(runtime.Path());  // webkitgtk was there, .flatpak was not
  fs::create_directories(runtime.Path() / ".flatpak" / "webkit-7-1");
  tidy.Tidy(7);
  EXPECT_FALSE(fs::exists(runtime.Path() / ".flatpak")) << "made by the program and empty again";
  EXPECT_TRUE(fs::exists(runtime.Path() / "webkitgtk")) << "it was there at the start";

  RuntimeFolderTidy again(runtime.Path());
  fs::create_directories(runtime.Path() / ".flatpak" / "webkit-8-1");
  fs::create_directories(runtime.Path() / ".flatpak" / "theirs");
  again.Tidy(8);
  EXPECT_TRUE(fs::exists(runtime.Path() / ".flatpak" / "theirs"));
  EXPECT_FALSE(fs::exists(runtime.Path() / ".flatpak" / "webkit-8-1"));
}

TEST(OwnFiles, MappedFilesAreReadFromTheMapsOfAProcess) {
  const std::string maps =
      "7f0000000000-7f0000001000 rw-s 00000000 00:2a 31 /run/user/1/dconf/user\n"
      "7f0000002000-7f0000003000 r--s 00000000 00:2a 31 /run/user/1/dconf/user\n"
      "7f0000004000-7f0000005000 r--p 00000000 08:01 77 /usr/lib/libc.so.6\n"
      "7f0000006000-7f0000007000 rw-s 00000000 00:2a 32 /run/user/1/gone (deleted)\n"
      "7f0000008000-7f0000009000 rw-p 00000000 00:00 0 [heap]\n"
      "7f000000a000-7f000000b000 rw-s 00000000 00:2a 33 /run/user/1/a name with spaces\n";
  EXPECT_EQ(FilesMapped(maps, "/run/user/1"),
            (std::vector<std::pair<fs::path, unsigned long>>{{"/run/user/1/dconf/user", 31},
                                                             {"/run/user/1/a name with spaces", 33}}));
}

pid_t MapInChild(const fs::path& path) {
  return InChild([&] {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    return fd >= 0 && ftruncate(fd, 2) == 0 &&
           mmap(nullptr, 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) != MAP_FAILED;
  });
}

TEST(OwnFiles, ASharedFileItsProcessesMadeGoesUnlessAnotherProgramMapsItToo) {
  for (const bool sharedWithAnother : {false, true}) {
    SCOPED_TRACE(sharedWithAnother ? "another program maps it too" : "only its own processes map it");
    const TempFolder runtime;
    RuntimeFolderTidy tidy(runtime.Path());
    fs::create_directories(runtime.Path() / "dconf");
    const auto notice = runtime.Path() / "dconf" / "user";
    const pid_t network = MapInChild(notice);
    ASSERT_GT(network, 0);
    const pid_t another = sharedWithAnother ? MapInChild(notice) : 0;
    tidy.NoteHeldBy({network});
    End(network);
    tidy.Tidy(1);
    EXPECT_EQ(fs::exists(notice), sharedWithAnother);
    EXPECT_EQ(fs::exists(runtime.Path() / "dconf"), sharedWithAnother);
    if (another > 0) End(another);
  }
  // One that was there at the start is another program's, however it is held.
  const TempFolder runtime;
  fs::create_directories(runtime.Path() / "dconf");
  std::ofstream(runtime.Path() / "dconf" / "user") << "x";
  RuntimeFolderTidy tidy(runtime.Path());
  const pid_t network = MapInChild(runtime.Path() / "dconf" / "user");
  ASSERT_GT(network, 0);
  tidy.NoteHeldBy({network});
  End(network);
  tidy.Tidy(1);
  EXPECT_TRUE(fs::exists(runtime.Path() / "dconf" / "user"));
}

// Whether something has appeared where the tidy watches, within a moment.
bool SeesAChange(const RuntimeFolderTidy& tidy) {
  pollfd ready{tidy.Changes(), POLLIN, 0};
  return poll(&ready, 1, 200) == 1;
}

// A name that inotify gives is one in the folder of the watch that saw it:
// a folder made in one of the runtime folder's folders (the sandbox's note
// folder for a web process) is watched where it is, so that what appears
// in it is seen, and nothing of that name in the runtime folder is watched
// in its place.
TEST(OwnFiles, AFolderMadeInOneOfTheFoldersIsWatchedWhereItIs) {
  const TempFolder runtime;
  RuntimeFolderTidy tidy(runtime.Path());
  tidy.StartWatching();
  ASSERT_GE(tidy.Changes(), 0);
  fs::create_directories(runtime.Path() / ".flatpak");
  ASSERT_TRUE(SeesAChange(tidy));
  tidy.ReadChanges();
  fs::create_directories(runtime.Path() / ".flatpak" / "webkit-1-1");
  ASSERT_TRUE(SeesAChange(tidy));
  tidy.ReadChanges();
  EXPECT_FALSE(SeesAChange(tidy));
  std::ofstream(runtime.Path() / ".flatpak" / "webkit-1-1" / "bwrapinfo.json") << "{}";
  EXPECT_TRUE(SeesAChange(tidy)) << "what appeared in the sandbox's note folder was not seen";
  tidy.ReadChanges();
  EXPECT_GE(tidy.MillisecondsToNote(), 0) << "no note is due after it appeared";
}

// What one tidy noted, told as text to another of the same folder (the
// launcher's, which tidies should the supervisor be killed), is tidied there
// alike, and only while it is still the same file.
TEST(OwnFiles, NotesToldToAnotherTidyAreTidiedThereAlike) {
  const TempFolder runtime;
  RuntimeFolderTidy launchers(runtime.Path());
  RuntimeFolderTidy supervisors(runtime.Path());
  std::vector<std::string> told;
  supervisors.TellNotes([&](const NotedFile& file) { told.push_back(ToText(file)); });
  fs::create_directories(runtime.Path() / "webkitgtk");
  const pid_t proxy = BindInChild(runtime.Path() / "webkitgtk" / "bus proxy 1");
  const pid_t other = BindInChild(runtime.Path() / "webkitgtk" / "bus-proxy-2");
  ASSERT_GT(proxy, 0);
  ASSERT_GT(other, 0);
  supervisors.NoteHeldBy({proxy, other});
  End(proxy);
  End(other);
  ASSERT_EQ(told.size(), 2u);
  for (const std::string& text : told) {
    const auto file = NotedFileFromText(text);
    ASSERT_TRUE(file) << text;
    EXPECT_EQ(ToText(*file), text);
    launchers.Adopt(*file);
  }
  EXPECT_EQ(NotedFileFromText("0 1 2 3 4 5 relative/path"), std::nullopt);
  EXPECT_EQ(NotedFileFromText("garbled"), std::nullopt);
  // The supervisor was killed before it tidied; meanwhile another program
  // put a file of its own at one of the paths.
  fs::remove(runtime.Path() / "webkitgtk" / "bus-proxy-2");
  std::ofstream(runtime.Path() / "webkitgtk" / "bus-proxy-2") << "theirs";
  launchers.Tidy(std::nullopt);
  EXPECT_FALSE(fs::exists(runtime.Path() / "webkitgtk" / "bus proxy 1"));
  EXPECT_TRUE(fs::exists(runtime.Path() / "webkitgtk" / "bus-proxy-2")) << "a file put in its place was removed";
}

}  // namespace
