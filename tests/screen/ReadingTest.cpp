// The reader as people with old Russian documents use it: every document and
// text file reads as it was written, whatever its encoding and whether or not
// it says which; where a page cannot be shown, the reader says why in
// Russian; its menus speak Russian in every locale.
#include <glib.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "Reader.h"
#include "ScreenReader.h"

namespace screen {
namespace {

// Both are window coordinates, measured from the window's corner; points in the view need 16 and
// 40 added first, as FollowSquare does.
constexpr int kBackX = 60, kBarY = 20;

// Binary mode keeps the bytes as they are on disk, which matters since most of the fixtures are
// not UTF-8. A file that cannot be opened yields an empty string and no error, so a caller who
// needs the fixture has to check for that itself.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(MARVO_ENCODING_FIXTURES) / name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The bytes read in the named encoding, as UTF-8.
std::string Decoded(const std::string& bytes, const char* encoding) {
  gsize written = 0;
  // g_convert returns null when the bytes are not valid in the encoding, and the result is then an
  // empty string. The length comes from written, not from a terminator, and g_free accepts null,
  // so both outcomes share the same way out.
  char* text = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", encoding, nullptr, &written, nullptr);
  std::string out = text ? std::string(text, written) : "";
  g_free(text);
  return out;
}

// A link of no text filling a square of the view, the index-th from the left.
std::string LinkSquare(int index, const std::string& href) {
  // Squares are 50 px wide and 60 px apart: index 2 covers 130 to 180 across and 200 to 250 down.
  // The fixed position keeps them there whatever the length of the text. The href goes between
  // single quotes unescaped, so it must not contain one.
  return "<a href='" + href + "' style='position:fixed;left:" + std::to_string(10 + index * 60) +
         "px;top:200px;width:50px;height:50px;background:#888'></a>";
}
void FollowSquare(XServer& x, const Window& w, int index) { x.Click(1, w.x + 16 + 35 + index * 60, w.y + 40 + 225); }

// A page of one paragraph; marker: ASCII words before it, which tell pages of
// the same paragraph apart.
std::string Page(const std::string& head, const std::string& paragraph, const std::vector<std::string>& links = {},
                 const std::string& marker = "") {
  // What is added around the paragraph is ASCII, apart from whatever the caller passes in, so the
  // paragraph can be raw bytes of any encoding that extends ASCII. Nothing is converted here, and
  // no charset is declared unless head does it.
  std::string page = "<!DOCTYPE html>\n<html><head>" + head + "<title>t</title></head><body>";
  if (!marker.empty()) page += "<p>" + marker + "</p>";
  page += "<p>" + paragraph + "</p>";
  // A link's place in the list is its square's index, so FollowSquare with i follows links[i].
  for (std::size_t i = 0; i < links.size(); ++i) page += LinkSquare(static_cast<int>(i), links[i]);
  return page + "</body></html>\n";
}

// Waits until what the page shows, copied, is the text (blanks squeezed).
::testing::AssertionResult ShowsText(XServer& x, const std::string& expected, std::chrono::milliseconds timeout = 15s) {
  // Declared outside the lambda so that the failure message can quote what the last attempt
  // copied.
  std::optional<std::string> copied;
  // The page is selected and copied afresh on each attempt, because right after a click the
  // previous page may still be showing. It follows that two pages a test goes between must differ
  // in text, or the wait could end on the old one.
  const bool shown = WaitUntil([&] {
    copied = CopiedPageText(x);
    return copied && Squeezed(*copied) == Squeezed(expected);
  }, timeout);
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the page shows\n  " << (copied ? Squeezed(*copied) : "(nothing to copy)")
                                       << "\nand not\n  " << Squeezed(expected);
}

// One link to follow: what names it in failure messages, expected is the text the page behind it
// must show, in UTF-8.
struct Followed {
  const char* what;
  std::string expected;
};

// One document with its neighbours: files maps names to raw contents, and shows is the text of
// marvo.htm as UTF-8. The entries of links must stand in the same order as the links given to
// Page, since only the index connects them.
struct ReadingCase {
  const char* name;
  std::map<std::string, std::string> files;
  std::string shows;
  // The document's links, in order, and what each shows; Back after each.
  std::vector<Followed> links;
  // Taken as bytes, so it may hold a name that is not valid UTF-8.
  std::string folderName = "reader";
};

// Opens the document, then for each link goes there and comes Back, checking the text at both
// ends. A failed ASSERT leaves only this function, so the cases after this one still run.
void ExpectReadsRight(const ReadingCase& c) {
  SCOPED_TRACE(c.name);
  ReaderOnScreen started({}, c.files, {}, c.folderName);
  // The names bind by position to the members of ReaderOnScreen: x, install, process, window.
  // Reordering those members would silently change what the names mean here, as far as the types
  // allow it.
  auto& [x, install, reader, w] = started;
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(ShowsText(x, c.shows)) << "the document";
  for (std::size_t i = 0; i < c.links.size(); ++i) {
    FollowSquare(x, *w, static_cast<int>(i));
    // A wrong text is only noted, so the remaining links are still tried. The check after Back is
    // an ASSERT because the next square exists on the document alone.
    EXPECT_TRUE(ShowsText(x, c.links[i].expected)) << c.links[i].what;
    x.Click(1, w->x + kBackX, w->y + kBarY);
    ASSERT_TRUE(ShowsText(x, c.shows)) << "the document after Back from " << c.links[i].what;
  }
  EXPECT_LT(Mismatches(x, *w, ExpectedBackground()), 40) << "the lattice is not whole";
  EXPECT_EQ(started.Close(15s), std::optional<int>(0)) << install.Stderr();
  // Looked at after the reader has ended, so that anything written while closing counts as well.
  EXPECT_TRUE(DirectoryIsEmpty(install.Home())) << "the reader wrote under its home";
}

// Each encoding gets a document, a text file and a second page holding the same paragraph. Only
// the second page declares its charset, yet all three must give the same Russian text. Two further
// cases cover byte-order marks, a false declaration, Latin text and an odd folder name.
TEST(Reading, EveryDocumentAndTextFileReadsInItsOwnEncodingDeclaredOrNot) {
  const std::string paragraph = Fixture("paragraph.utf-8.txt");
  ASSERT_FALSE(paragraph.empty()) << "no fixtures in " << MARVO_ENCODING_FIXTURES;
  std::vector<ReadingCase> cases;
  // Each name serves three times: in the fixture's file name, as the declared charset and as the
  // case's name. ReadingCase keeps the bare pointer, which is fine for literals like these but
  // would not be for a temporary string.
  for (const char* encoding : {"utf-8", "windows-1251", "koi8-r", "ibm866", "iso-8859-5", "x-mac-cyrillic"}) {
    const std::string bytes = Fixture(std::string("paragraph.") + encoding + ".txt");
    ASSERT_FALSE(bytes.empty()) << encoding;
    const std::string declared = std::string("<meta charset='") + encoding + "'>";
    // The markers "Index." and "Declared." make the three texts differ. Without them ShowsText
    // would be satisfied by the page being left, and a link or a Back that did nothing would pass.
    cases.push_back({encoding,
                     {{"marvo.htm", Page("", bytes, {"notes.txt", "declared.htm"}, "Index.")},
                      {"notes.txt", bytes},
                      {"declared.htm", Page(declared, bytes, {}, "Declared.")}},
                     "Index. " + paragraph,
                     {{"the undeclared text file", paragraph}, {"the declared page", "Declared. " + paragraph}}});
  }
  const std::string koi8 = Fixture("paragraph.koi8-r.txt");
  const std::string cp1251 = Fixture("paragraph.windows-1251.txt");
  // This is the expected text in UTF-8; the file the reader is given is the same passage in the
  // Windows-1252 fixture.
  const std::string latin = Fixture("latin.utf-8.txt");
  // The four links and the four expectations run in parallel. For the page with the false
  // declaration, the expectation is computed by Decoded: the KOI8-R bytes read as Windows-1251,
  // which gives wrong letters on purpose, since the declaration is to be obeyed.
  cases.push_back({"UTF-8 with a byte-order mark, a declaration that names another encoding, ASCII, Latin",
                   {{"marvo.htm", "\xEF\xBB\xBF" + Page("", paragraph, {"bom.txt", "other.htm", "ascii.htm",
                                                                          "latin.txt"}, "Index.")},
                    {"bom.txt", "\xEF\xBB\xBF" + paragraph},
                    // KOI8-R bytes that say they are Windows-1251: what they say wins.
                    {"other.htm", Page("<meta http-equiv='Content-Type' content='text/html; charset=windows-1251'>",
                                       koi8)},
                    {"ascii.htm", Page("", "Plain ASCII: nothing to decide.")},
                    {"latin.txt", Fixture("latin.windows-1252.txt")}},
                   "Index. " + paragraph,
                   {{"a text file with a byte-order mark", paragraph},
                    {"a page declared in another encoding than its bytes", Decoded(koi8, "WINDOWS-1251")},
                    {"an ASCII page", "Plain ASCII: nothing to decide."},
                    {"Latin text in Windows-1252", latin}}});
  // The document is in Windows-1251 and the text file beside it in KOI8-R, neither saying so, so
  // what was found for one cannot serve for the other.
  cases.push_back({"a document in a folder whose name is not UTF-8",
                   {{"marvo.htm", Page("", cp1251, {"notes.txt"}, "Index.")}, {"notes.txt", koi8}},
                   "Index. " + paragraph,
                   {{"the text file beside it", paragraph}},
                   "\xCA\xED\xE8\xE3\xE8"});  // "Книги" in Windows-1251
  for (const ReadingCase& c : cases) ExpectReadsRight(c);
}

// A port of this machine that nothing listens on: one just given up.
int ClosedPort() {
  // Binding to port 0 lets the kernel pick a free port, and getsockname tells which one it was.
  // The socket is closed without ever having listened, so a connection there is refused at once
  // and needs no network.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Stays 0 when either call fails, which the caller checks before building an address from it.
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

// Follows four links that cannot be opened as documents and compares the whole text of the
// reader's own page, path or address included. The names must appear readable, with Cyrillic
// letters rather than percent escapes.
TEST(Reading, WhatCannotBeShownGetsTheReadersOwnPageInRussianAndBackLeavesIt) {
  const std::string document = "Документ со ссылками.";
  const int port = ClosedPort();
  ASSERT_NE(port, 0);
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(port) + "/книги/";
  XServer x;
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", Page("<meta charset='utf-8'>", document,
                         {"Отчёт за 2003 год.htm", "pipe", "/dev/zero", unreachable})}});
  // The files map can only describe ordinary contents, so the pipe is made here, after the folder
  // exists and before the reader starts. Opening a FIFO to read normally blocks until someone
  // writes, and /dev/zero has no end, so a reader that tried to load either would hang or read on
  // and on.
  ASSERT_EQ(mkfifo((install.DataDir() / "pipe").c_str(), 0600), 0);
  // Taken before the start, to be compared with the state after the exit.
  const auto home = Listing(install.Home());
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(ShowsText(x, document));
  const std::string data = install.DataDir().string();
  // The heading ends with a blank and the closing sentence starts with one. ShowsText squeezes
  // whatever separates the parts on the page to single spaces, so the expected text needs just one
  // at each joint.
  const std::string heading = "Не удалось открыть ";
  const std::string back = " Кнопка «Назад» вернёт вас к прежней странице.";
  const struct {
    const char* what;
    std::string shows;
  } cases[] = {
      {"a missing file with a Cyrillic name",
       heading + data + "/Отчёт за 2003 год.htm" +
           " Такого файла нет: возможно, его удалили, переименовали или перенесли в другую папку." + back},
      {"a FIFO beside the document",
       heading + data + "/pipe" +
           " Это не документ, а устройство, канал или файл самой системы; читатель такие не открывает." + back},
      {"a device", heading + "/dev/zero" +
                       " Это не документ, а устройство, канал или файл самой системы; читатель такие не открывает." +
                       back},
      {"an address that cannot be reached",
       heading + unreachable + " Адрес недоступен: нет связи с сетью, или сервер не отвечает." + back},
  };
  // cases[i] belongs to the i-th link given to Page above, so the two lists must be kept in the
  // same order.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    FollowSquare(x, *w, static_cast<int>(i));
    EXPECT_TRUE(ShowsText(x, cases[i].shows));
    x.Click(1, w->x + kBackX, w->y + kBarY);
    ASSERT_TRUE(ShowsText(x, document)) << "Back does not return to the document";
  }
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
  EXPECT_TRUE(Listing(install.Home()) == home) << "written into HOME:\n"
                                               << ListingDifference(home, Listing(install.Home()));
}

