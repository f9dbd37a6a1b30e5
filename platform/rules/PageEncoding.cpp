/*
 * Works out a file's encoding from its leading bytes, and tells pages from plain text.
 * DecideEncoding tries byte-order marks, then for a page the markup (DeclaredInPage, which reads
 * tags through AttributeReader), then uchardet on a sample, then the default; the first answer
 * ends the search. Names from the markup and from the detector both go through EncodingLabel, so
 * one that kLabels lacks counts as no answer and the search goes on. No state outlives a call, and
 * the views point into the caller's bytes, which must stay alive meanwhile.
 */
#include "PageEncoding.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

namespace {

// The cast matters: std::tolower is undefined for negative values, which bytes beyond ASCII are
// where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string Lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

// Only the text is lowered, so the ending must be passed in lower case or it never matches.
bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && Lowered(text.substr(text.size() - ending.size())) == ending;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The names of the encodings the reader knows, each under the label the web
// gives it: the WHATWG labels, and the names the detector reports.
constexpr std::pair<const char*, const char*> kLabels[] = {
    {"utf-8", "utf-8"},
    {"utf8", "utf-8"},
    {"unicode-1-1-utf-8", "utf-8"},
    {"utf-16", "utf-16le"},
    {"utf-16le", "utf-16le"},
    {"utf-16be", "utf-16be"},
    {"windows-1251", "windows-1251"},
    {"cp1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    {"koi8-r", "koi8-r"},
    {"koi8", "koi8-r"},
    {"koi", "koi8-r"},
    {"cskoi8r", "koi8-r"},
    {"koi8-u", "koi8-u"},
    {"koi8-ru", "koi8-u"},
    {"ibm866", "ibm866"},
    {"cp866", "ibm866"},
    {"866", "ibm866"},
    {"csibm866", "ibm866"},
    {"iso-8859-5", "iso-8859-5"},
    {"iso8859-5", "iso-8859-5"},
    {"iso_8859-5", "iso-8859-5"},
    {"cyrillic", "iso-8859-5"},
    {"csisolatincyrillic", "iso-8859-5"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"maccyrillic", "x-mac-cyrillic"},
    {"windows-1252", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"ascii", "windows-1252"},
    {"windows-1250", "windows-1250"},
    {"iso-8859-2", "iso-8859-2"},
    {"windows-1253", "windows-1253"},
    {"iso-8859-7", "iso-8859-7"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"shift_jis", "shift_jis"},
    {"euc-jp", "euc-jp"},
    {"gb18030", "gb18030"},
};

// Strips blanks and quotes in any mix, paired or not. The result is a view into the argument, not
// a copy.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '"' || text.front() == '\'')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  return text;
}

// A tag's attributes, read as the page's prescan reads them: name, an
// optional "=" and a value, quoted or not. Ends at the tag's ">".
class AttributeReader {
 public:
  AttributeReader(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  // Reads one attribute, its name lowered and its value as written; an attribute without "="
  // yields an empty value. Each true return has consumed at least one character (a stray "=" gives
  // an empty name), so a loop over Next ends.
  bool Next(std::string& name, std::string& value) {
    name.clear();
    value.clear();
    while (at_ < text_.size() && (IsBlank(text_[at_]) || text_[at_] == '/')) ++at_;
    // The position stays on the ">" rather than past it, so further calls keep returning false.
    if (at_ >= text_.size() || text_[at_] == '>') return false;
    while (at_ < text_.size() && !IsBlank(text_[at_]) && text_[at_] != '=' && text_[at_] != '>' &&
           !(text_[at_] == '/' && !name.empty())) {
      name += Lower(text_[at_++]);
    }
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    if (at_ >= text_.size() || text_[at_] != '=') return true;
    ++at_;
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
      // A quoted value runs to the same quote character, so a ">" or the other quote inside
      // belongs to it; unclosed, it runs to the end of the text.
      const char quote = text_[at_++];
      while (at_ < text_.size() && text_[at_] != quote) value += text_[at_++];
      if (at_ < text_.size()) ++at_;
    } else {
      while (at_ < text_.size() && !IsBlank(text_[at_]) && text_[at_] != '>') value += text_[at_++];
    }
    return true;
  }

