/*
 * Stores a result's text and symbology name as a UTF-16 and ANSI pair through one shared helper,
 * and replaces its raw bytes wholesale.
 */
#include "CQVXBarcodeResultAPI.h"

#include <climits>
#include <memory>
#include <new>

#include "CWAnsiConverter.h"

void CQVXBarcodeResultAPI::SetPair(const char16_t* text, OleString& utf16, OleString& ansi) {
  // Both copies are freed first, so an empty text or a failure partway leaves them null rather
  // than holding the previous text.
  utf16.Free();
  ansi.Free();
  if (!text || text[0] == 0) return;

  utf16 = OleString::FromText(text);
  if (utf16.IsNull()) return;

  const uint32_t n = utf16.Length();
  // Keeps n + 1 and the int casts in range.
  if (n > INT_MAX - 1) return;
  // Zero-filled, so the byte after the n converted ones terminates the string.
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[n + 1]());
  if (!bytes) return;
  CWAnsiConverter::FromUtf16(text, static_cast<int>(n), bytes.get(), static_cast<int>(n), '?');
  ansi = OleString::FromBytes(bytes.get(), n);
}

void CQVXBarcodeResultAPI::SetValue(const char16_t* text) {
  SetPair(text, m_value, m_valueAnsi);
}

void CQVXBarcodeResultAPI::SetTypeName(const char16_t* name) {
  SetPair(name, m_typeName, m_typeNameAnsi);
}

void CQVXBarcodeResultAPI::SetBinaryValue(const void* bytes, uint32_t count) {
  // Emptied first so the new bytes replace the old ones rather than following them.
  m_bytes.SetSize(0);
  m_bytes.Append(bytes, count);
}
