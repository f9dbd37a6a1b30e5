/*
 * Parses form text by recursive descent into a tree of descriptions, then builds live components
 * from such a tree. Parsing touches no form, so bad syntax is found before anything is created.
 * The reader then walks the tree depth first, and for each child it creates the object, names it,
 * gives it a parent, binds it to the form's field and sets its properties before going on to its
 * own children. Errors found here are raised as EReadError and nothing is rolled back, so a form
 * whose reading failed may be partly filled.
 */
#include "FormReader.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include "Exceptions.h"
#include "TCustomForm.h"
#include "TSpeedButton.h"
#include "TWebBrowser.h"

namespace {

// A cursor over text that it does not own, so the text must outlive the parser. Reading methods
// start at pos_ and leave it just past what they consumed. ParseObject, Identifier and Value skip
// leading space themselves; Expect, ExpectWord and Number do not.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Reads "object Name: Class", then properties and nested objects in any order up to the matching
  // "end". A nested object consumes its own "end" in the recursive call. Properties and children
  // go into separate lists, so the order within each list is kept but not how the two were
  // interleaved.
  TObjectDescription ParseObject() {
    SkipSpace();
    ExpectWord("object");
    TObjectDescription object;
    object.name = Identifier();
    SkipSpace();
    Expect(':');
    object.className = Identifier();
    for (;;) {
      SkipSpace();
      const std::string word = PeekWord();
      if (word == "end") {
        ExpectWord("end");
        return object;
      }
      if (word == "object") {
        object.children.push_back(ParseObject());
        continue;
      }
      // At the end of the text PeekWord gives an empty word, and Identifier then fails here, so a
      // missing "end" cannot keep the loop running.
      std::string name = Identifier();
      SkipSpace();
      Expect('=');
      object.properties.emplace_back(std::move(name), Value());
    }
  }

  void ExpectEnd() {
    SkipSpace();
    if (pos_ != text_.size()) Fail("text after the last end");
  }

