// OLE Automation string (BSTR) owned by its holder. It keeps UTF-16 units or,
// for byte-length strings, raw 8-bit bytes, always followed by a zero unit;
// null is a value of its own, distinct from an empty string. The three OLE
// calls map to FromText (SysAllocString), FromBytes (SysAllocStringByteLen)
// and Free (SysFreeString).
#pragma once

#include <cstdint>
#include <memory>

class OleString {
 public:
  OleString() = default;
  OleString(OleString&& other) noexcept;
  OleString& operator=(OleString&& other) noexcept;
  OleString(const OleString&) = delete;
  OleString& operator=(const OleString&) = delete;
  ~OleString() = default;

  // A copy of the units before the first zero unit. Null for a null text
  // or when the memory cannot be had.
  static OleString FromText(const char16_t* text);

  // A copy of n bytes (n zero bytes when bytes is null). Null when the
  // memory cannot be had.
  static OleString FromBytes(const char* bytes, uint32_t n);

  // Release the string; it becomes null.
  void Free();

  bool IsNull() const { return !m_units; }
  // The zero-terminated units, or null.
  const char16_t* Text() const { return m_units.get(); }
  // The bytes of a byte-length string (zero-terminated), or null.
  const char* Bytes() const { return reinterpret_cast<const char*>(m_units.get()); }
  // Whole UTF-16 units held (SysStringLen).
  uint32_t Length() const { return m_byteLength / 2; }
  // Bytes held (SysStringByteLen).
  uint32_t ByteLength() const { return m_byteLength; }

 private:
  // Zeroed storage for byteLength bytes plus a terminating zero unit.
  static OleString Allocate(uint32_t byteLength);

  std::unique_ptr<char16_t[]> m_units;
  uint32_t m_byteLength = 0;
};
