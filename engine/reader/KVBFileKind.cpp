/*
 * Classifies a path by the text after its last dot, comparing it with lowercase "jpg", "pdf" and
 * "png" after folding ASCII capitals only.
 */
#include "KVBFileKind.h"

#include <string_view>

namespace {

// Only A to Z are folded; any other unit compares as it is.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool EqualsIgnoringAsciiCase(std::u16string_view text, std::u16string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (AsciiLower(text[i]) != lower[i]) return false;
  return true;
}

}  // namespace

KVBFileKind KVBFileKindOf(const char16_t* path) {
  if (!path) return KVBFileKind::Other;
  const std::u16string_view text(path);
  // The last dot wins: "scan.tar.pdf" gives "pdf". A trailing dot leaves an empty extension, which
  // matches nothing.
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos) return KVBFileKind::Other;
  const std::u16string_view extension = text.substr(dot + 1);
  if (EqualsIgnoringAsciiCase(extension, u"jpg")) return KVBFileKind::Jpg;
  if (EqualsIgnoringAsciiCase(extension, u"pdf")) return KVBFileKind::Pdf;
  if (EqualsIgnoringAsciiCase(extension, u"png")) return KVBFileKind::Png;
  return KVBFileKind::Other;
}