 private:
  // The line is found by counting the newlines before the cursor, so the normal path need not
  // track it.
  [[noreturn]] void Fail(const std::string& what) const {
    int line = 1;
    for (size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
    throw EReadError("form description, line " + std::to_string(line) + ": " + what);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The null character stands for the end of the text and matches no syntax character. Loops that
  // run until a closing character must still test AtEnd, or they would read past the text.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  void SkipSpace() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek()))) ++pos_;
  }

  void Expect(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++pos_;
  }

  static bool IsIdentChar(char c) {
    // The dot makes a name such as Font.Color a single word.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  }

  std::string PeekWord() const {
    size_t end = pos_;
    while (end < text_.size() && IsIdentChar(text_[end])) ++end;
    return std::string(text_.substr(pos_, end - pos_));
  }

  void ExpectWord(const char* word) {
    // The whole word is compared, so "ends" is not taken for "end".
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
    // std::from_chars accepts a minus sign but no plus, so a plus is stepped over. A sign without
    // digits, or a value too large for 64 bits, fails below.
    const char* first = text_.data() + pos_ + (Peek() == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(first, text_.data() + end, value);
    if (ec != std::errc() || ptr != text_.data() + end) Fail("number expected");
    pos_ = end;
    return value;
  }

  // 'quoted' parts with '' for a quote, #n for the byte n, joined by
  // adjacency or by + across lines.
  std::string StringValue() {
    // For example, 'It''s'#33 gives It's! because the doubled quote stands for one quote and #33
    // adds byte 33.
    std::string out;
    for (;;) {
      if (Peek() == '\'') {
        ++pos_;
        for (;;) {
          if (AtEnd() || Peek() == '\n') Fail("unterminated string");
          char c = text_[pos_++];
          if (c == '\'') {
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
        // Looks past spaces and line breaks for a "+" that leads to another part. If there is
        // none, the cursor goes back to just after the last part, leaving the rest for the caller.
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
      // "[]" gives an empty set, and a comma just before "]" is accepted. At the end of the text
      // Identifier fails, which ends the loop.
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
      // Digits are gathered first and paired afterwards, so white space may fall anywhere, even
      // inside a byte: "{0 A1F}" gives 0x0A and 0x1F.
      std::string digits;
      while (Peek() != '}') {
        if (AtEnd()) Fail("unterminated binary value");
        const char d = text_[pos_++];
        if (std::isxdigit(static_cast<unsigned char>(d))) {
          digits += d;
        } else if (!std::isspace(static_cast<unsigned char>(d))) {
          Fail("hex digit expected");
        }
      }
      ++pos_;
      if (digits.size() % 2) Fail("odd number of hex digits");
      for (size_t i = 0; i < digits.size(); i += 2) {
        v.bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
      }
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') {
      // The start is kept because a fraction is only discovered after the whole part has been
      // read. For "-1.5" Number reads -1, then the full span is converted again to give -1.5 in
      // real.
      const size_t start = pos_;
      v.kind = TPropValue::Kind::Integer;
      v.integer = Number();
      if (Peek() == '.') {
        ++pos_;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        v.kind = TPropValue::Kind::Float;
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

using ComponentFactory = std::function<TComponent*(TComponent* owner)>;

// A class can be a child in a form description only if it is listed here. The root is not looked
// up, since it already exists.
const std::map<std::string, ComponentFactory>& ClassRegistry() {
  static const std::map<std::string, ComponentFactory> registry = {
      {"TSpeedButton", [](TComponent* owner) { return new TSpeedButton(owner); }},
      {"TWebBrowser", [](TComponent* owner) { return new TWebBrowser(owner); }},
  };
  return registry;
}

template <class Event>
Event LookUp(const TCustomForm& root, const TPropValue& value, const char* kind) {
  // A missing name and a handler with another signature are told apart: the first has no entry,
  // the second has one that holds a different alternative of the variant.
  const TCustomForm::PublishedMethod* method = root.FindMethod(value.AsIdent());
  if (!method) throw EReadError("handler " + value.text + " not found");
  const Event* event = std::get_if<Event>(method);
  if (!event) throw EReadError("handler " + value.text + " is not a " + kind);
  return *event;
}

}  // namespace

TObjectDescription ParseFormDescription(std::string_view text) {
  Parser parser(text);
  TObjectDescription root = parser.ParseObject();
  parser.ExpectEnd();
  return root;
}

void TReader::ReadRoot(const TObjectDescription& description) {
  if (description.className != root_.ClassName()) {
    throw EReadError("description is of class " + description.className + ", not " +
                     root_.ClassName());
  }
  root_.SetName(description.name);
  ApplyProperties(root_, description);
  for (const TObjectDescription& child : description.children) ReadChild(root_, child);
  // Children at every depth are created with the root as owner, so this one list reaches nested
  // ones too. Loaded waits until the whole tree exists with its properties set, and the root comes
  // last.
  for (TComponent* component : root_.Components()) component->Loaded();
  root_.Loaded();
}

void TReader::ReadChild(TComponent& parent, const TObjectDescription& description) {
  auto factory = ClassRegistry().find(description.className);
  if (factory == ClassRegistry().end()) throw EReadError("class " + description.className + " not found");
  // Owner and parent differ: the root owns the component and so deletes it, while the parent is
  // the window that it is placed in.
  TComponent* component = factory->second(&root_);
  component->SetName(description.name);
  if (auto* control = dynamic_cast<TControl*>(component)) {
    auto* container = dynamic_cast<TWinControl*>(&parent);
    if (!container) throw EReadError(description.name + " has no window to live in");
    control->SetParent(container);
  }
  root_.BindField(description.name, component);
  ApplyProperties(*component, description);
  for (const TObjectDescription& child : description.children) ReadChild(*component, child);
}

void TReader::ApplyProperties(TComponent& component, const TObjectDescription& description) {
  for (const auto& [name, value] : description.properties) {
    // The reader goes along so that an event property can turn a handler's name into a method of
    // the root. A result of false means that the component does not know the property, and reading
    // stops there.
    if (!component.SetProperty(name, value, *this)) {
      throw EReadError(description.name + "." + name + ": property does not exist");
    }
  }
}

TNotifyEvent TReader::NotifyMethod(const TPropValue& value) const {
  return LookUp<TNotifyEvent>(root_, value, "notify handler");
}
TMouseEvent TReader::MouseMethod(const TPropValue& value) const {
  return LookUp<TMouseEvent>(root_, value, "mouse handler");
}
TCloseEvent TReader::CloseMethod(const TPropValue& value) const {
  return LookUp<TCloseEvent>(root_, value, "close handler");
}
