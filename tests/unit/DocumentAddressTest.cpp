/*
 * Checks the address built for Data/marvo.htm in the directory of a given executable, for two
 * styles of path. Windows paths come out with forward slashes and are otherwise unescaped, while
 * POSIX paths are percent-encoded so that GLib can turn the address back into the same file name.
 * BackslashToSlash is also checked by itself.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "../../document/DocumentAddress.h"
#include "Text.h"

namespace {

struct WindowsCase {
  const char* executable;  // in Windows-1251
  const char16_t* address;
};

TEST(DocumentAddress, WindowsPathsGiveTheAddressLetterForLetter) {
  const WindowsCase cases[] = {
      {"C:\\Reader\\viewer.exe", u"file:///C:/Reader/Data/marvo.htm"},
      {"C:\\Program Files\\Book Reader\\viewer.exe", u"file:///C:/Program Files/Book Reader/Data/marvo.htm"},
      // "D:\Книги\viewer.exe" under the Windows-1251 code page.
      {"D:\\\xCA\xED\xE8\xE3\xE8\\viewer.exe", u"file:///D:/Книги/Data/marvo.htm"},
      // A network path: "file:" and five slashes.
      {"\\\\server\\share\\viewer.exe", u"file://///server/share/Data/marvo.htm"},
      // The directory ends at a colon as well as at a backslash.
      {"C:viewer.exe", u"file:///C:Data/marvo.htm"},
      {"viewer.exe", u"file:///Data/marvo.htm"},
  };
  for (const WindowsCase& c : cases) {
    // The address is still in Windows-1251 bytes, so it is widened through that code page before
    // it is compared with the UTF-16 text.
    EXPECT_EQ(AnsiToWide(DocumentAddress(c.executable), "WINDOWS-1251"), c.address) << c.executable;
  }
}

TEST(BackslashToSlash, ReplacesEveryBackslashAndLeavesTheArgument) {
  const std::pair<AnsiString, AnsiString> cases[] = {
      {"", ""},
      {"no backslash / here", "no backslash / here"},
      {"\\", "/"},
      {"\\\\\\", "///"},
      {"a\\b\\\\c\\", "a/b//c/"},
  };
  for (const auto& [input, expected] : cases) {
    // A named copy, so that the second expectation can notice a change made to the argument.
    const AnsiString argument = input;
    EXPECT_EQ(BackslashToSlash(argument), expected);
    EXPECT_EQ(argument, input);
  }
}

// The address of a POSIX path must lead the engine back to exactly that file.
std::string FileOfAddress(const std::string& address) {
  // GLib returns a newly allocated string, or null for an address it rejects; g_free accepts both.
  char* file = g_filename_from_uri(address.c_str(), nullptr, nullptr);
  std::string out = file ? file : "<not a file address>";
  g_free(file);
  return out;
}

// The percent sign itself has to be escaped: a directory really named %41 becomes %2541, because a
// bare %41 would decode to A and lead to another directory. A backslash is an ordinary character
// in a POSIX name, so it becomes %5C and not a slash.
TEST(DocumentAddress, PosixPathsLeadBackToTheFileBesideTheExecutable) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/marvo/marvo-viewer", "file:///opt/marvo/Data/marvo.htm"},
      {"/home/u/C# books/marvo-viewer", "file:///home/u/C%23%20books/Data/marvo.htm"},
      {"/home/u/100%/marvo-viewer", "file:///home/u/100%25/Data/marvo.htm"},
      {"/home/u/%41/marvo-viewer", "file:///home/u/%2541/Data/marvo.htm"},
      {"/home/u/why?/marvo-viewer", "file:///home/u/why%3F/Data/marvo.htm"},
      {"/home/u/\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8/marvo-viewer",
       "file:///home/u/%D0%9A%D0%BD%D0%B8%D0%B3%D0%B8/Data/marvo.htm"},
      {"/x/a\\b/marvo-viewer", "file:///x/a%5Cb/Data/marvo.htm"},
      {"/marvo-viewer", "file:///Data/marvo.htm"},
  };
  for (const auto& [executable, address] : cases) {
    const AnsiString built = DocumentAddress(executable);
    EXPECT_EQ(built, address) << executable;
    const std::string exe = executable;
    // The + 1 keeps the slash in the directory part, so /marvo-viewer leaves / and the file is
    // /Data/marvo.htm.
    EXPECT_EQ(FileOfAddress(built), exe.substr(0, exe.rfind('/') + 1) + "Data/marvo.htm");
  }
}

TEST(DocumentAddress, BytesThatAreNotUtf8StayRecoverable) {
  const AnsiString built = DocumentAddress("/tmp/\xFF\xFE/marvo-viewer");
  EXPECT_EQ(built, "file:///tmp/%FF%FE/Data/marvo.htm");
  EXPECT_EQ(FileOfAddress(built), "/tmp/\xFF\xFE/Data/marvo.htm");
}

}  // namespace
