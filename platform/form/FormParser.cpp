/*
 * Parses a textual form description into a tree by recursive descent, with a single position
 * moving forward through the text. ParseObject reads a header, then properties and nested objects
 * until the matching end, calling itself for each child; Value picks the kind of a property from
 * its first character. Failures go through Fail, which adds the line of the current position. The
 * parser holds a view, so the text must outlive it; the resulting tree has its own copies.
 */
#include "FormParser.h"

#include <cctype>
#include <charconv>

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  TObjectDescription ParseObject() {
    SkipSpace();
    ExpectWord("object");
    TObjectDescription object;
    object.line = Line();
    object.name = Identifier();
    SkipSpace();
    Expect(':');
    object.className = Identifier();
    for (;;) {
      SkipSpace();
      // PeekWord leaves the position alone, so a word that is neither end nor object can be read
      // again as a property name. Those two words therefore cannot name a property.
      const std::string word = PeekWord();
      if (word == "end") {
        ExpectWord("end");
        return object;
      }
      if (word == "object") {
        object.children.push_back(ParseObject());
        continue;
      }
      // Properties and children go to separate lists: each keeps its stored order, but how they
      // were interleaved is lost.
      TPropertyDescription property;
      property.line = Line();
      property.name = Identifier();
      SkipSpace();
      Expect('=');
      property.value = Value();
      object.properties.push_back(std::move(property));
    }
  }

  // ParseObject stops right after the root's end, so trailing text has to be looked for
  // separately; white space is allowed.
  void ExpectEnd() {
    SkipSpace();
    if (pos_ != text_.size()) Fail("text after the last end");
  }

 private:
  int Line() const {
    int line = 1;
    // Lines are counted from the start of the text on each call, the comparison adding 1 per
    // newline before the position.
    for (size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
    return line;
  }

  [[noreturn]] void Fail(const std::string& what) const { throw FormDescriptionError(Line(), what); }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The zero at the end matches none of the expected characters, but loops that wait for a closing
  // character must test AtEnd themselves.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  void SkipSpace() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek()))) ++pos_;
  }

  void Expect(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++pos_;
  }

  static bool IsIdentChar(char c) {
    // The dot belongs to a name, so Font.Name is read as one property name.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  }

  std::string PeekWord() const {
    size_t end = pos_;
    while (end < text_.size() && IsIdentChar(text_[end])) ++end;
    return std::string(text_.substr(pos_, end - pos_));
  }

  void ExpectWord(const char* word) {
    // Whole words are compared: objects does not pass for object.
    if (PeekWord() != word) Fail(std::string("'") + word + "' expected");
    pos_ += std::char_traits<char>::length(word);
  }

  std::string Identifier() {
    SkipSpace();
    if (!std::isalpha(static_cast<unsigned char>(Peek())) && Peek() != '_') Fail("name expected");
    std::string word = PeekWord();
    pos_ += word.size();
    return word;
  }

  std::int64_t Number() {
    size_t end = pos_;
    if (end < text_.size() && (text_[end] == '-' || text_[end] == '+')) ++end;
    while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
    std::int64_t value = 0;
    // from_chars takes a minus but not a plus, so a leading plus is stepped over. A sign without
    // digits fails, as does a value beyond 64 bits.
    const char* first = text_.data() + pos_ + (Peek() == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(first, text_.data() + end, value);
    if (ec != std::errc() || ptr != text_.data() + end) Fail("number expected");
    pos_ = end;
    return value;
  }

  // 'quoted' parts with '' for a quote, #n for the byte n, joined by
  // adjacency or by + across lines.
  std::string StringValue() {
    std::string out;
    for (;;) {
      if (Peek() == '\'') {
        ++pos_;
        for (;;) {
          if (AtEnd() || Peek() == '\n') Fail("unterminated string");
          char c = text_[pos_++];
          if (c == '\'') {
            // A doubled quote is one quote in the text, so 'it''s' gives it's; a single one closes
            // this part.
            if (Peek() == '\'') {
              out += '\'';
              ++pos_;
              continue;
            }
            break;
          }
          out += c;
        }
      } else if (Peek() == '#') {
        ++pos_;
        const std::int64_t code = Number();
        if (code < 0 || code > 255) Fail("character code out of range");
        out += static_cast<char>(code);
      } else {
        // Looks past white space for a plus that joins another part. If none follows, the position
        // goes back to just after the string, leaving what comes next to the caller. For example,
        // 'A'#66 + 'C' gives ABC.
        size_t save = pos_;
        SkipSpace();
        if (Peek() == '+') {
          ++pos_;
          SkipSpace();
          if (Peek() == '\'' || Peek() == '#') continue;
        }
        pos_ = save;
        return out;
      }
    }
  }

  TPropValue Value() {
    SkipSpace();
    TPropValue v;
    const char c = Peek();
    if (c == '\'' || c == '#') {
      v.kind = TPropValue::Kind::String;
      v.text = StringValue();
    } else if (c == '[') {
      ++pos_;
      v.kind = TPropValue::Kind::Set;
      SkipSpace();
      // The test comes before each item, so [] gives an empty set and a comma just before the
      // bracket is accepted.
      while (Peek() != ']') {
        v.items.push_back(Identifier());
        SkipSpace();
        if (Peek() == ',') {
          ++pos_;
          SkipSpace();
        } else if (Peek() != ']') {
          Fail("',' or ']' expected");
        }
      }
      ++pos_;
    } else if (c == '{') {
      ++pos_;
      v.kind = TPropValue::Kind::Binary;
      std::string digits;
      while (Peek() != '}') {
        // Peek gives a zero at the end, which is not the closing brace, so this test is what ends
        // the loop.
        if (AtEnd()) Fail("unterminated binary value");
        const char d = text_[pos_++];
        if (std::isxdigit(static_cast<unsigned char>(d))) {
          digits += d;
        } else if (!std::isspace(static_cast<unsigned char>(d))) {
          Fail("hex digit expected");
        }
      }
      ++pos_;
      // Two digits make a byte, with white space between them already dropped: 0A FF gives 10 and
      // 255.
      if (digits.size() % 2) Fail("odd number of hex digits");
      for (size_t i = 0; i < digits.size(); i += 2) {
        v.bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
      }
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') {
      const size_t start = pos_;
      v.kind = TPropValue::Kind::Integer;
      v.integer = Number();
      if (Peek() == '.') {
        ++pos_;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        v.kind = TPropValue::Kind::Float;
        // The number is read again from its sign, since the integer part alone cannot carry it:
        // -0.5 has left 0 in integer.
        v.real = std::stod(std::string(text_.substr(start, pos_ - start)));
      }
    } else {
      v.kind = TPropValue::Kind::Ident;
      v.text = Identifier();
    }
    return v;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

EReadError FormDescriptionError(int line, const std::string& what) {
  return EReadError("form description, line " + std::to_string(line) + ": " + what);
}

TObjectDescription ParseFormDescription(std::string_view text) {
  Parser parser(text);
  TObjectDescription root = parser.ParseObject();
  parser.ExpectEnd();
  return root;
}
