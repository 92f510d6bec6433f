// Connects an IWJPEGFile to libjpeg as its data source (decoding) or data
// destination (encoding), through a 4096-byte buffer.
#pragma once

#include <cstdio>
#include <jpeglib.h>

#include <memory>

class IWJPEGFile;

class JpegFileManager {
public:
  static constexpr size_t kBufferSize = 4096;

  explicit JpegFileManager(IWJPEGFile* file);
  JpegFileManager(const JpegFileManager&) = delete;
  JpegFileManager& operator=(const JpegFileManager&) = delete;

  // Makes this manager the decompressor's data source.
  void AttachSource(j_decompress_ptr cinfo);
  // Makes this manager the compressor's data destination.
  void AttachDestination(j_compress_ptr cinfo);

private:
  // libjpeg hands the callbacks its own record; each record carries the
  // manager it belongs to.
  struct DestinationRecord {
    jpeg_destination_mgr mgr;
    JpegFileManager* owner;
  };
  struct SourceRecord {
    jpeg_source_mgr mgr;
    JpegFileManager* owner;
  };

  static JpegFileManager* From(j_compress_ptr cinfo);
  static JpegFileManager* From(j_decompress_ptr cinfo);

  static void InitDestination(j_compress_ptr cinfo);
  static boolean EmptyOutputBuffer(j_compress_ptr cinfo);
  static void TermDestination(j_compress_ptr cinfo);

  static void InitSource(j_decompress_ptr cinfo);
  static boolean FillInputBuffer(j_decompress_ptr cinfo);
  static void SkipInputData(j_decompress_ptr cinfo, long count);
  static void TermSource(j_decompress_ptr cinfo);

  DestinationRecord m_destination;
  SourceRecord m_source;
  IWJPEGFile* m_file;
  std::unique_ptr<JOCTET[]> m_buffer;
  bool m_startOfFile = false;
};
