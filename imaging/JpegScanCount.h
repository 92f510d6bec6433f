// The scans of a JPEG stream, counted from its stored bytes without
// decoding: the marker segments are walked by their lengths and the
// entropy-coded data after each scan header is skipped up to the next
// marker, so that no byte inside either is taken for a marker.
#pragma once

#include <cstdint>
#include <vector>

class Stream;

// Reads stream (positioned at the start of the JPEG bytes) until it has
// counted limit scans, or to the end of the image or of the data; returns
// the count (0 for bytes that do not start as a JPEG).
int CountJpegScans(Stream* stream, int limit);

// As CountJpegScans, from the first start-of-image marker on (bytes before
// it are skipped, as the PDF library's decoder skips them), appending each
// byte read from that marker on to out, up to and including the
// end-of-image marker; out is cut off when it would hold more than maxBytes
// (the count is then -1).
int CopyJpeg(Stream* stream, int limit, uint64_t maxBytes, std::vector<char>& out);

// True for an image stream under a JPEG (DCT) filter whose stored bytes hold
// more scans than the own decoder reads (CWJPEGCoder::kMaxScans): each scan
// is a pass over the whole picture, so the PDF library's decoder would spend
// minutes on a stream of thousands. Inline images, whose bytes cannot be
// read twice, are not looked at here (CWInlineJpeg copies them).
bool HasTooManyJpegScans(Stream* imageStream, bool inlineImage);
