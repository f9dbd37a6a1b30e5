/*
 * Checks how the encoding of a local file is decided, and whether the file is read as a page or as
 * plain text. A byte order mark or a known declaration decides first, then what the bytes look
 * like, and where they show nothing windows-1251 is taken; Source tells which of the three it was.
 * The samples are files of the same text in several encodings, wrapped in markup where a page is
 * needed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "PageEncoding.h"

namespace {

namespace fs = std::filesystem;

// The same Russian paragraph (and a Latin one) written in each encoding,
// converted from UTF-8 with iconv.
std::string Fixture(const std::string& name) {
  const fs::path path = fs::path(MARVO_ENCODING_FIXTURES) / name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  // A file that cannot be opened fails the stream, and an empty one is caught by its length. The
  // test is marked as failed but goes on with what was read.
  if (!in || out.str().empty()) ADD_FAILURE() << "no fixture " << path;
  return out.str();
}

// The head comes before the title, so a declaration or a long script passed in stands ahead of all
// other content.
std::string Page(const std::string& head, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head>" + head + "<title>x</title></head><body><p>" + body + "</p></body></html>\n";
}

TEST(PageEncoding, UndeclaredFilesAreReadInTheEncodingTheirBytesShow) {
  for (const char* name : {"utf-8", "windows-1251", "koi8-r", "ibm866", "iso-8859-5", "x-mac-cyrillic"}) {
    const std::string text = Fixture(std::string("paragraph.") + name + ".txt");
    SCOPED_TRACE(name);
    for (const bool html : {false, true}) {
      const std::string bytes = html ? Page("", text) : text;
      const PageEncoding decided = DecideEncoding(bytes, html);
      EXPECT_EQ(decided.Name, name) << (html ? "as a page" : "as text");
      EXPECT_EQ(decided.Source, EncodingSource::Detected);
    }
  }
  for (const char* name : {"utf-8", "windows-1252"}) {
    EXPECT_EQ(DecideEncoding(Fixture(std::string("latin.") + name + ".txt"), false).Name, name);
  }
}

TEST(PageEncoding, LettersFarDownInALongPageAreFoundAndStillDecide) {
  // Puts 300 KB of ASCII before the first Russian letter, so a look at only the start of the page
  // would find nothing to decide by.
  const std::string script = "<script>\n" + std::string(300 << 10, ' ') + "var x = 1;\n</script>\n";
  for (const char* name : {"koi8-r", "utf-8", "ibm866"}) {
    const std::string text = Fixture(std::string("paragraph.") + name + ".txt");
    std::string long_page;
    while (long_page.size() < (2 << 20)) long_page += "<p>" + text + "</p>\n";
    EXPECT_EQ(DecideEncoding(Page(script, text), true).Name, name) << "after 300 KB of script";
    EXPECT_EQ(DecideEncoding(long_page, true).Name, name) << "a page of 2 MB";
  }
}

TEST(PageEncoding, ADeclarationWinsOverWhatTheBytesShow) {
  const std::string koi8 = Fixture("paragraph.koi8-r.txt");
  const std::string utf8 = Fixture("paragraph.utf-8.txt");
  // In most rows the declaration contradicts the body, so a result taken from the bytes would
  // show. Names come back in one form: cp1251 as windows-1251, KOI8-R in lower case. A byte order
  // mark wins over a <meta>. The UTF-16 strings are given their length of 8, as they hold zero
  // bytes that would otherwise end them early.
  const struct {
    std::string bytes;
    bool html;
    const char* expected;
  } cases[] = {
      {Page("<meta charset=\"windows-1251\">", koi8), true, "windows-1251"},
      {Page("<META CHARSET=cp1251 />", koi8), true, "windows-1251"},
      {Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">", koi8), true,
       "windows-1251"},
      {Page("<meta content='text/html;charset=KOI8-R' http-equiv='content-type'>", utf8), true, "koi8-r"},
      {"<?xml version=\"1.0\" encoding=\"ibm866\"?>\n" + Page("", koi8), true, "ibm866"},
      {"\xEF\xBB\xBF" + Page("<meta charset=\"koi8-r\">", utf8), true, "utf-8"},
      {"\xEF\xBB\xBF" + utf8, false, "utf-8"},
      {std::string("\xFF\xFE<\0p\0>\0", 8), true, "utf-16le"},
      {std::string("\xFE\xFF\0<\0p\0>", 8), true, "utf-16be"},
      // An ASCII page cannot be in UTF-16, whatever it says.
      {Page("<meta charset=\"utf-16\">", utf8), true, "utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 90));
    const PageEncoding decided = DecideEncoding(c.bytes, c.html);
    EXPECT_EQ(decided.Name, c.expected);
    // Holds for byte order marks too, and for the page that claims UTF-16 and is read as UTF-8.
    EXPECT_EQ(decided.Source, EncodingSource::Declared);
  }
}

TEST(PageEncoding, WhatDeclaresNothingIsNotTakenForADeclaration) {
  const std::string koi8 = Fixture("paragraph.koi8-r.txt");
  // Each body is in KOI8-R and no row names that encoding, so koi8-r can only come from the bytes.
  // In the refresh row the charset stands in a content attribute that is not about the content
  // type, and so does not count.
  const struct {
    std::string bytes;
    bool html;
  } cases[] = {
      // In plain text a tag is text.
      {"<meta charset=\"utf-8\">\n" + koi8, false},
      // Commented out, or a name the reader does not know.
      {Page("<!-- <meta charset=\"utf-8\"> -->", koi8), true},
      {Page("<meta charset=\"no-such-encoding\">", koi8), true},
      // Not a <meta>, or one that names no encoding.
      {Page("<metadata charset=\"utf-8\">", koi8), true},
      {Page("<meta http-equiv=\"refresh\" content=\"5; charset=utf-8\">", koi8), true},
      {Page("<meta name=\"description\" content=\"charset\">", koi8), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 90));
    EXPECT_EQ(DecideEncoding(c.bytes, c.html).Name, "koi8-r");
  }
}

TEST(PageEncoding, WhereTheBytesSayNothingWindows1251IsTaken) {
  for (const std::string& bytes : {std::string(), std::string("plain ASCII text, nothing more\n"),
                                   Page("", "Only ASCII here: <b>bold</b> &copy; 2004")}) {
    const PageEncoding decided = DecideEncoding(bytes, true);
    EXPECT_EQ(decided.Name, "windows-1251");
    // Tells the fallback from a windows-1251 that was detected, which has the same name.
    EXPECT_EQ(decided.Source, EncodingSource::Default);
  }
}

TEST(PageEncoding, PagesAreToldFromTextByTheirNamesAndElseByTheirFirstCharacter) {
  // A known page extension decides in any letter case, even for an empty file, and another
  // extension means text even if a tag comes first. Only a name without an extension is judged by
  // its first character, after any byte order mark and blanks; the dot in /d.dir/README belongs to
  // the folder and is no extension.
  const struct {
    const char* path;
    const char* bytes;
    bool page;
  } cases[] = {
      {"/d/marvo.htm", "text", true},   {"/d/A.HTML", "", true},          {"/d/x.xhtml", "", true},
      {"/d/notes.txt", "<p>", false},   {"/d/read.me", "<html>", false},  {"/d/README", "  \n<html>", true},
      {"/d/README", "\xEF\xBB\xBF<p>", true}, {"/d/README", "plain", false}, {"/d.dir/README", "<p>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadsAsPage(c.path, c.bytes), c.page) << c.path << " " << c.bytes;
}

}  // namespace