// Opens the context menu over selected text, a link and an image in three locales. An item outside
// the list of Russian captions fails, so a caption left in English is caught, and so is the lack
// of the one item that belongs to the place clicked.
TEST(Reading, TheContextMenuSpeaksRussianInEveryLocale) {
  const std::set<std::string> russian = {
      "Назад", "Вперёд", "Остановить", "Обновить", "Копировать", "Открыть ссылку", "Копировать адрес ссылки",
      "Копировать изображение", "Копировать адрес изображения", "Выделить всё"};
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'><rect width='50' height='50' fill='#3a6'/></svg>";
  const std::map<std::string, std::string> files{
      {"marvo.htm", "<!DOCTYPE html><html><body style='margin:0'>"
                    "<p id='text' style='margin:10px'>Выделенный текст</p>"
                    "<a href='marvo.htm' style='position:fixed;left:10px;top:100px;width:80px;height:80px;"
                    "background:#888'></a>"
                    "<img src='picture.svg' style='position:fixed;left:120px;top:100px;width:80px;height:80px'>"
                    "</body></html>"},
      {"picture.svg", svg}};
  // Lives outside the loop so that the folder LOCPATH points to outlasts the readers started with
  // it.
  PrivateLocales locales;
  for (const char* locale : {"C", "en_US.UTF-8", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    Installation::StartOptions options;
    // LC_ALL and LANGUAGE are given no value because either would outrank LANG and the locale
    // under test would not be the one that counts.
    options.env = {{"LANG", locale}, {"LC_ALL", std::nullopt}, {"LANGUAGE", std::nullopt}};
    // The C locale is built into the C library; the others have to be compiled first.
    if (std::string(locale) != "C") {
      ASSERT_TRUE(locales.Make(locale)) << "the locale cannot be made here (localedef and the locales package)";
      options.env["LOCPATH"] = locales.Folder().string();
    }
    ReaderOnScreen started({}, files, options);
    auto& [x, install, reader, w] = started;
    ASSERT_TRUE(w) << install.Stderr();
    // Besides checking the page this prepares the first point below: copying the text selects
    // everything, so the right click there falls on a selection and the menu can offer to copy it.
    ASSERT_TRUE(ShowsText(x, "Выделенный текст"));
    // The points are in view coordinates. The link spans 10 to 90 and the image 120 to 200 across,
    // both 100 to 180 down, so 50, 140 and 160, 140 are their middles.
    const struct {
      const char* what;
      int vx, vy;
      const char* keeps;
    } points[] = {
        {"the selected text", 40, 20, "Копировать"},
        {"the link", 50, 140, "Копировать адрес ссылки"},
        {"the image", 160, 140, "Копировать изображение"},
    };
    for (const auto& p : points) {
      SCOPED_TRACE(p.what);
      // Counted before the menu opens, to tell after Escape that it has gone; a menu left open
      // would get in the way of the next click.
      const auto before = x.MappedTopLevels();
      x.Click(3, w->x + 16 + p.vx, w->y + 40 + p.vy);
      std::optional<std::vector<std::string>> items;
      // An empty list means that no menu shows yet and the wait goes on. No list at all means that
      // the accessibility bus is out of reach, where waiting would not help, so it ends at once
      // and the first ASSERT reports it.
      WaitUntil([&] {
        items = x.ShowingMenuItems(reader->Pid());
        return !items || !items->empty();
      }, 10s);
      ASSERT_TRUE(items) << "the accessibility bus cannot be reached";
      ASSERT_FALSE(items->empty()) << "no menu, or none the accessibility bus tells of";
      std::string all;
      for (const std::string& item : *items) all += " [" + item + "]";
      for (const std::string& item : *items) EXPECT_TRUE(russian.count(item)) << "not the reader's caption:" << all;
      EXPECT_TRUE(std::count(items->begin(), items->end(), std::string(p.keeps))) << "no " << p.keeps << ":" << all;
      x.KeyTap("Escape");
      EXPECT_TRUE(WaitUntil([&] { return x.MappedTopLevels().size() <= before.size(); }, 5s)) << "the menu stays";
    }
    EXPECT_EQ(started.Close(15s), std::optional<int>(0)) << install.Stderr();
  }
}


// --- The reading tools: find, zoom, reload, where a link leads ---

constexpr std::uint32_t kAtTop = kRed, kFirstInView = kBlue, kSecondInView = kGreen,
                        kThirdInView = kOlive;

// A long Russian document with one word three times, far down, in three
// letter cases. The page reports where it stands in a square at the view's
// top left: red at the top, a colour of its own for each of the three while
// it is in view, grey elsewhere.
std::string LongDocument() {
  // None of these filler words contains the word searched for, so the document has exactly the
  // three matches placed below.
  const char* words[] = {"программа", "документ", "окно", "кнопка", "страница", "читатель", "память", "книга"};
  std::string page =
      "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='margin:0 0 0 50px'>"
      "<div id='where' style='position:fixed;left:0;top:0;width:40px;height:40px;background:#c03030'></div>";
  // Paragraph numbers and the spelling put there. The numbers turn up again in the script's ids,
  // such as w150, and the gaps of 70 paragraphs are meant to keep two matches from being in view
  // together.
  const std::map<int, std::string> found = {{150, "СЛОВОФОРМА"}, {220, "Словоформа"}, {290, "словоформа"}};
  for (int p = 0; p < 320; ++p) {
    page += "<p>";
    if (found.count(p)) page += "<span id='w" + std::to_string(p) + "'>" + found.at(p) + "</span> ";
    // Stepping by 3 through 8 words reaches all of them, so 24 words hold each three times, while
    // p shifts the start. Paragraph 1 begins with words 7, 2 and 5.
    for (int w = 0; w < 24; ++w) page += std::string(words[(p * 7 + w * 3) % 8]) + " ";
    page += "</p>\n";
  }
  // A mark counts only when its whole box lies within the view, and it then overrides red and
  // grey. Reporting by colour lets the test follow the scrolling from screen pixels alone. The
  // colours must agree with kAtTop and the three constants after it.
  page += "<script>"
          "const marks = [['w150', '#3030a0'], ['w220', '#30a030'], ['w290', '#a0a030']];"
          "function report() {"
          "  let colour = window.scrollY == 0 ? '#c03030' : '#808080';"
          "  for (const [id, c] of marks) {"
          "    const r = document.getElementById(id).getBoundingClientRect();"
          "    if (r.top >= 0 && r.bottom <= innerHeight) colour = c;"
          "  }"
          "  document.getElementById('where').style.background = colour;"
          "}"
          "addEventListener('scroll', report); report();"
          "</script></body></html>";
  return page;
}

// The keys of the Latin layout that make the word on a Russian one.
void TypeOnRussianLayout(XServer& x, const std::string& latinKeys) {
  // Each character is used as the name of its key, so this suits letters; keys such as "minus" go
  // by a word and need KeyTap directly.
  for (const char c : latinKeys) x.KeyTap(std::string(1, c).c_str());
}

// Presses the modifiers in order, taps the key and lets the modifiers go in reverse. With nothing
// held it is a plain tap. A modifier left down would alter the keys sent after it.
void Chord(XServer& x, std::vector<const char*> held, const char* key) {
  for (const char* h : held) x.Key(h, true);
  x.KeyTap(key);
  for (auto h = held.rbegin(); h != held.rend(); ++h) x.Key(*h, false);
}

TEST(Reading, FindInALongDocumentStepsThroughEveryMatchWhateverItsCaseAndGivesTheKeyboardBack) {
  XServer x;
  ASSERT_TRUE(x.SetLayouts("us,ru")) << "setxkbmap cannot give the keyboard a Russian layout";
  Installation install(std::map<std::string, std::string>{{"marvo.htm", LongDocument()}});
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  // The point is the middle of the 40 px square in which LongDocument reports its position.
  auto shows = [&](std::uint32_t colour) { return WaitForColourAt(x, *w, 16 + 20, 40 + 20, colour, 10s); };
  ASSERT_TRUE(shows(kAtTop));

  // As a Russian reader types: on the Russian layout, Ctrl+F wherever the F
  // is, then the word in lower case.
  x.UseLayout(1);
  Chord(x, {"Control_L"}, "f");
  TypeOnRussianLayout(x, "ckjdjajhvf");  // "словоформа"
  EXPECT_TRUE(shows(kFirstInView)) << "the first match, in upper case, is not brought into view";
  // The steps below and the stray "z" are typed on the Latin layout again.
  x.UseLayout(0);

  ScreenReader sr(x);
  // Looks for the exact text as the name of any node, reading the tree anew on each attempt
  // because the count changes a little after the key.
  auto said = [&](const std::string& text) {
    return WaitUntil([&] {
      const auto tree = sr.Tree(reader->Pid());
      return std::any_of(tree.begin(), tree.end(), [&](const auto& n) { return n.name == text; });
    }, 5s);
  };
  EXPECT_TRUE(said("1 из 3")) << "the field does not say which match of how many";
  const auto tree = sr.Tree(reader->Pid());
  EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const auto& n) {
    return n.role == ATSPI_ROLE_ENTRY && n.name == "Найти на странице";
  })) << "no entry named for a screen reader";

  // Each step starts from where the one before left off, so neither the order nor a single line
  // can be changed alone. From match 1 the path is 2, 3, 1, 3, 2, 3, 2, which passes both ends
  // once in each direction.
  const struct {
    const char* what;
    std::vector<const char*> held;
    const char* key;
    std::uint32_t shows;
    const char* says;
  } steps[] = {
      {"Return", {}, "Return", kSecondInView, "2 из 3"},
      {"F3", {}, "F3", kThirdInView, "3 из 3"},
      {"F3 at the end wraps", {}, "F3", kFirstInView, "1 из 3"},
      {"Shift+F3 at the start wraps", {"Shift_L"}, "F3", kThirdInView, "3 из 3"},
      {"Shift+Return", {"Shift_L"}, "Return", kSecondInView, "2 из 3"},
      {"Ctrl+G", {"Control_L"}, "g", kThirdInView, "3 из 3"},
      {"Ctrl+Shift+G", {"Control_L", "Shift_L"}, "g", kSecondInView, "2 из 3"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    Chord(x, step.held, step.key);
    EXPECT_TRUE(shows(step.shows));
    EXPECT_TRUE(said(step.says));
  }

  // A word that is not there says so.
  x.KeyTap("z");
  EXPECT_TRUE(said("Не найдено"));
  x.KeyTap("BackSpace");
  // The "z" had joined the word still in the field. Taking it off searches anew and counts from
  // the first match, although the steps above ended on the second.
  EXPECT_TRUE(said("1 из 3"));

  // Escape gives the keyboard back to the page: Home reaches it.
  x.KeyTap("Escape");
  x.KeyTap("Home");
  EXPECT_TRUE(shows(kAtTop)) << "Home after Escape did not reach the page";
  // The search text stays for the next Ctrl+F, which finds it again.
  Chord(x, {"Control_L"}, "f");
  // Home has just scrolled to the top, so the blue square can only come from a new search.
  EXPECT_TRUE(shows(kFirstInView)) << "Ctrl+F again does not search for the text kept";
  x.KeyTap("Escape");
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
}

