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

#include <fstream>
#include <set>
#include <sstream>

#include "Reader.h"

namespace screen {
namespace {

constexpr int kBackX = 60, kBarY = 20;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(MARVO_ENCODING_FIXTURES) / name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The bytes read in the named encoding, as UTF-8.
std::string Decoded(const std::string& bytes, const char* encoding) {
  gsize written = 0;
  char* text = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", encoding, nullptr, &written, nullptr);
  std::string out = text ? std::string(text, written) : "";
  g_free(text);
  return out;
}

// A link of no text filling a square of the view, the index-th from the left.
std::string LinkSquare(int index, const std::string& href) {
  return "<a href='" + href + "' style='position:fixed;left:" + std::to_string(10 + index * 60) +
         "px;top:200px;width:50px;height:50px;background:#888'></a>";
}
void FollowSquare(XServer& x, const Window& w, int index) { x.Click(1, w.x + 16 + 35 + index * 60, w.y + 40 + 225); }

// A page of one paragraph; marker: ASCII words before it, which tell pages of
// the same paragraph apart.
std::string Page(const std::string& head, const std::string& paragraph, const std::vector<std::string>& links = {},
                 const std::string& marker = "") {
  std::string page = "<!DOCTYPE html>\n<html><head>" + head + "<title>t</title></head><body>";
  if (!marker.empty()) page += "<p>" + marker + "</p>";
  page += "<p>" + paragraph + "</p>";
  for (std::size_t i = 0; i < links.size(); ++i) page += LinkSquare(static_cast<int>(i), links[i]);
  return page + "</body></html>\n";
}

// Waits until what the page shows, copied, is the text (blanks squeezed).
::testing::AssertionResult ShowsText(XServer& x, const std::string& expected, std::chrono::milliseconds timeout = 15s) {
  std::optional<std::string> copied;
  const bool shown = WaitUntil([&] {
    copied = CopiedPageText(x);
    return copied && Squeezed(*copied) == Squeezed(expected);
  }, timeout);
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the page shows\n  " << (copied ? Squeezed(*copied) : "(nothing to copy)")
                                       << "\nand not\n  " << Squeezed(expected);
}

struct Followed {
  const char* what;
  std::string expected;
};

struct ReadingCase {
  const char* name;
  std::map<std::string, std::string> files;
  std::string shows;
  // The document's links, in order, and what each shows; Back after each.
  std::vector<Followed> links;
  std::string folderName = "reader";
};

void ExpectReadsRight(const ReadingCase& c) {
  SCOPED_TRACE(c.name);
  XServer x;
  Installation install(c.files, c.folderName);
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(ShowsText(x, c.shows)) << "the document";
  for (std::size_t i = 0; i < c.links.size(); ++i) {
    FollowSquare(x, *w, static_cast<int>(i));
    EXPECT_TRUE(ShowsText(x, c.links[i].expected)) << c.links[i].what;
    x.Click(1, w->x + kBackX, w->y + kBarY);
    ASSERT_TRUE(ShowsText(x, c.shows)) << "the document after Back from " << c.links[i].what;
  }
  EXPECT_LT(Mismatches(x, *w, ExpectedBackground()), 40) << "the lattice is not whole";
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
  EXPECT_TRUE(DirectoryIsEmpty(install.Home())) << "the reader wrote under its home";
}

TEST(Reading, EveryDocumentAndTextFileReadsInItsOwnEncodingDeclaredOrNot) {
  const std::string paragraph = Fixture("paragraph.utf-8.txt");
  ASSERT_FALSE(paragraph.empty()) << "no fixtures in " << MARVO_ENCODING_FIXTURES;
  std::vector<ReadingCase> cases;
  for (const char* encoding : {"utf-8", "windows-1251", "koi8-r", "ibm866", "iso-8859-5", "x-mac-cyrillic"}) {
    const std::string bytes = Fixture(std::string("paragraph.") + encoding + ".txt");
    ASSERT_FALSE(bytes.empty()) << encoding;
    const std::string declared = std::string("<meta charset='") + encoding + "'>";
    cases.push_back({encoding,
                     {{"marvo.htm", Page("", bytes, {"notes.txt", "declared.htm"}, "Index.")},
                      {"notes.txt", bytes},
                      {"declared.htm", Page(declared, bytes, {}, "Declared.")}},
                     "Index. " + paragraph,
                     {{"the undeclared text file", paragraph}, {"the declared page", "Declared. " + paragraph}}});
  }
  const std::string koi8 = Fixture("paragraph.koi8-r.txt");
  const std::string cp1251 = Fixture("paragraph.windows-1251.txt");
  const std::string latin = Fixture("latin.utf-8.txt");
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
  cases.push_back({"a document in a folder whose name is not UTF-8",
                   {{"marvo.htm", Page("", cp1251, {"notes.txt"}, "Index.")}, {"notes.txt", koi8}},
                   "Index. " + paragraph,
                   {{"the text file beside it", paragraph}},
                   "\xCA\xED\xE8\xE3\xE8"});  // "Книги" in Windows-1251
  for (const ReadingCase& c : cases) ExpectReadsRight(c);
}

// A port of this machine that nothing listens on: one just given up.
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

TEST(Reading, WhatCannotBeShownGetsTheReadersOwnPageInRussianAndBackLeavesIt) {
  const std::string document = "Документ со ссылками.";
  const int port = ClosedPort();
  ASSERT_NE(port, 0);
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(port) + "/книги/";
  XServer x;
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", Page("<meta charset='utf-8'>", document,
                         {"Отчёт за 2003 год.htm", "pipe", "/dev/zero", unreachable})}});
  ASSERT_EQ(mkfifo((install.DataDir() / "pipe").c_str(), 0600), 0);
  const auto home = Listing(install.Home());
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(ShowsText(x, document));
  const std::string data = install.DataDir().string();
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
  PrivateLocales locales;
  for (const char* locale : {"C", "en_US.UTF-8", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    Installation::StartOptions options;
    options.env = {{"LANG", locale}, {"LC_ALL", std::nullopt}, {"LANGUAGE", std::nullopt}};
    if (std::string(locale) != "C") {
      ASSERT_TRUE(locales.Make(locale)) << "the locale cannot be made here (localedef and the locales package)";
      options.env["LOCPATH"] = locales.Folder().string();
    }
    XServer x;
    Installation install(files);
    auto reader = install.Start(&x, options);
    const auto w = WaitForMainWindow(x, reader->Pid());
    ASSERT_TRUE(w) << install.Stderr();
    ASSERT_TRUE(ShowsText(x, "Выделенный текст"));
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
      const auto before = x.MappedTopLevels();
      x.Click(3, w->x + 16 + p.vx, w->y + 40 + p.vy);
      std::optional<std::vector<std::string>> items;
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
    x.RequestClose(w->id);
    EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
  }
}

}  // namespace
}  // namespace screen
