/*
 * Checks that KVBFileKindOf picks the kind from the text after a path's last dot: only exactly
 * jpg, pdf or png, in any ASCII case, give a kind, and anything else gives Other, including no
 * dot, a dot in a folder name, a trailing space, and an empty or null path.
 */
#include <gtest/gtest.h>

#include "KVBFileKind.h"

namespace {

TEST(KVBFileKind, ExtensionAfterTheLastDotInAnyAsciiCase) {
  const struct {
    const char16_t* path;
    KVBFileKind kind;
  } cases[] = {
      {u"a.jpg", KVBFileKind::Jpg},
      {u"/x/A.JPG", KVBFileKind::Jpg},
      {u"a.jPg", KVBFileKind::Jpg},
      {u"a.pdf", KVBFileKind::Pdf},
      {u"a.PDF", KVBFileKind::Pdf},
      {u"a.png", KVBFileKind::Png},
      {u"a.jpg.Png", KVBFileKind::Png},
      {u"a.png.jpg", KVBFileKind::Jpg},
      {u"a.jpeg", KVBFileKind::Other},
      {u"a.jpgx", KVBFileKind::Other},
      {u"a.jp", KVBFileKind::Other},
      {u"a.tif", KVBFileKind::Other},
      {u"a.", KVBFileKind::Other},
      {u"a", KVBFileKind::Other},
      {u"", KVBFileKind::Other},
      {u"/scans.old/page", KVBFileKind::Other},
      {u"/scans.jpg/page", KVBFileKind::Other},
      {u"a.jpg ", KVBFileKind::Other},
      // Only ASCII letters fold: a dotted capital I is not "i".
      {u"a.pd\u0130", KVBFileKind::Other},
      {nullptr, KVBFileKind::Other},
  };
  for (const auto& c : cases) {
    // The failure message only tells the null-path row from the others; it does not print the
    // path.
    EXPECT_EQ(KVBFileKindOf(c.path), c.kind) << (c.path ? "case " : "null path");
  }
}

}  // namespace