// The width, in screen pixels, of the run of the colour that starts at the
// view's left edge on the given row of the view.
int RunFromLeft(XServer& x, const Window& w, int row, std::uint32_t colour) {
  // 497 is the width of the view, so a run that reaches the right edge gives 497 and a row that
  // starts in another colour gives 0.
  const auto pixels = x.Pixels(w.x + 16, w.y + 40 + row, 497, 1);
  int n = 0;
  while (n < static_cast<int>(pixels.size()) && pixels[n] == colour) ++n;
  return n;
}

TEST(Reading, ZoomStepsByKeysAndWheelReflowsAndHoldsOnEveryPageAndAfterBack) {
  // The box is 100 CSS px wide, so its width on the screen is the zoom in percent. The bar spans
  // the view at any zoom if the page is laid out again. The box is also the link to the other
  // page.
  auto page = [](const char* box, const char* next) {
    return std::string("<!DOCTYPE html><html><body style='margin:0;background:#fff'>"
                       "<a href='") + next + "'><div style='position:absolute;left:0;top:0;width:100px;height:60px;"
                       "background:" + box + "'></div></a>"
                       "<div style='position:absolute;left:0;right:0;top:80px;height:10px;background:#30a030'></div>"
                       "</body></html>";
  };
  ReaderOnScreen started({}, std::map<std::string, std::string>{{"marvo.htm", page("#3030a0", "second.htm")},
                                                                {"second.htm", page("#a03030", "marvo.htm")}});
  auto& [x, install, reader, w] = started;
  ASSERT_TRUE(w) << install.Stderr();
  // The lambda below captures this by reference: setting it to the other page's colour makes the
  // same check work there and proves that the page has changed.
  std::uint32_t box = kBlue;
  auto zoomed = [&](int percent) {
    int width = 0;
    const bool at = WaitUntil([&] { return (width = RunFromLeft(x, *w, 10, box)) == percent; }, 10s);
    // Reflowed, not scaled: what is as wide as the view stays as wide as the view.
    const int bar = RunFromLeft(x, *w, 81 * percent / 100 + 2, kGreen);
    // A page merely shrunk to 50 % would show a bar of about 248 px and fail the lower bound.
    return ::testing::AssertionResult(at && bar > 400 && bar <= 497)
           << "the box is " << width << " px wide for " << percent << " % and the bar " << bar << " px";
  };
  ASSERT_TRUE(zoomed(100));
  // The zoom carries over from step to step, so each percentage depends on the steps before it.
  // After the presses past the smallest level a single plus must give 67, so the surplus presses
  // may not be stored up.
  const struct {
    const char* what;
    std::function<void()> input;
    int percent;
  } steps[] = {
      {"Ctrl+=", [&] { Chord(x, {"Control_L"}, "equal"); }, 110},
      {"Ctrl++", [&] { Chord(x, {"Control_L", "Shift_L"}, "equal"); }, 125},
      {"Ctrl+minus", [&] { Chord(x, {"Control_L"}, "minus"); }, 110},
      {"Ctrl+0", [&] { Chord(x, {"Control_L"}, "0"); }, 100},
      {"Ctrl+minus five times, past the smallest", [&] { for (int i = 0; i < 6; ++i) Chord(x, {"Control_L"}, "minus"); }, 50},
      {"Ctrl with the keypad's plus", [&] { Chord(x, {"Control_L"}, "KP_Add"); }, 67},
      {"Ctrl+0 again", [&] { Chord(x, {"Control_L"}, "0"); }, 100},
      {"Ctrl with the wheel turned away", [&] {
         // X reports the wheel as buttons, 4 for turning away and 5 for turning back. Two clicks
         // with Control held go from 100 through 110 to 125.
         x.MovePointer(w->x + 300, w->y + 200);
         x.Key("Control_L", true);
         x.Click(4, w->x + 300, w->y + 200);
         x.Click(4, w->x + 300, w->y + 200);
         x.Key("Control_L", false);
       }, 125},
      {"Ctrl with the wheel turned back", [&] {
         x.Key("Control_L", true);
         x.Click(5, w->x + 300, w->y + 200);
         x.Key("Control_L", false);
       }, 110},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.input();
    EXPECT_TRUE(zoomed(step.percent));
  }
  // Kept on the next page and after Back.
  x.Click(1, w->x + 16 + 20, w->y + 40 + 20);
  // The steps ended at 110 rather than 100, so a page that opened at the default zoom would be
  // noticed here.
  box = kBrick;
  EXPECT_TRUE(zoomed(110)) << "on the next page";
  x.Click(1, w->x + kBackX, w->y + kBarY);
  box = kBlue;
  EXPECT_TRUE(zoomed(110)) << "after Back";
  EXPECT_EQ(started.Close(15s), std::optional<int>(0)) << install.Stderr();
  EXPECT_TRUE(DirectoryIsEmpty(install.Home())) << "the zoom was written somewhere";
}

