// Which encoding a local document or text file is read in. A declaration in
// the file (a byte-order mark; in a page, a <meta> charset or the XML
// declaration) always wins; where there is none, the file's bytes tell, as
// Mozilla's universal detector reads them; where they tell nothing (plain
// ASCII, or too little to go on), Windows-1251, the code page the reader's
// documents were written in.
//
// The engine is told the result as the encoding of a file that declares
// none, so that a declaration it finds itself, wherever it stands, still wins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr const char* kDefaultPageEncoding = "windows-1251";

// How much of a file is read to decide: enough to find its first letter
// beyond ASCII however much markup, script and English come before it.
inline constexpr std::size_t kEncodingSample = 1 << 20;
// How much of that the detector reads, from just before that first letter:
// far more than it needs to be sure, and little enough to take no time.
inline constexpr std::size_t kDetectorSample = 32 << 10;

enum class EncodingSource {
  // A byte-order mark, or the page's own declaration.
  Declared,
  // What the bytes show.
  Detected,
  // Neither: plain ASCII, or bytes the detector is unsure of.
  Default,
};

struct PageEncoding {
  // The encoding's name as the web knows it (a WHATWG label): "utf-8",
  // "windows-1251", "koi8-r", "ibm866", "iso-8859-5", "x-mac-cyrillic"...
  std::string Name;
  EncodingSource Source = EncodingSource::Default;
};

// The encoding of a file whose first bytes (up to kEncodingSample of them)
// are given; html: the file is a page, whose declarations count, rather than
// plain text.
PageEncoding DecideEncoding(std::string_view bytes, bool html);

// Whether the engine will read the file as a page rather than plain text:
// its name says so (.htm, .html, .shtml, .xhtml, .xht, any letter case), or,
// where its name has no such ending, its first character that is not blank
// opens a tag.
bool ReadsAsPage(std::string_view path, std::string_view bytes);

// The encoding named by a declaration, as the web knows it; empty when the
// name is none that the reader knows.
std::string EncodingLabel(std::string_view declared);
