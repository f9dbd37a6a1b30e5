/*
 * Tests how local files are turned into what the web view is served: the rewriting of addresses
 * between two schemes, the content type and bytes of a file, the page made for a folder, and the
 * refusal of what is no document. The fixture turns a path into a file address and passes it to
 * ServeLocalFile, whose result holds either a failure or a type with bytes. The opening step is
 * also tested alone through OpenCheckedFile, where the caller has to close the descriptor it gets.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "LocalFiles.h"
#include "ServedFiles.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::string AddressOf(const fs::path& path) {
  // GLib escapes the path, as a space to %20, and allocates the result, which has to go back
  // through g_free. The path must be absolute: for a relative one GLib returns null, which a
  // std::string cannot be made from.
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

TEST(ServedFiles, ALocalAddressIsServedUnderTheProgramsSchemeWithItsPathQueryAndFragmentUnchanged) {
  struct Case {
    const char* file;
    const char* served;
  };
  const Case both[] = {
      {"file:///home/u/doc.htm", "marvo-file:///home/u/doc.htm"},
      {"file:///home/u/%D0%BF.htm?q=1#part", "marvo-file:///home/u/%D0%BF.htm?q=1#part"},
      {"file://localhost/a.htm", "marvo-file://localhost/a.htm"},
  };
  for (const Case& c : both) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ServedAddressOf(c.file), c.served);
    EXPECT_EQ(FileAddressOf(c.served), c.file);
  }
  // The scheme is recognised in either case but written back in lower case, so these two do not
  // survive a round trip and stand apart from the table.
  EXPECT_EQ(ServedAddressOf("FILE:///a.htm"), "marvo-file:///a.htm");
  EXPECT_EQ(FileAddressOf("MARVO-FILE:///a.htm"), "file:///a.htm");
  // Everything else is left as it is, both ways.
  for (const char* other : {"http://example.org/file:///a", "filex:///a", "file", "marvo:failure/1", "about:blank",
                            "marvo-filex:///a", "mailto:file@example.org", ""}) {
    // Several of these are near misses: a scheme that only begins with the right letters, the bare
    // word without a colon, and a file address inside another one.
    SCOPED_TRACE(other);
    EXPECT_EQ(ServedAddressOf(other), other);
    EXPECT_EQ(FileAddressOf(other), other);
  }
}

class Served : public ::testing::Test {
 protected:
  // The size limit can be lowered, which lets a file of a few kilobytes stand for one that is too
  // large.
  ServedFile Serve(const fs::path& path, std::size_t largest = kLargestServedFile) {
    return ServeLocalFile(AddressOf(path), largest);
  }
  TempFolder temp_;
};

TEST_F(Served, ADocumentItsTextsPicturesAndFoldersComeWithWhatTheyAre) {
  const fs::path root = temp_.Path();
  fs::create_directories(root / "pictures");
  // "Привет" in Windows-1251, and in UTF-8.
  std::ofstream(root / "page.htm", std::ios::binary) << "<p>\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xCA\xE0\xEA \xE4\xE5\xEB\xE0?</p>";
  std::ofstream(root / "notes.txt", std::ios::binary) << "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80";
  // A declared character set wins over the one that the bytes would suggest.
  std::ofstream(root / "declared.htm", std::ios::binary) << "<meta charset='koi8-r'><p>\xF0\xD2\xC9\xD7\xC5\xD4</p>";
  // The length of 16 is given because zero bytes follow the eight-byte signature and would
  // otherwise end the string there.
  std::ofstream(root / "pictures" / "one.png", std::ios::binary)
      << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  std::ofstream(root / "style.css") << "p { color: red }";
  std::ofstream(root / "empty.htm");
  struct Case {
    const char* name;
    const char* type;
  };
  // The style sheet is plain ASCII and empty.htm has no bytes at all, so neither tells its
  // character set, and both are expected to get windows-1251.
  const Case cases[] = {
      {"page.htm", "text/html; charset=windows-1251"},
      {"notes.txt", "text/plain; charset=utf-8"},
      {"declared.htm", "text/html; charset=koi8-r"},
      {"pictures/one.png", "image/png"},
      {"style.css", "text/css; charset=windows-1251"},
      {"empty.htm", "text/html; charset=windows-1251"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServedFile served = Serve(root / c.name);
    ASSERT_FALSE(served.Failure);
    EXPECT_EQ(served.ContentType, c.type);
    std::ifstream in(root / c.name, std::ios::binary);
    // The bytes must come through unconverted. Only the content type tells the reader how to
    // decode them.
    EXPECT_EQ(served.Bytes, std::string(std::istreambuf_iterator<char>(in), {}));
  }

  // A folder: a page of its entries, folders marked, each a link into it.
  std::ofstream(root / "pictures" / "two words.png") << "x";
  fs::create_directories(root / "pictures" / "older");
  const ServedFile folder = Serve(root / "pictures");
  ASSERT_FALSE(folder.Failure);
  EXPECT_EQ(folder.ContentType, "text/html; charset=utf-8");
  // The address ends in "pictures" without a slash, so a browser resolves "./" against the folder
  // above. The links must therefore repeat the folder's name, which the address with a slash at
  // its end does not need.
  const auto one = folder.Bytes.find("href=\"./pictures/one.png\"");
  const auto older = folder.Bytes.find("href=\"./pictures/older/\"");
  const auto two = folder.Bytes.find("href=\"./pictures/two%20words.png\"");
  EXPECT_NE(one, std::string::npos) << folder.Bytes;
  EXPECT_NE(older, std::string::npos) << folder.Bytes;
  EXPECT_NE(two, std::string::npos) << folder.Bytes;
  EXPECT_LT(older, one) << "folders first";
  EXPECT_LT(one, two);
  // With a slash at its end, the links are its own.
  EXPECT_NE(ServeLocalFile(AddressOf(root / "pictures") + "/").Bytes.find("href=\"./one.png\""), std::string::npos);
}

TEST_F(Served, WhatIsNoDocumentIsRefusedWithoutWaitingAndALargeFileIsNotRead) {
  const fs::path root = temp_.Path();
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here. The
  // time check below would catch that.
  mkfifo((root / "fifo.htm").c_str(), 0600);
  fs::create_symlink("/dev/zero", root / "zero.png");
  // Reached through a link, the FIFO must be refused just the same, so the decision has to rest on
  // the target.
  fs::create_symlink(root / "fifo.htm", root / "to-fifo.htm");
  std::ofstream(root / "big.htm") << std::string(4096, 'x');
  struct Case {
    fs::path path;
    LoadFailure why;
  };
  const Case cases[] = {
      {root / "fifo.htm", LoadFailure::NotADocument},
      {root / "to-fifo.htm", LoadFailure::NotADocument},
      {root / "zero.png", LoadFailure::NotADocument},
      {"/dev/zero", LoadFailure::NotADocument},
      {"/proc/self/status", LoadFailure::NotADocument},
      {"/proc/self/fd/0", LoadFailure::NotADocument},
      {"/sys/kernel/notes", LoadFailure::NotADocument},
      {root / "missing.htm", LoadFailure::Missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto start = std::chrono::steady_clock::now();
    const ServedFile served = Serve(c.path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(served.Failure);
    EXPECT_EQ(*served.Failure, c.why);
    EXPECT_TRUE(served.Bytes.empty());
  }
  // The limit is inclusive: 4096 bytes are too many for a limit of 4095 and are served at 4096.
  EXPECT_EQ(Serve(root / "big.htm", 4095).Failure, LoadFailure::Unreadable);
  EXPECT_FALSE(Serve(root / "big.htm", 4096).Failure);
  EXPECT_EQ(ServeLocalFile("file://elsewhere.example.org/etc/hosts").Failure, LoadFailure::NotLocal);
  // Root may read a file whatever its permissions, so the refusal can be seen only as another
  // user.
  if (geteuid() != 0) {
    std::ofstream(root / "closed.htm") << "x";
    fs::permissions(root / "closed.htm", fs::perms::none);
    EXPECT_EQ(Serve(root / "closed.htm").Failure, LoadFailure::NotPermitted);
  }
}

TEST(ServedFilesOpening, ADescriptorIsKeptOnlyForARegularFileOrAFolderOnAnOrdinaryFileSystem) {
  TempFolder temp;
  const fs::path root = temp.Path();
  mkfifo((root / "fifo").c_str(), 0600);
  std::ofstream(root / "page.htm") << "12345";
  struct Case {
    fs::path path;
    bool kept;
    LocalFileKind kind;
    std::size_t size;
  };
  const Case cases[] = {
      {root / "page.htm", true, LocalFileKind::Regular, 5},
      {root, true, LocalFileKind::Folder, 0},
      {root / "fifo", false, {}, 0},
      {"/dev/null", false, {}, 0},
      {"/proc/self/status", false, {}, 0},
      {"/proc", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Both results start with values that would fail the checks below, so a page that passes shows
    // they were really filled in.
    LocalFileKind kind = LocalFileKind::Missing;
    std::size_t size = 99;
    const int fd = OpenCheckedFile(c.path, kind, size);
    EXPECT_EQ(fd >= 0, c.kept);
    if (fd < 0) {
      // A refusal by kind is reported as ENOTSUP, which callers can tell from the error of an open
      // that failed.
      EXPECT_EQ(errno, ENOTSUP);
      continue;
    }
    EXPECT_EQ(kind, c.kind);
    if (kind == LocalFileKind::Regular) {
      EXPECT_EQ(size, c.size);
    }
    close(fd);
  }
}

}  // namespace
