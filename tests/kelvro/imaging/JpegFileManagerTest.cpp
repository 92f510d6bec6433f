/*
 * Runs libjpeg through JpegFileManager over a memory file, once as a decoding source and once as
 * an encoding destination, and compares the outcome with libjpeg on its own. Each helper points
 * libjpeg's error manager at a Catcher, so a fatal error jumps back into the helper instead of
 * ending the process; the helper then reports the message code. Warnings are collected along the
 * way. For encoding, the test passes the CWBlock to fill, and the helper reports only the error
 * code.
 */
#include "JpegFileManager.h"

#include <gtest/gtest.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

#include "CWBlock.h"
#include "CWJPEGMemFile.h"
#include "JpegTestImages.h"

namespace {

using jpegtest::Bytes;

// Error manager that returns to the test and records every warning code.
struct Catcher {
  // Must stay the first member: libjpeg hands back cinfo->err, which the static callbacks cast to
  // the whole Catcher.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  std::vector<int> warnings;

  static void Exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Catcher*>(cinfo->err)->jump, 1); }
  // libjpeg calls emit_message with a negative level for warnings; trace messages have levels of
  // zero or above and are not recorded.
  static void Emit(j_common_ptr cinfo, int level) {
    auto* self = reinterpret_cast<Catcher*>(cinfo->err);
    if (level < 0) self->warnings.push_back(self->pub.msg_code);
  }
  void Install(jpeg_error_mgr** slot) {
    *slot = jpeg_std_error(&pub);
    pub.error_exit = Exit;
    pub.emit_message = Emit;
  }
};

struct DecodeResult {
  int errorCode = 0;  // libjpeg message code of a fatal error, 0 for none
  std::vector<int> warnings;
  Bytes grey;
};