// Rewrites the document on disk before each way of reloading and expects the new colour; then
// removes the file and expects the reader's own page about it.
TEST(Reading, ReloadReadsThePageAgainFromItsFileAsItIsNow) {
  ReaderOnScreen started({}, std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
  auto& [x, install, reader, w] = started;
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed));
  const struct {
    const char* what;
    std::vector<const char*> held;
    const char* key;
    const char* css;
    std::uint32_t shows;
  } reloads[] = {
      {"F5", {}, "F5", "#3030a0", kBlue},
      {"Ctrl+R", {"Control_L"}, "r", "#30a030", kGreen},
      {"Shift+F5", {"Shift_L"}, "F5", "#a0a030", kOlive},
      {"Ctrl+Shift+R", {"Control_L", "Shift_L"}, "r", "#a030a0", kPurple},
  };
  for (const auto& r : reloads) {
    SCOPED_TRACE(r.what);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before the key is pressed. No two rounds use the same colour, so a page that was not
    // reloaded cannot pass.
    std::ofstream(install.DataDir() / "marvo.htm", std::ios::trunc) << ColouredPage(r.css);
    Chord(x, r.held, r.key);
    EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, r.shows, 10s)) << "the file as it is now is not shown";
  }
  // Gone from its folder: what a load of it gives.
  std::filesystem::remove(install.DataDir() / "marvo.htm");
  x.KeyTap("F5");
  EXPECT_TRUE(ShowsText(x, "Не удалось открыть " + (install.DataDir() / "marvo.htm").string() +
                               " Такого файла нет: возможно, его удалили, переименовали или перенесли в другую "
                               "папку. Кнопка «Назад» вернёт вас к прежней странице."));
  EXPECT_EQ(started.Close(15s), std::optional<int>(0)) << install.Stderr();
}

