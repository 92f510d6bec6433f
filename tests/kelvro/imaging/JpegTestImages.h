// JPEG fixtures for the tests, written with libjpeg at test time so that each
// case controls its sampling, colour space and tables exactly.
#pragma once

#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CWBlock.h"

namespace jpegtest {

using Bytes = std::vector<uint8_t>;

struct EncodeOptions {
  int width = 16;
  int height = 16;
  // Layout of the pixels handed to the encoder.
  J_COLOR_SPACE input = JCS_RGB;
  // Colour space stored in the file (JCS_UNKNOWN: libjpeg's default).
  J_COLOR_SPACE stored = JCS_UNKNOWN;
  // Sampling factors of the first component; the others are 1 x 1.
  int lumaH = 2;
  int lumaV = 2;
  bool huffmanTables = true;
  bool progressive = false;
  // For a grey picture: a progressive file in which every AC coefficient
  // has a scan of its own followed by this many refinement scans, one bit
  // each: 1 + 63 x (refinements + 1) scans in all. 0: no such file.
  int refinements = 0;
  int quality = 90;
};

inline int ComponentsOf(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE: return 1;
    case JCS_CMYK: return 4;
    default: return 3;
  }
}

// A picture with horizontal and vertical gradients and a dark square, so that
// rows and columns differ from each other.
inline Bytes Pattern(int width, int height, int components) {
  Bytes pixels(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool square = x >= width / 4 && x < width / 2 && y >= height / 4 && y < height / 2;
      for (int c = 0; c < components; ++c) {
        const int v = square ? 20 + 10 * c : (x * 255 / width + y * 200 / height + 60 * c) % 256;
        pixels[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(v);
      }
    }
  return pixels;
}

// Encodes pixels (rows top-down, interleaved as `input` says).
inline Bytes Encode(const EncodeOptions& o, const Bytes& pixels) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(o.width);
  cinfo.image_height = static_cast<JDIMENSION>(o.height);
  cinfo.input_components = ComponentsOf(o.input);
  cinfo.in_color_space = o.input;
  jpeg_set_defaults(&cinfo);
  if (o.stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, o.stored);
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = o.lumaH;
  cinfo.comp_info[0].v_samp_factor = o.lumaV;
  for (int c = 1; c < cinfo.num_components; ++c)
    cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_suppress_tables(&cinfo, FALSE);
  if (!o.huffmanTables)
    for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
      if (cinfo.dc_huff_tbl_ptrs[i]) cinfo.dc_huff_tbl_ptrs[i]->sent_table = TRUE;
      if (cinfo.ac_huff_tbl_ptrs[i]) cinfo.ac_huff_tbl_ptrs[i]->sent_table = TRUE;
    }
  if (o.progressive) jpeg_simple_progression(&cinfo);
  std::vector<jpeg_scan_info> scans;
  if (o.refinements > 0) {
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k < DCTSIZE2; ++k) {
      scans.push_back({1, {0}, k, k, 0, o.refinements});
      for (int bit = o.refinements; bit > 0; --bit) scans.push_back({1, {0}, k, k, bit, bit - 1});
    }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&cinfo, FALSE);
  const size_t stride = static_cast<size_t>(o.width) * cinfo.input_components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(pixels.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes result(out, out + outSize);
  std::free(out);
  return result;
}

inline Bytes Encode(const EncodeOptions& o) {
  return Encode(o, Pattern(o.width, o.height, ComponentsOf(o.input)));
}

// A flat grey 24 x 16 progressive file of 1 + 63 x (refinements + 1) scans:
// 2 refinements give 190 scans, within the own decoder's limit, 4 give 316,
// beyond it.
inline Bytes FlatProgressiveGrey(uint8_t level, int refinements) {
  EncodeOptions o;
  o.width = 24;
  o.height = 16;
  o.input = JCS_GRAYSCALE;
  o.lumaH = o.lumaV = 1;
  o.refinements = refinements;
  return Encode(o, Bytes(static_cast<size_t>(o.width) * o.height, level));
}

// libjpeg's own greyscale decode (the fast integer transform the planar
// decode uses), rows top-down; empty when libjpeg rejects the data.
inline Bytes ReferenceGrey(const Bytes& jpeg, int* width = nullptr, int* height = nullptr) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_GRAYSCALE;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);
  const size_t w = cinfo.output_width;
  Bytes grey(w * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = grey.data() + cinfo.output_scanline * w;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (width) *width = static_cast<int>(cinfo.output_width);
  if (height) *height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return grey;
}

inline void Fill(CWBlock& block, const Bytes& bytes) {
  block.SetSize(static_cast<unsigned>(bytes.size()));
  if (!bytes.empty()) std::memcpy(block.GetData(), bytes.data(), bytes.size());
}

}  // namespace jpegtest