  std::size_t Position() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_;
};

// The encoding a content attribute ("text/html; charset=koi8-r") names.
std::string CharsetInContent(std::string_view content) {
  const std::string lowered = Lowered(content);
  const std::size_t at = lowered.find("charset");
  if (at == std::string::npos) return {};
  // 7 is the length of "charset". In "text/html; charset=koi8-r" the word is at 11, so i becomes
  // 18, the "=", and the value starts at 19.
  std::size_t i = at + 7;
  while (i < lowered.size() && IsBlank(lowered[i])) ++i;
  if (i >= lowered.size() || lowered[i] != '=') return {};
  // Lowering goes byte for byte, so an index found in the lowered copy fits the original too.
  std::string_view rest = std::string_view(content).substr(i + 1);
  rest = Trimmed(rest);
  const std::size_t end = rest.find_first_of(" \t\r\n;\"'");
  return std::string(rest.substr(0, end));
}

// The encoding the page's first bytes declare in a <meta> (or, for XHTML,
// in the XML declaration); empty where they declare none the reader knows.
// Comments are passed over, as the page's own prescan passes them.
std::string DeclaredInPage(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096));
  if (head.substr(0, 5) == "<?xml") {
    // Without a "?>" in the head, end is npos and both substr calls below take the whole head.
    const std::size_t end = head.find("?>");
    const std::string declaration = Lowered(head.substr(0, end));
    const std::size_t at = declaration.find("encoding");
    if (at != std::string::npos) {
      // The reader starts on the word "encoding" itself, so its first attribute is the one wanted.
      // A name that EncodingLabel does not know falls through to the <meta> scan.
      AttributeReader reader(head.substr(0, end), at);
      std::string name, value;
      if (reader.Next(name, value) && name == "encoding") {
        if (std::string label = EncodingLabel(value); !label.empty()) return label;
      }
    }
  }
  std::size_t i = 0;
  while ((i = head.find('<', i)) != std::string_view::npos) {
    if (head.substr(i, 4) == "<!--") {
      const std::size_t end = head.find("-->", i + 4);
      // An unclosed comment swallows the rest of the head, so no later <meta> counts.
      if (end == std::string_view::npos) return {};
      i = end + 3;
      continue;
    }
    // A blank or slash must follow the name, so that "<metadata" is not taken for a <meta>.
    if (Lowered(head.substr(i, 5)) != "<meta" || i + 5 >= head.size() ||
        !(IsBlank(head[i + 5]) || head[i + 5] == '/')) {
      ++i;
      continue;
    }
    AttributeReader reader(head, i + 5);
    std::string name, value, charset, content;
    bool contentType = false;
    while (reader.Next(name, value)) {
      // The first value that is not empty wins. Everything is gathered before judging, because
      // http-equiv may come after content in the tag.
      if (name == "charset" && charset.empty()) charset = value;
      if (name == "http-equiv" && Lowered(Trimmed(value)) == "content-type") contentType = true;
      if (name == "content" && content.empty()) content = value;
    }
    std::string declared = charset;
    if (declared.empty() && contentType) declared = CharsetInContent(content);
    if (!declared.empty()) {
      // A page that can say so in ASCII is not in UTF-16, whatever it says.
      if (std::string label = EncodingLabel(declared); !label.empty()) {
        return label.rfind("utf-16", 0) == 0 ? "utf-8" : label;
      }
    }
    // Goes on from where the reader stopped, so a "<" inside a quoted attribute value is not taken
    // for a new tag.
    i = std::max(reader.Position(), i + 1);
  }
  return {};
}

