/*
 * Runs a table of addresses through AddressForTheDesktop and compares each result with the exact
 * expected text. In mailto addresses, query fields named attach, attachment, attachments or insert
 * must vanish whatever their letter case or percent-escaping, while the other fields keep their
 * order and their bytes. An address of another scheme comes back whole, as the tel case shows with
 * its attach field still in place.
 */
#include <gtest/gtest.h>

#include "PagePolicy.h"

// What the mail program is handed for the address a page gave.
TEST(DesktopAddress, AMailAddressCarriesNothingThatTakesALocalFileIntoTheMessage) {
  struct Case {
    const char* given;
    const char* handed;
  };
  // Names are compared whole, after decoding: %61ttach is attach and goes, but attached, attaching
  // and the malformed %zzattach stay. A semicolon ends a field just as & does, a fragment outlives
  // the query before it, and a question mark with no field left after it is dropped too.
  const Case cases[] = {
      {"mailto:someone@example.org?attach=/etc/passwd", "mailto:someone@example.org"},
      {"mailto:a@example.org?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@example.org?subject=Hi&body=x"},
      {"mailto:a@example.org?attachment=file:///home/u/.ssh/id_rsa&cc=b@example.org",
       "mailto:a@example.org?cc=b@example.org"},
      {"mailto:a@example.org?ATTACH=/etc/shadow", "mailto:a@example.org"},
      {"mailto:a@example.org?Attachment=%2Fetc%2Fpasswd", "mailto:a@example.org"},
      {"mailto:a@example.org?%61ttach=/etc/passwd", "mailto:a@example.org"},
      {"mailto:a@example.org?%41TTACHMENT=/etc/passwd", "mailto:a@example.org"},
      {"mailto:a@example.org?%20attach%20=/etc/passwd", "mailto:a@example.org"},
      {"mailto:a@example.org?attachments=/etc/passwd", "mailto:a@example.org"},
      {"mailto:a@example.org?insert=/etc/passwd", "mailto:a@example.org"},
      {"mailto:a@example.org?subject=x;attach=/etc/passwd", "mailto:a@example.org?subject=x"},
      {"mailto:a@example.org?attach=/a&attach=/b&attachment=/c", "mailto:a@example.org"},
      {"mailto:?to=a@example.org&attach=/etc/passwd", "mailto:?to=a@example.org"},
      {"MAILTO:a@example.org?attach=/etc/passwd", "MAILTO:a@example.org"},
      {"mailto:a@example.org?attach=/etc/passwd#part", "mailto:a@example.org#part"},
      // The rest goes as the page gave it, escapes and all.
      {"mailto:a@example.org?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82&body=attach%3D/etc/passwd",
       "mailto:a@example.org?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82&body=attach%3D/etc/passwd"},
      {"mailto:a@example.org?subject=attach", "mailto:a@example.org?subject=attach"},
      {"mailto:attach@example.org", "mailto:attach@example.org"},
      {"mailto:a@example.org?attached=yes&attaching=1", "mailto:a@example.org?attached=yes&attaching=1"},
      {"mailto:a@example.org", "mailto:a@example.org"},
      {"mailto:a@example.org?", "mailto:a@example.org"},
      {"mailto:a@example.org?%zzattach=/x", "mailto:a@example.org?%zzattach=/x"},
      {"tel:+7-495-000-00-00?attach=/etc/passwd", "tel:+7-495-000-00-00?attach=/etc/passwd"},
  };
  for (const Case& c : cases) {
    // Adds the given address to the failure message, since all cases share one expectation.
    SCOPED_TRACE(c.given);
    EXPECT_EQ(AddressForTheDesktop(c.given), c.handed);
  }
}
