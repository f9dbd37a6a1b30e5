/*
 * Tests the decisions about where the program may keep its files and whether a desktop session has
 * a message bus. The functions that look at environment variables are handed a lookup that answers
 * from a table row, so the process's own environment need not change. The folders, files and
 * socket those answers point at are real and live in temporary folders. Room on a disk is judged
 * from a filled-in statvfs instead, so no file system has to be full.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "PrivateFolders.h"
#include "SessionBus.h"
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
    // Rows that say nothing about TMPDIR get /tmp, so only their home and runtime values decide
    // the outcome. nullopt means the variable is not set, which differs from the empty string of
    // "home empty".
    std::optional<std::string> tmp = std::string("/tmp");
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
      {"TMPDIR a file", fine, fine, {{"TMPDIR", "tmp"}}, (root / "a file").string()},
      {"TMPDIR missing", fine, fine, {{"TMPDIR", "tmp"}}, (root / "gone").string()},
      {"TMPDIR fine", fine, fine, {}, fine},
      {"no TMPDIR: /tmp stands for it", fine, fine, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = FoldersNeedingStandIns([&](const char* name) -> const char* {
      const std::string variable = name;
      // Whatever is neither HOME nor TMPDIR is answered with the runtime value, so a further
      // variable asked for by FoldersNeedingStandIns would need a branch of its own here.
      const auto& value = variable == "HOME" ? c.home : variable == "TMPDIR" ? c.tmp : c.runtime;
      return value ? value->c_str() : nullptr;
    });
    EXPECT_EQ(found, c.standIns);
  }
}

TEST(PrivateFolders, AFullFileSystemIsAsGoodAsNone) {
  struct Case {
    const char* what;
    unsigned long blocks, blockSize, files, freeFiles;
    bool room;
  };
  // Room is blocks times block size: 4 x 4096 is 16,384 bytes and refused, 256 x 4096 is 1,048,576
  // and enough. A free file count of 0 refuses too, unless the total is also 0, which means the
  // file system keeps no such count.
  const Case cases[] = {
      {"plenty", 1000000, 4096, 100000, 90000, true},
      {"16 KiB left", 4, 4096, 100000, 90000, false},
      {"just a megabyte", 256, 4096, 100000, 64, true},
      {"space but no files left", 1000000, 4096, 100000, 0, false},
      {"a file system that counts no files", 1000000, 4096, 0, 0, true},
      {"nothing", 0, 4096, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct statvfs room {};
    room.f_bavail = c.blocks;
    room.f_frsize = c.blockSize;
    room.f_files = c.files;
    room.f_favail = c.freeFiles;
    EXPECT_EQ(HasRoomToWrite(room), c.room);
  }
}

}  // namespace

namespace {

TEST(SessionBus, ASessionHasABusWhereOneIsNamedOrItsSocketIsInTheRuntimeFolder) {
  const TempFolder withBus;
  const TempFolder withoutBus;
  std::ofstream(withoutBus.Path() / "bus") << "a file, not a socket";
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (withBus.Path() / "bus").string();
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // Binding creates the socket file in the folder. Nothing listens on it, so the expected answers
  // can rest only on the file being a socket, not on a connection that succeeds.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* what;
    const char* address;
    std::string runtime;
    bool bus;
  };
  const Case cases[] = {
      {"named", "unix:path=/run/user/1000/bus", "", true},
      {"its socket in the runtime folder", nullptr, withBus.Path().string(), true},
      {"named as empty, its socket there", "", withBus.Path().string(), true},
      {"a file of that name there", nullptr, withoutBus.Path().string(), false},
      {"no runtime folder", nullptr, "", false},
      {"a runtime folder that is not absolute", nullptr, "run/user/1000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SessionHasABus([&](const char* name) -> const char* {
                if (std::string(name) == "DBUS_SESSION_BUS_ADDRESS") return c.address;
                // An empty runtime in a row stands for an unset variable, whereas the bus address
                // keeps null and the empty string apart because both have rows.
                if (std::string(name) == "XDG_RUNTIME_DIR") return c.runtime.empty() ? nullptr : c.runtime.c_str();
                return nullptr;
              }),
              c.bus);
  }
  close(s);
}

}  // namespace