struct DetectorFree {
  void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

// The part of the bytes the detector is given: from a little before the
// first byte beyond ASCII, ended after an ASCII byte so that no character
// is cut in two; empty where every byte is ASCII.
std::string_view DetectorSample(std::string_view bytes) {
  const auto high = std::find_if(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
  if (high == bytes.end()) return {};
  const std::size_t first = static_cast<std::size_t>(high - bytes.begin());
  // Keeps up to 1024 bytes of lead-in: a first high byte at 5000 starts the sample at 3976, one at
  // 300 starts it at 0.
  const std::size_t from = first > 1024 ? first - 1024 : 0;
  std::string_view sample = bytes.substr(from, kDetectorSample);
  // Only a sample cut short of the data's end needs trimming. The separator must lie beyond the
  // first high byte, or trimming would leave nothing but ASCII; with no such separator the sample
  // stays as cut.
  if (from + sample.size() < bytes.size()) {
    const std::size_t ascii = sample.find_last_of("\n\r\t >;.,");
    if (ascii != std::string_view::npos && ascii > first - from) sample = sample.substr(0, ascii + 1);
  }
  return sample;
}

// What the universal detector makes of the bytes: a label, or empty where
// it is unsure or finds only ASCII.
std::string Detected(std::string_view bytes) {
  bytes = DetectorSample(bytes);
  if (bytes.empty()) return {};
  std::unique_ptr<uchardet, DetectorFree> detector(uchardet_new());
  if (!detector) return {};
  if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return {};
  // Tells the detector that the input is complete, which it needs before its verdict is asked for.
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  if (!name || !*name) return {};
  // The name belongs to the detector, so it is copied while the detector still lives.
  const std::string lowered = Lowered(name);
  // kLabels maps these names to windows-1252; without this check an ASCII verdict would pass for
  // that encoding instead of leaving the default to apply.
  if (lowered == "ascii" || lowered == "us-ascii") return {};
  return EncodingLabel(lowered);
}

}  // namespace

// Trims and lowers the name, then wants an exact match: " CP1251 " gives "windows-1251", and plain
// "utf-16" gives "utf-16le".
std::string EncodingLabel(std::string_view declared) {
  const std::string name = Lowered(Trimmed(declared));
  for (const auto& [label, web] : kLabels) {
    if (name == label) return web;
  }
  return {};
}

bool ReadsAsPage(std::string_view path, std::string_view bytes) {
  for (const char* ending : {".htm", ".html", ".shtml", ".xhtml", ".xht"}) {
    if (EndsWith(path, ending)) return true;
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Any other ending settles it as plain text, whatever the bytes. The search starts at 1 so that
  // a leading dot is no ending: "notes.txt" stops here, ".notes" is judged by its content.
  if (name.find('.', 1) != std::string_view::npos) return false;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const auto first = std::find_if_not(bytes.begin(), bytes.end(), IsBlank);
  // Empty or wholly blank content is not a page.
  return first != bytes.end() && *first == '<';
}

PageEncoding DecideEncoding(std::string_view bytes, bool html) {
  bytes = bytes.substr(0, std::min(bytes.size(), kEncodingSample));
  // Marks come before the markup and count for plain text too. substr shortens at the end of the
  // data, so files of fewer than three bytes simply fail to match.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return {"utf-8", EncodingSource::Declared};
  if (bytes.substr(0, 2) == "\xFF\xFE") return {"utf-16le", EncodingSource::Declared};
  if (bytes.substr(0, 2) == "\xFE\xFF") return {"utf-16be", EncodingSource::Declared};
  // In plain text a <meta> is only text, so it must not decide the encoding.
  if (html) {
    if (std::string declared = DeclaredInPage(bytes); !declared.empty()) return {declared, EncodingSource::Declared};
  }
  if (std::string detected = Detected(bytes); !detected.empty()) return {detected, EncodingSource::Detected};
  return {kDefaultPageEncoding, EncodingSource::Default};
}