TEST(Reading, RestingOnALinkShowsWhereItLeadsWithCyrillicNamesAsTheyAre) {
  XServer x;
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='margin:0'>"
                    "<a href='Отчёт за 2003 год.htm' style='position:absolute;left:100px;top:40px;width:200px;"
                    "height:60px;background:#3030a0'></a>"
                    "<a href='mailto:someone@example.org' style='position:absolute;left:100px;top:120px;"
                    "width:200px;height:60px;background:#30a030'></a></body></html>"}});
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  // The middle of the first link's box, so the page is known to be drawn before the pointer goes
  // looking for links.
  ASSERT_TRUE(WaitForColourAt(x, *w, 16 + 150, 40 + 60, kBlue));
  ScreenReader sr(x);
  // Requires a label that is showing, since a hidden one may stay in the tree with its old text.
  auto shown = [&](const std::string& text) {
    return WaitUntil([&] {
      const auto tree = sr.Tree(reader->Pid());
      return std::any_of(tree.begin(), tree.end(),
                         [&](const auto& n) { return n.role == ATSPI_ROLE_LABEL && n.name == text && n.showing; });
    }, 5s);
  };
  // The relative href must come out as the full path of the file, in plain Cyrillic and without a
  // scheme, while the mail address keeps its own.
  const struct {
    int vx, vy;
    std::string leads;
  } links[] = {
      {150, 60, (install.DataDir() / "Отчёт за 2003 год.htm").string()},
      {150, 140, "mailto:someone@example.org"},
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link.leads);
    x.MovePointer(w->x + 16 + link.vx, w->y + 40 + link.vy);
    // A second, small movement well inside the link, as the boxes are 200 by 60.
    x.MovePointer(w->x + 16 + link.vx + 2, w->y + 40 + link.vy);
    EXPECT_TRUE(shown(link.leads)) << "where the link leads is not shown";
  }
  // Off the links, nothing is said.
  x.MovePointer(w->x + 16 + 400, w->y + 40 + 200);
  // The links end at 300 across and 180 down, so 400, 200 is clear of both. Only the second link's
  // text is looked for, as it was the last one shown.
  EXPECT_TRUE(WaitUntil([&] {
    const auto tree = sr.Tree(reader->Pid());
    return std::none_of(tree.begin(), tree.end(), [&](const auto& n) {
      return n.role == ATSPI_ROLE_LABEL && n.showing && n.name.find("someone@") != std::string::npos;
    });
  }, 5s)) << "the bubble stays once the pointer has left the link";
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
}

