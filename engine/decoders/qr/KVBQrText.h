// The text of a QR Code symbol's bytes, read segment by segment: numeric
// and alphanumeric segments are ASCII, kanji segments Shift JIS, and byte
// segments UTF-8 where they are well-formed UTF-8, else Shift JIS where they
// convert as such and the symbol carries kanji segments or every byte above
// 0x7F pairs into JIS X 0208 characters of a shape no ISO 8859-1 text makes,
// else ISO 8859-1.
#pragma once

#include <string>
#include <vector>

#include "CKVBQrCodeDataBlockReader.h"
#include "WinTypes.h"

// The text of n bytes whose segments are listed in order; bytes that no
// segment covers read as a byte segment, so that an empty list reads all
// n bytes as one. A kanji character that does not convert gives U+FFFD.
std::u16string QrSymbolText(const BYTE* bytes, unsigned n,
                            const std::vector<SKVBQrSegment>& segments);
