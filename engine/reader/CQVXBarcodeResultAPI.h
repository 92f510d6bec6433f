// One decoded symbol as the reader hands it out: symbology, reading
// direction, bounding rectangle in pixels of the grey mask that was read
// (x to the right, y downwards), text and raw bytes. The producers set the
// info fields directly and the texts and bytes through the setters.
#pragma once

#include <cstdint>

#include "CWBlock.h"
#include "OleString.h"

class CQVXBarcodeResultAPI {
 public:
  CQVXBarcodeResultAPI() = default;
  CQVXBarcodeResultAPI(const CQVXBarcodeResultAPI&) = delete;
  CQVXBarcodeResultAPI& operator=(const CQVXBarcodeResultAPI&) = delete;
  virtual ~CQVXBarcodeResultAPI() = default;

  // Replace the text (a zero-terminated string, not null). An empty text
  // leaves both copies null; otherwise the UTF-16 copy and the Windows-1252
  // copy (unmappable characters as "?") are stored. When memory runs out
  // the copies not yet made stay null.
  void SetValue(const char16_t* text);
  // The same for the symbology name.
  void SetTypeName(const char16_t* name);
  // Replace the raw bytes by count bytes from bytes.
  void SetBinaryValue(const void* bytes, uint32_t count);

  const OleString& GetValue() const { return m_value; }
  const OleString& GetValueAnsi() const { return m_valueAnsi; }
  const OleString& GetTypeName() const { return m_typeName; }
  const OleString& GetTypeNameAnsi() const { return m_typeNameAnsi; }
  const CWBlock& GetBinaryValue() const { return m_bytes; }

  // The info block: its own size and the six fields that follow it.
  uint32_t m_infoSize = 28;
  uint32_t m_type = 0;       // one symbology type bit (KVBSymbology.h)
  uint32_t m_direction = 0;  // a direction bit: 1, 2, 4 or 8
  int32_t m_left = 0;
  int32_t m_top = 0;
  int32_t m_right = 0;
  int32_t m_bottom = 0;

 private:
  // Store text into the UTF-16 and ANSI pair, both null for an empty text.
  static void SetPair(const char16_t* text, OleString& utf16, OleString& ansi);

  OleString m_valueAnsi;
  OleString m_value;
  OleString m_typeName;
  OleString m_typeNameAnsi;
  CWBlock m_bytes;
};