// Decodes to grey through the manager over a memory file.
DecodeResult DecodeThroughManager(const Bytes& jpeg) {
  CWBlock block;
  jpegtest::Fill(block, jpeg);
  CWJPEGMemFile file(&block);
  JpegFileManager manager(&file);
  jpeg_decompress_struct cinfo{};
  Catcher catcher;
  catcher.Install(&cinfo.err);
  DecodeResult result;
  // A fatal error longjmps back here with 1, taking the else branch with the failing message code
  // still in pub.
  if (setjmp(catcher.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    manager.AttachSource(&cinfo);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_GRAYSCALE;
    cinfo.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&cinfo);
    // One byte per pixel because the output colour space is forced to greyscale; for example, 64 x
    // 64 gives 4096 bytes.
    result.grey.resize(size_t(cinfo.output_width) * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = result.grey.data() + size_t(cinfo.output_scanline) * cinfo.output_width;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  } else {
    result.errorCode = catcher.pub.msg_code;
  }
  // Runs on both paths, so the decompressor is released even after a jump out of the middle of a
  // decode.
  jpeg_destroy_decompress(&cinfo);
  result.warnings = catcher.warnings;
  return result;
}

// Encodes a pattern through the manager into `block`; returns the libjpeg
// error code, 0 on success.
int EncodeThroughManager(CWBlock& block, const jpegtest::EncodeOptions& o) {
  const Bytes pixels = jpegtest::Pattern(o.width, o.height, 3);
  CWJPEGMemFile file(&block);
  JpegFileManager manager(&file);
  jpeg_compress_struct cinfo{};
  Catcher catcher;
  catcher.Install(&cinfo.err);
  // Volatile, as setjmp requires for a local whose value must be read after the longjmp returns.
  volatile int code = 0;
  if (setjmp(catcher.jump) == 0) {
    jpeg_create_compress(&cinfo);
    manager.AttachDestination(&cinfo);
    cinfo.image_width = JDIMENSION(o.width);
    cinfo.image_height = JDIMENSION(o.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      // Pattern was built with 3 components, so each row is width x 3 bytes.
      JSAMPROW row = const_cast<JSAMPLE*>(pixels.data() + size_t(cinfo.next_scanline) * o.width * 3);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
  } else {
    code = catcher.pub.msg_code;
  }
  jpeg_destroy_compress(&cinfo);
  return code;
}

TEST(JpegFileManager, EmptyStreamRaisesEmptyInputFile) {
  const DecodeResult result = DecodeThroughManager({});
  EXPECT_EQ(result.errorCode, JERR_INPUT_EMPTY);
  EXPECT_EQ(result.errorCode, 42);
}

TEST(JpegFileManager, TruncatedStreamEndsAsIfAnEndMarkerFollowed) {
  jpegtest::EncodeOptions o;
  o.width = 64;
  o.height = 64;
  const Bytes whole = jpegtest::Encode(o);
  const DecodeResult full = DecodeThroughManager(whole);
  ASSERT_EQ(full.errorCode, 0);

  // Keeps the first two thirds of the file, with no EOI marker.
  const Bytes cut(whole.begin(), whole.begin() + long(whole.size() * 2 / 3));
  const DecodeResult part = DecodeThroughManager(cut);
  EXPECT_EQ(part.errorCode, 0);
  ASSERT_EQ(part.grey.size(), full.grey.size());
  // The manager adds no end-of-file warning of its own.
  for (int code : part.warnings) EXPECT_NE(code, JWRN_JPEG_EOF);
  // The top rows arrived whole.
  EXPECT_TRUE(std::equal(full.grey.begin(), full.grey.begin() + 16 * 64, part.grey.begin()));
}

TEST(JpegFileManager, SkipsMarkersLongerThanItsBuffer) {
  // An application marker of 20000 bytes makes libjpeg skip across several
  // buffer refills.
  jpegtest::EncodeOptions o;
  const Bytes plain = jpegtest::Encode(o);
  const size_t length = 20000;
  // The length field counts itself and the payload, so 2 marker bytes plus 20000 give 20002 bytes.
  Bytes marker(length + 2, 0x5A);
  marker[0] = 0xFF;
  marker[1] = 0xE9;
  marker[2] = uint8_t(length >> 8);
  marker[3] = uint8_t(length & 0xFF);
  Bytes padded = plain;
  // Offset 2 skips the two SOI bytes, so the marker is the first segment libjpeg parses.
  padded.insert(padded.begin() + 2, marker.begin(), marker.end());  // after SOI

  const DecodeResult a = DecodeThroughManager(plain);
  const DecodeResult b = DecodeThroughManager(padded);
  ASSERT_EQ(a.errorCode, 0);
  EXPECT_EQ(b.errorCode, 0);
  EXPECT_EQ(a.grey, b.grey);
}

TEST(JpegFileManager, DestinationWritesTheSameBytesAsLibjpegsMemoryDestination) {
  jpegtest::EncodeOptions o;
  o.width = 96;
  o.height = 80;
  o.quality = 100;
  // Matches the 2 x 2 luma sampling that jpeg_set_defaults gives the manager's own encode, so both
  // files are built the same way.
  o.lumaH = o.lumaV = 2;
  CWBlock block;
  block.SetSize(1);
  // Growing to 1 and shrinking back leaves a block that has storage but a size of zero.
  block.SetSize(0);  // storage, no bytes yet
  ASSERT_EQ(EncodeThroughManager(block, o), 0);
  const Bytes expected = jpegtest::Encode(o);
  // Makes sure the output spans more than one buffer, so several flushes and the final partial
  // flush are compared.
  ASSERT_GT(expected.size(), JpegFileManager::kBufferSize);  // several buffer flushes
  ASSERT_EQ(block.GetSize(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.GetData()));
}

TEST(JpegFileManager, FailedWriteRaisesOutputFileWriteError) {
  CWBlock noStorage;  // the memory file writes nothing into it
  jpegtest::EncodeOptions o;
  EXPECT_EQ(EncodeThroughManager(noStorage, o), JERR_FILE_WRITE);
  EXPECT_EQ(JERR_FILE_WRITE, 37);
}

}  // namespace
