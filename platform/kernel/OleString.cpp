/*
 * Builds, moves and frees owned BSTR-style strings; every constructor goes through Allocate, whose
 * zero-filled storage already holds the terminating unit and any odd trailing byte.
 */
#include "OleString.h"

#include <cstring>
#include <new>

OleString::OleString(OleString&& other) noexcept
    : m_units(std::move(other.m_units)), m_byteLength(other.m_byteLength) {
  other.m_byteLength = 0;
}

OleString& OleString::operator=(OleString&& other) noexcept {
  if (this != &other) {
    m_units = std::move(other.m_units);
    m_byteLength = other.m_byteLength;
    other.m_byteLength = 0;
  }
  return *this;
}

OleString OleString::Allocate(uint32_t byteLength) {
  OleString s;
  // Units for the bytes rounded up, plus one zero unit behind them.
  const size_t units = (static_cast<size_t>(byteLength) + 1) / 2 + 1;
  s.m_units.reset(new (std::nothrow) char16_t[units]());
  // On allocation failure the result stays null with byte length 0.
  if (s.m_units) s.m_byteLength = byteLength;
  return s;
}

OleString OleString::FromText(const char16_t* text) {
  if (!text) return {};
  size_t n = 0;
  while (text[n] != 0) ++n;
  // Limits n so that n * 2 still fits the 32-bit byte length.
  if (n > UINT32_MAX / 2) return {};
  OleString s = Allocate(static_cast<uint32_t>(n * 2));
  if (!s.IsNull()) std::memcpy(s.m_units.get(), text, n * sizeof(char16_t));
  return s;
}

OleString OleString::FromBytes(const char* bytes, uint32_t n) {
  OleString s = Allocate(n);
  if (!s.IsNull() && bytes) std::memcpy(s.m_units.get(), bytes, n);
  return s;
}

void OleString::Free() {
  m_units.reset();
  m_byteLength = 0;
}
