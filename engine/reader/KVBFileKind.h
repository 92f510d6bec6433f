// The kinds of image file that the reader's file entry reads in ways of
// their own, told by the text after the last "." of the path.
#pragma once

#include <cstdint>

enum class KVBFileKind { Other, Jpg, Pdf, Png };

// "jpg", "pdf" or "png" after the last "." (ASCII letters in any case);
// Other for a null path, a path without "." and any other text, also one
// that holds a "/" (the last "." was in a folder name).
KVBFileKind KVBFileKindOf(const char16_t* path);
