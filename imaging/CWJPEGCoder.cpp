#include "CWJPEGCoder.h"

#include "CWBlock.h"
#include "JpegFileManager.h"
#include "PixelBudget.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <limits>

namespace {

// libjpeg's error manager extended by the place to return to and a buffer
// that receives the message text instead of the console.
struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char* message;
};

constexpr size_t kMessageSize = 256;
static_assert(kMessageSize >= JMSG_LENGTH_MAX);

void JpegErrorExit(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  error->pub.format_message(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings (corrupt data, early end) are kept out of the console.
void JpegOutputMessage(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  error->pub.format_message(cinfo, error->message);
}

void InstallErrorManager(jpeg_decompress_struct& cinfo, JpegError& error, char* message) {
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = JpegErrorExit;
  error.pub.output_message = JpegOutputMessage;
  error.message = message;
  message[0] = '\0';
}

void ClearOutput(CWBlock* out, BITMAPINFOHEADER* header) {
  out->Free();
  *header = EmptyBitmapHeader();
}

// The Huffman tables of the JPEG standard, Annex K.3 (tables K.3 to K.6):
// bit counts with entry 0 unused, then the symbol values.
const UINT8 kLuminanceDcBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const UINT8 kLuminanceDcValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const UINT8 kChrominanceDcBits[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const UINT8 kChrominanceDcValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const UINT8 kLuminanceAcBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const UINT8 kLuminanceAcValues[] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const UINT8 kChrominanceAcBits[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const UINT8 kChrominanceAcValues[] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

void AddHuffTable(j_decompress_ptr cinfo, JHUFF_TBL** slot, const UINT8* bits, const UINT8* values) {
  if (*slot == nullptr) *slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
  std::memcpy((*slot)->bits, bits, sizeof((*slot)->bits));
  int count = 0;
  for (int i = 1; i <= 16; ++i) count += bits[i];
  std::memcpy((*slot)->huffval, values, static_cast<size_t>(count));
  (*slot)->sent_table = FALSE;
}

void AddStandardHuffTables(j_decompress_ptr cinfo) {
  AddHuffTable(cinfo, &cinfo->dc_huff_tbl_ptrs[0], kLuminanceDcBits, kLuminanceDcValues);
  AddHuffTable(cinfo, &cinfo->ac_huff_tbl_ptrs[0], kLuminanceAcBits, kLuminanceAcValues);
  AddHuffTable(cinfo, &cinfo->dc_huff_tbl_ptrs[1], kChrominanceDcBits, kChrominanceDcValues);
  AddHuffTable(cinfo, &cinfo->ac_huff_tbl_ptrs[1], kChrominanceAcBits, kChrominanceAcValues);
}

// Motion-JPEG frames leave the standard tables out of the stream.
void EnsureHuffTables(j_decompress_ptr cinfo) {
  if (cinfo->dc_huff_tbl_ptrs[0] == nullptr && cinfo->dc_huff_tbl_ptrs[1] == nullptr &&
      cinfo->ac_huff_tbl_ptrs[0] == nullptr && cinfo->ac_huff_tbl_ptrs[1] == nullptr)
    AddStandardHuffTables(cinfo);
}

// The planar decode hands over the first component as luminance: only
// YCbCr and greyscale files qualify, and only when that component is sampled
// at full resolution (the largest factors), so that its rows cover the
// picture.
bool HasFullLuminance(const jpeg_decompress_struct& cinfo) {
  if (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_GRAYSCALE) return false;
  const jpeg_component_info& luma = cinfo.comp_info[0];
  return luma.h_samp_factor == cinfo.max_h_samp_factor && luma.v_samp_factor == cinfo.max_v_samp_factor;
}

struct Planes {
  BYTE* luma;
  BYTE* chroma[2];  // Cb, Cr
  JDIMENSION width;
  JDIMENSION height;
};

// Reads the raw component samples one iMCU row (band) at a time into
// scratch rows of the decoder's padded width, then copies the plane widths.
void ReadRawPlanes(j_decompress_ptr cinfo, const Planes& planes) {
  const int components = cinfo->num_components;
  const int maxV = cinfo->max_v_samp_factor;
  const JDIMENSION band = static_cast<JDIMENSION>(maxV * DCTSIZE);
  JSAMPARRAY scratch[MAX_COMPONENTS];
  JDIMENSION scratchWidth[MAX_COMPONENTS];
  for (int c = 0; c < components; ++c) {
    const jpeg_component_info& comp = cinfo->comp_info[c];
    scratchWidth[c] = comp.width_in_blocks * DCTSIZE;
    scratch[c] = cinfo->mem->alloc_sarray(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                          scratchWidth[c],
                                          static_cast<JDIMENSION>(comp.v_samp_factor * DCTSIZE));
  }
  const JDIMENSION w = planes.width, h = planes.height;
  const JDIMENSION chromaW = w / 2, chromaH = h / 2;
  const int chromaCount = components >= 3 ? 2 : 0;

  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION y0 = cinfo->output_scanline;
    if (jpeg_read_raw_data(cinfo, scratch, band) == 0) break;

    for (JDIMENSION k = 0; k < band && y0 + k < h; ++k)
      std::memcpy(planes.luma + static_cast<size_t>(y0 + k) * w, scratch[0][k], w);

    for (int c = 0; c < chromaCount; ++c) {
      const int v = cinfo->comp_info[c + 1].v_samp_factor;
      const JDIMENSION rows = static_cast<JDIMENSION>(v * DCTSIZE);
      const size_t copy = std::min(chromaW, scratchWidth[c + 1]);
      for (JDIMENSION k = 0; k < rows; ++k) {
        // Decoded row k lies at picture row y0 + k * maxV / v; the half-
        // height plane keeps the later of two rows that land on one row.
        const JDIMENSION row = (y0 + k * static_cast<JDIMENSION>(maxV) / static_cast<JDIMENSION>(v)) / 2;
        if (row >= chromaH) break;
        std::memcpy(planes.chroma[c] + static_cast<size_t>(row) * chromaW, scratch[c + 1][k], copy);
      }
    }
  }
}

// Stops the decode at the first scan past the limit: libjpeg calls this
// before it reads each part of the stream.
void LimitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > CWJPEGCoder::kMaxScans)
    ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

// Sets the source and reads the header; shared by both decodes. False
// for a picture beyond the pixel budget, before the decoder commits any
// memory for it (a progressive file would otherwise take its whole
// coefficient buffer at the start of the decompression).
bool StartReading(j_decompress_ptr cinfo, JpegFileManager& source) {
  source.AttachSource(cinfo);
  jpeg_read_header(cinfo, TRUE);
  return FitsPixelBudget(cinfo->image_width, cinfo->image_height);
}

int DecodeYv12Body(j_decompress_ptr cinfo, JpegFileManager& source, CWBlock* out,
                   BITMAPINFOHEADER* header, int32_t grey) {
  if (!StartReading(cinfo, source) || !HasFullLuminance(*cinfo)) return 0;

  cinfo->do_fancy_upsampling = FALSE;
  cinfo->do_block_smoothing = FALSE;
  cinfo->out_color_space = grey ? JCS_GRAYSCALE : JCS_YCbCr;
  cinfo->dct_method = JDCT_IFAST;
  cinfo->raw_data_out = TRUE;
  cinfo->two_pass_quantize = FALSE;
  EnsureHuffTables(cinfo);
  jpeg_start_decompress(cinfo);

  const JDIMENSION w = cinfo->image_width, h = cinfo->image_height;
  const uint64_t pixels = static_cast<uint64_t>(w) * h;
  const uint64_t bytes = pixels * 3 / 2;
  if (bytes == 0 || bytes > std::numeric_limits<uint32_t>::max()) return 0;
  if (!out->SetSize(static_cast<uint32_t>(bytes)) || out->GetData() == nullptr) return 0;

  *header = EmptyBitmapHeader();
  header->biSize = 40;
  header->biWidth = static_cast<LONG>(w);
  header->biHeight = static_cast<LONG>(h);
  header->biBitCount = 12;
  header->biCompression = CWJPEGCoder::kYv12;

  BYTE* data = out->GetData();
  const Planes planes{data, {data + pixels, data + pixels * 5 / 4}, w, h};
  ReadRawPlanes(cinfo, planes);
  // The picture is complete: whatever follows its data in the stream is
  // not read (RunDecode releases the decoder).
  return 1;
}

// CMYK and YCCK files: libjpeg delivers both as CMYK, in the inverted form
// that Adobe's applications write (255 means no ink).
bool IsCmyk(const jpeg_decompress_struct& cinfo) {
  return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
}

// Grey as libjpeg computes it from RGB (0.299 R + 0.587 G + 0.114 B).
BYTE Luminance(unsigned r, unsigned g, unsigned b) { return BYTE((77 * r + 150 * g + 29 * b + 128) >> 8); }

// One inverted CMYK row to B, G, R: each colour is its inverted ink times
// the inverted black.
void CmykRowToBgr(const JSAMPLE* src, BYTE* dst, JDIMENSION width, bool grey) {
  for (JDIMENSION x = 0; x < width; ++x, dst += 4, src += 4) {
    const unsigned k = src[3];
    unsigned r = (src[0] * k + 127) / 255, g = (src[1] * k + 127) / 255, b = (src[2] * k + 127) / 255;
    if (grey) r = g = b = Luminance(r, g, b);
    dst[0] = BYTE(b);
    dst[1] = BYTE(g);
    dst[2] = BYTE(r);
  }
}

int DecodeBgraBody(j_decompress_ptr cinfo, JpegFileManager& source, CWBlock* out,
                   BITMAPINFOHEADER* header, int32_t grey) {
  if (!StartReading(cinfo, source)) return 0;
  // libjpeg turns CMYK and YCCK into nothing but CMYK: grey is made here.
  const bool cmyk = IsCmyk(*cinfo);
  if (cmyk)
    cinfo->out_color_space = JCS_CMYK;
  else if (grey)
    cinfo->out_color_space = JCS_GRAYSCALE;
  cinfo->two_pass_quantize = FALSE;
  cinfo->do_fancy_upsampling = FALSE;
  cinfo->dct_method = JDCT_IFAST;
  jpeg_start_decompress(cinfo);

  const JDIMENSION w = cinfo->output_width, h = cinfo->output_height;
  const uint64_t bytes = static_cast<uint64_t>(w) * h * 4;
  if (bytes == 0 || bytes > std::numeric_limits<uint32_t>::max()) return 0;
  if (!out->SetSize(static_cast<uint32_t>(bytes)) || out->GetData() == nullptr) return 0;
  const int components = cinfo->output_components;
  JSAMPARRAY line = cinfo->mem->alloc_sarray(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                             static_cast<JDIMENSION>(components) * w, 1);

  header->biSize = 40;
  header->biWidth = static_cast<LONG>(w);
  header->biHeight = static_cast<LONG>(h);
  header->biPlanes = 1;
  header->biBitCount = 32;
  header->biCompression = BI_RGB;

  BYTE* data = out->GetData();
  std::memset(data, 0xFF, static_cast<size_t>(bytes));
  const bool rgb = components == 3 && !cinfo->quantize_colors;
  const bool inks = cmyk && components == 4;
  while (cinfo->output_scanline < h) {
    const JDIMENSION r = cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, line, 1) != 1) break;
    BYTE* dst = data + static_cast<size_t>(h - 1 - r) * w * 4;
    const JSAMPLE* src = line[0];
    if (rgb) {
      for (JDIMENSION x = 0; x < w; ++x, dst += 4, src += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    } else if (components == 1) {
      for (JDIMENSION x = 0; x < w; ++x, dst += 4) dst[0] = dst[1] = dst[2] = src[x];
    } else if (inks) {
      CmykRowToBgr(src, dst, w, grey != 0);
    }
  }
  // As above, the stream's rest is not read.
  return 1;
}

using DecodeBody = int (*)(j_decompress_ptr, JpegFileManager&, CWBlock*, BITMAPINFOHEADER*, int32_t);

// Runs one decode with its own decompressor, source and error manager and
// releases all three on every path. libjpeg reports errors by jumping back
// here; the body keeps no C++ objects that the jump would skip.
int RunDecode(DecodeBody body, IWJPEGFile* stream, CWBlock* out, BITMAPINFOHEADER* header, int32_t grey) {
  JpegFileManager source(stream);
  jpeg_decompress_struct cinfo;
  JpegError error;
  char message[kMessageSize];
  InstallErrorManager(cinfo, error, message);

  jpeg_progress_mgr progress{};
  progress.progress_monitor = LimitScans;

  volatile int result = 0;
  if (setjmp(error.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    result = body(&cinfo, source, out, header, grey);
  }
  jpeg_destroy_decompress(&cinfo);
  if (!result) ClearOutput(out, header);
  return result;
}

}  // namespace

int CWJPEGCoder::DecodeToYv12(IWJPEGFile* stream, CWBlock* out, BITMAPINFOHEADER* outHeader, int32_t grey) {
  if (stream == nullptr || out == nullptr || outHeader == nullptr) return 0;
  return RunDecode(DecodeYv12Body, stream, out, outHeader, grey);
}

int CWJPEGCoder::DecodeToBgra(IWJPEGFile* stream, CWBlock* out, BITMAPINFOHEADER* outHeader, int32_t grey) {
  if (stream == nullptr || out == nullptr || outHeader == nullptr) return 0;
  return RunDecode(DecodeBgraBody, stream, out, outHeader, grey);
}