// Where the find field stands in the view: the box of what is not the
// page's colour in the view's lower half.
TRect FindFieldBox(XServer& x, const Window& w, const TRect& view, std::uint32_t page) {
  // Works only on a page of one flat colour, as any other pixel in the lower half is taken for the
  // field. The result is in window coordinates.
  const auto shot = x.Pixels(w.x + view.Left, w.y + view.Top, view.Width(), view.Height());
  // The limits start inside out, so the first differing pixel sets all four. If right is still -1
  // at the end nothing was found, and the empty box has width 0, which callers use as the sign
  // that there is no field.
  int left = view.Width(), top = view.Height(), right = -1, bottom = -1;
  for (int y = view.Height() / 2; y < view.Height(); ++y) {
    for (int x1 = 0; x1 < view.Width(); ++x1) {
      if (shot[static_cast<std::size_t>(y) * view.Width() + x1] == page) continue;
      left = std::min(left, x1);
      right = std::max(right, x1);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  // Both ends are included, hence the + 1: columns 300 to 399 make a width of 100.
  return Bounds(view.Left + left, view.Top + top, right - left + 1, bottom - top + 1);
}

// Opens the find field at four densities and checks its place in the view and its size against the
// 96 dpi one. The density is set in two ways, by the Xft.dpi resource and by GDK_SCALE.
TEST(Reading, TheFindFieldStaysInTheViewAndGrowsInProportionOnDenseScreens) {
  const struct {
    const char* what;
    const char* dpi;
    const char* scale;
    double factor;
  } screens[] = {{"96 dpi", nullptr, nullptr, 1.0},
                 {"144 dpi", "144", nullptr, 1.5},
                 {"192 dpi", "192", nullptr, 2.0},
                 {"device scale 2", nullptr, "2", 2.0}};
  // Filled in by the 96 dpi round, which therefore has to stay first in the table.
  TRect normal;
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.what);
    // Room for the window at twice its size, 1056 by 664.
    XServer x({.width = 1600, .height = 1200});
    if (screen.dpi) x.SetResource("Xft.dpi", screen.dpi);
    Installation install(std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
    Installation::StartOptions options;
    if (screen.scale) options.env["GDK_SCALE"] = screen.scale;
    auto reader = install.Start(&x, options);
    std::optional<Window> w;
    WaitUntil([&] {
      // The scaled width is not known beforehand, so any window of the reader at least 528 wide
      // that is not a dialog is taken.
      w = x.MappedWindowOf(reader->Pid(), [&](const Window& any) { return any.width >= 528 && !x.IsDialog(any.id); });
      return w.has_value();
    }, 30s);
    ASSERT_TRUE(w) << install.Stderr();
    // The layout is scaled by the font's measured height: about the density's ratio.
    const double factor = w->width / 528.0;
    EXPECT_NEAR(factor, screen.factor, 0.1);
    // Rounds to the nearest pixel: at 1.5 the view's width of 497 becomes 746. The factor is the
    // measured one, so that the view is found where it really is and not where the nominal density
    // would put it.
    auto scaled = [&](int v) { return static_cast<int>(v * factor + 0.5); };
    const TRect view = Bounds(scaled(16), scaled(40), scaled(497), scaled(273));
    ASSERT_TRUE(WaitForColourAt(x, *w, view.Left + 10, view.Top + 10, kRed));
    Chord(x, {"Control_L"}, "f");
    TRect box;
    ASSERT_TRUE(WaitUntil([&] {
      box = FindFieldBox(x, *w, view, kRed);
      return box.Width() > 0;
    }, 10s)) << "no find field";
    // The first box found may show the field before it has settled, so it is measured again after
    // a pause.
    HumanPause(300ms);
    box = FindFieldBox(x, *w, view, kRed);
    // In the view's lower right corner, over none of the buttons and little
    // of the page.
    EXPECT_GT(box.Left, view.Left + view.Width() / 3);
    EXPECT_LE(box.Right, view.Right);
    EXPECT_LE(box.Bottom, view.Bottom);
    // At normal size an eighth of the view is 16960 square pixels.
    EXPECT_LT(box.Width() * box.Height(), view.Width() * view.Height() / 8) << box.Width() << " x " << box.Height();
    if (!screen.dpi && !screen.scale) {
      normal = box;
    } else {
      ASSERT_GT(normal.Width(), 0);
      // A fifth either way is allowed: a field 200 px wide at 96 dpi may be 320 to 480 wide at a
      // factor of 2.
      EXPECT_NEAR(box.Width(), normal.Width() * factor, normal.Width() * factor * 0.2)
          << box.Width() << " wide, " << normal.Width() << " at 96 dpi";
      EXPECT_NEAR(box.Height(), normal.Height() * factor, normal.Height() * factor * 0.2)
          << box.Height() << " high, " << normal.Height() << " at 96 dpi";
    }
    x.KeyTap("Escape");
    EXPECT_TRUE(WaitUntil([&] { return FindFieldBox(x, *w, view, kRed).Width() == 0; }, 5s))
        << "Escape leaves the field";
    x.RequestClose(w->id);
    EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
  }
}

}  // namespace
}  // namespace screen
