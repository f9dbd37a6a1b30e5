/*
 * Tests form descriptions at two levels. ParseFormDescription turns text into a tree of objects
 * and properties with line numbers, which the FormParser tests inspect directly; the FormReader
 * tests read a description into a live TProbeForm and look at the fields, handlers and properties
 * it bound. Reading goes by the names the form published in its constructor, and a fault surfaces
 * as an EReadError whose message gives the line.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FormParser.h"
#include "TCustomForm.h"
#include "TSpeedButton.h"
#include "TWebBrowser.h"
#include "FakeBackend.h"

namespace {

// A form that publishes one field of each control class and one handler of
// each event type, for descriptions to bind.
class TProbeForm : public TForm {
 public:
  // Descriptions can bind only names published here, so this has to happen before Read. An object
  // called Button fills the field of that name, and OnCreate = Created finds the method through
  // its published name.
  explicit TProbeForm(TComponent* owner) : TForm(owner) {
    PublishField("Button", Button);
    PublishField("Browser", Browser);
    PublishMethod("Created", &TProbeForm::Created);
    PublishMethod("Pressed", &TProbeForm::Pressed);
    PublishMethod("Closing", &TProbeForm::Closing);
  }
  // Has to agree with the class on a description's first line; one that says TForm1 is refused
  // with "not TProbeForm".
  std::string ClassName() const override { return "TProbeForm"; }
  // Makes the form's reading step callable from a test, apart from construction, so that a fault
  // can be caught while the form still exists.
  void Read(const std::string& text) { InitFromDescription(text); }

  // The only handler with an effect: its count shows whether OnCreate ran, and how often. The
  // other two exist for their signatures, so that a handler of the wrong kind can be named.
  void Created(TObject*) { ++created; }
  void Pressed(TObject*, TMouseButton, TShiftState, int, int) {}
  void Closing(TObject*, TCloseAction&) {}

  TSpeedButton* Button = nullptr;
  TWebBrowser* Browser = nullptr;
  int created = 0;
};

// Returns the first property of that name, as a reference into the description, which must
// therefore outlive it. A missing name throws and so fails the test instead of yielding a default.
const TPropValue& ValueOf(const TObjectDescription& object, const std::string& name) {
  for (const TPropertyDescription& p : object.properties) {
    if (p.name == name) return p.value;
  }
  throw std::runtime_error("no property " + name);
}

TEST(FormParser, ReadsEveryKindOfValue) {
  using Kind = TPropValue::Kind;
  struct Case {
    const char* what;
    const char* stored;
    std::function<void(const TPropValue&)> check;
  };
  // Character codes are single bytes: #209#226'ab'#39 gives D1, E2, a, b and a quote. The expected
  // literal is split after \xE2 because a hexadecimal escape would otherwise take in the a and b
  // that follow.
  const Case cases[] = {
      {"a quote doubled inside a string", "'It''s ''here'''",
       [](const TPropValue& v) { EXPECT_EQ(v.text, "It's 'here'"); }},
      {"character codes joined to parts", "#209#226'ab'#39", [](const TPropValue& v) { EXPECT_EQ(v.text, "\xD1\xE2" "ab'"); }},
      {"parts joined by + across lines", "'one' +\n    'two' +\n    #33",
       [](const TPropValue& v) { EXPECT_EQ(v.text, "onetwo!"); }},
      {"an empty string", "''", [](const TPropValue& v) {
         // The kind is checked as well, since an empty text alone would not show that a string was
         // read.
         EXPECT_EQ(v.kind, Kind::String);
         EXPECT_EQ(v.text, "");
       }},
      {"a set", "[fsBold, fsUnderline]", [](const TPropValue& v) {
         EXPECT_EQ(v.kind, Kind::Set);
         EXPECT_EQ(v.items, (std::vector<std::string>{"fsBold", "fsUnderline"}));
       }},
      {"an empty set", "[]", [](const TPropValue& v) {
         EXPECT_EQ(v.kind, Kind::Set);
         EXPECT_TRUE(v.items.empty());
       }},
      {"binary data over lines", "{\n  0A0b\n  FF00}", [](const TPropValue& v) {
         EXPECT_EQ(v.kind, Kind::Binary);
         EXPECT_EQ(v.bytes, (std::vector<std::uint8_t>{0x0A, 0x0B, 0xFF, 0x00}));
       }},
      {"a negative number", "-11", [](const TPropValue& v) {
         EXPECT_EQ(v.kind, Kind::Integer);
         EXPECT_EQ(v.integer, -11);
       }},
      {"a float", "-2.25", [](const TPropValue& v) {
         EXPECT_EQ(v.kind, Kind::Float);
         EXPECT_DOUBLE_EQ(v.real, -2.25);
       }},
      {"an identifier", "poScreenCenter", [](const TPropValue& v) {
         EXPECT_EQ(v.kind, Kind::Ident);
         EXPECT_EQ(v.text, "poScreenCenter");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each value is set between a fixed header and a second property. If the parser stops too
    // early or reads too far, After is lost or wrong, which matters most for values that run over
    // several lines.
    const TObjectDescription form =
        ParseFormDescription(std::string("object F: TProbeForm\n  Value = ") + c.stored + "\n  After = 1\nend\n");
    c.check(ValueOf(form, "Value"));
    EXPECT_EQ(ValueOf(form, "After").integer, 1) << "the value ends where it should";
  }
}

TEST(FormParser, NestedObjectsKeepTheirOrderAndLines) {
  const TObjectDescription form = ParseFormDescription(
      "object F: TProbeForm\n"
      "  Left = 1\n"
      "  object A: TSpeedButton\n"
      "    object Inner: TSpeedButton\n"
      "    end\n"
      "  end\n"
      "  object B: TWebBrowser\n"
      "    Top = 2\n"
      "  end\n"
      "end");
  ASSERT_EQ(form.children.size(), 2u);
  EXPECT_EQ(form.children[0].name, "A");
  // Lines count from 1 and an object carries the line of its own header: F is on 1, Left on 2 and
  // A on 3. Top, inside B, is on 8. The text has no newline after the last end, which must be
  // accepted.
  EXPECT_EQ(form.children[0].line, 3);
  ASSERT_EQ(form.children[0].children.size(), 1u);
  EXPECT_EQ(form.children[0].children[0].className, "TSpeedButton");
  EXPECT_EQ(form.children[1].name, "B");
  EXPECT_EQ(form.children[1].properties.at(0).line, 8);
}

TEST(FormReader, BindsFieldsHandlersAndPropertiesInStoredOrder) {
  // Declared before the form so that it is destroyed after it; the form needs the fake backend and
  // Application for its whole life.
  FakeEnvironment env;
  TProbeForm form(Application);
  form.Read(
      "object Probe: TProbeForm\n"
      "  Caption = 'A'#39'B'\n"
      "  ClientWidth = 300\n"
      "  OnCreate = Created\n"
      "  OnMouseDown = Pressed\n"
      "  OnClose = Closing\n"
      "  object Button: TSpeedButton\n"
      "    Left = 5\n"
      "    Width = 40\n"
      "    Left = 7\n"
      "    Font.Style = [fsItalic]\n"
      "  end\n"
      "  object Browser: TWebBrowser\n"
      "    ControlData = {0102}\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(form.Name(), "Probe");
  // The code #39 is the quote character, joined here between two quoted parts.
  EXPECT_EQ(form.Caption(), "A'B");
  // Only ClientWidth was given, so the form's outer width has to equal its client width.
  EXPECT_EQ(form.Width(), 300);
  EXPECT_EQ(form.created, 1);
  EXPECT_TRUE(form.OnMouseDown);
  EXPECT_TRUE(form.OnClose);
  ASSERT_NE(form.Button, nullptr);
  EXPECT_EQ(form.Button->Left(), 7) << "the later value wins";
  EXPECT_EQ(form.Button->Width(), 40);
  EXPECT_EQ(form.Button->Font.Style, fsItalic);
  EXPECT_EQ(form.Button->Parent(), &form);
  ASSERT_NE(form.Browser, nullptr);
  EXPECT_EQ(form.Browser->ControlData(), (std::vector<std::uint8_t>{1, 2}));
  // Children are listed in the order of the description, not in the order in which the fields were
  // published.
  EXPECT_EQ(form.Controls(), (std::vector<TControl*>{form.Button, form.Browser}));
}

TEST(FormReader, EveryFaultIsAReadErrorThatNamesItsLine) {
  struct Case {
    const char* what;
    const char* text;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {"unterminated string", "object P: TProbeForm\n  Caption = 'open\nend\n", 2, "unterminated string"},
      {"character code above 255", "object P: TProbeForm\n  Caption = 'a'#256\nend\n", 2, "out of range"},
      {"odd number of hex digits", "object P: TProbeForm\n  object Browser: TWebBrowser\n    ControlData = {ABC}\n  end\nend\n", 3, "odd number of hex digits"},
      {"no hex digit", "object P: TProbeForm\n  object Browser: TWebBrowser\n    ControlData = {AG}\n  end\nend\n", 3, "hex digit expected"},
      {"text after the last end", "object P: TProbeForm\nend\n\nobject", 4, "text after the last end"},
      {"missing end", "object P: TProbeForm\n  Left = 1\n", 3, ""},
      {"unknown class", "object P: TProbeForm\n  Left = 1\n  object X: TNoSuchControl\n  end\nend\n", 3, "class TNoSuchControl not found"},
      {"a class that is not a control", "object P: TProbeForm\n  object X: TCustomForm\n  end\nend\n", 2, "not found"},
      {"unknown property", "object P: TProbeForm\n  Left = 1\n  Colour = 5\nend\n", 3, "P.Colour: property does not exist"},
      {"unknown property of a child", "object P: TProbeForm\n  object Button: TSpeedButton\n    Glyph = 1\n  end\nend\n", 3, "Button.Glyph: property does not exist"},
      {"value of the wrong kind", "object P: TProbeForm\n  Left = 'ten'\nend\n", 2, "integer value expected"},
      {"unknown enumeration name", "object P: TProbeForm\n\n  Position = poNowhere\nend\n", 3, "unknown position poNowhere"},
      {"handler of the wrong kind", "object P: TProbeForm\n  OnCreate = Pressed\nend\n", 2, "Pressed is not a notify handler"},
      {"mouse handler of the wrong kind", "object P: TProbeForm\n  OnMouseDown = Closing\nend\n", 2, "is not a mouse handler"},
      {"close handler of the wrong kind", "object P: TProbeForm\n  OnClose = Created\nend\n", 2, "is not a close handler"},
      {"handler that is not published", "object P: TProbeForm\n  OnPaint = Painted\nend\n", 2, "Painted not found"},
      {"field of the wrong class", "object P: TProbeForm\n  object Button: TWebBrowser\n  end\nend\n", 2, "field Button is of another class"},
      {"description of another class", "\nobject P: TForm1\nend\n", 2, "not TProbeForm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh environment and form for each case, so that whatever a failed reading had already
    // bound cannot reach the next one.
    FakeEnvironment env;
    TProbeForm form(Application);
    try {
      form.Read(c.text);
      // Reached only if Read returns normally; without it a fault that goes unnoticed would pass.
      ADD_FAILURE() << "read without an error";
    } catch (const EReadError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("line " + std::to_string(c.line) + ":"), std::string::npos) << message;
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
    // Checked after the throw as well: in the case where OnCreate names a handler of the wrong
    // kind, and in those where the fault comes later in the text, no handler may have run.
    EXPECT_EQ(form.created, 0) << "OnCreate runs only after a description that reads whole";
  }
}

}  // namespace
