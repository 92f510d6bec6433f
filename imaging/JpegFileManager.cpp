/*
 * An IWJPEGFile is adapted to libjpeg's source and destination callbacks through one 4096-byte
 * buffer. Each libjpeg manager struct is the first member of a record that also holds the owning
 * JpegFileManager. The static callbacks recover that owner by casting cinfo->src or cinfo->dest
 * back to the record, so only managers attached through AttachSource or AttachDestination may be
 * used.
 */
#include "JpegFileManager.h"

#include "IWJPEGFile.h"

#include <jerror.h>

JpegFileManager::JpegFileManager(IWJPEGFile* file)
    : m_destination{}, m_source{}, m_file(file), m_buffer(new JOCTET[kBufferSize]) {
  m_destination.owner = this;
  m_destination.mgr.init_destination = InitDestination;
  m_destination.mgr.empty_output_buffer = EmptyOutputBuffer;
  m_destination.mgr.term_destination = TermDestination;

  m_source.owner = this;
  m_source.mgr.init_source = InitSource;
  m_source.mgr.fill_input_buffer = FillInputBuffer;
  m_source.mgr.skip_input_data = SkipInputData;
  // Restart-marker resynchronisation is left to libjpeg's own routine.
  m_source.mgr.resync_to_restart = jpeg_resync_to_restart;
  m_source.mgr.term_source = TermSource;
}

void JpegFileManager::AttachSource(j_decompress_ptr cinfo) { cinfo->src = &m_source.mgr; }

void JpegFileManager::AttachDestination(j_compress_ptr cinfo) { cinfo->dest = &m_destination.mgr; }

JpegFileManager* JpegFileManager::From(j_compress_ptr cinfo) {
  // This cast is sound only because mgr is the record's first member.
  return reinterpret_cast<DestinationRecord*>(cinfo->dest)->owner;
}

JpegFileManager* JpegFileManager::From(j_decompress_ptr cinfo) {
  return reinterpret_cast<SourceRecord*>(cinfo->src)->owner;
}

void JpegFileManager::InitDestination(j_compress_ptr cinfo) {
  JpegFileManager* self = From(cinfo);
  self->m_destination.mgr.next_output_byte = self->m_buffer.get();
  self->m_destination.mgr.free_in_buffer = kBufferSize;
}

boolean JpegFileManager::EmptyOutputBuffer(j_compress_ptr cinfo) {
  JpegFileManager* self = From(cinfo);
  // A short write raises libjpeg's error exit, and the data in the buffer is not retried.
  if (self->m_file->Write(self->m_buffer.get(), 1, kBufferSize) != static_cast<int32_t>(kBufferSize))
    ERREXIT(cinfo, JERR_FILE_WRITE);
  self->m_destination.mgr.next_output_byte = self->m_buffer.get();
  self->m_destination.mgr.free_in_buffer = kBufferSize;
  // TRUE tells libjpeg that the whole buffer is free again.
  return TRUE;
}

void JpegFileManager::TermDestination(j_compress_ptr cinfo) {
  JpegFileManager* self = From(cinfo);
  // These are the bytes written since the last flush. For example, with 1000 bytes still free,
  // 4096 - 1000 = 3096 are pending.
  const size_t pending = kBufferSize - self->m_destination.mgr.free_in_buffer;
  if (pending > 0 && self->m_file->Write(self->m_buffer.get(), 1, static_cast<int32_t>(pending)) == 0)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  self->m_file->Flush();
  if (self->m_file->Error() != 0) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void JpegFileManager::InitSource(j_decompress_ptr cinfo) { From(cinfo)->m_startOfFile = true; }

boolean JpegFileManager::FillInputBuffer(j_decompress_ptr cinfo) {
  JpegFileManager* self = From(cinfo);
  JOCTET* buffer = self->m_buffer.get();
  size_t count = self->m_file->Read(buffer, 1, kBufferSize);
  if (count == 0) {
    // Finding no data at all on the first fill is an error; a zero read later in the data gets the
    // end-of-image marker instead.
    if (self->m_startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // The data ended early: an end-of-image marker lets libjpeg complete the
    // picture from what it has.
    buffer[0] = 0xFF;
    buffer[1] = JPEG_EOI;
    count = 2;
  }
  self->m_source.mgr.next_input_byte = buffer;
  self->m_source.mgr.bytes_in_buffer = count;
  self->m_startOfFile = false;
  return TRUE;
}

void JpegFileManager::SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count < 1) return;
  JpegFileManager* self = From(cinfo);
  jpeg_source_mgr& src = self->m_source.mgr;
  // The loop refills until the rest of the skip lies inside the buffer. For example, skipping 5000
  // with 100 bytes buffered leaves 4900; after one refill of 4096 bytes it leaves 804, which is
  // then stepped over.
  while (static_cast<size_t>(count) > src.bytes_in_buffer) {
    count -= static_cast<long>(src.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src.next_input_byte += count;
  src.bytes_in_buffer -= static_cast<size_t>(count);
}

// Nothing is released here; the IWJPEGFile stays open.
void JpegFileManager::TermSource(j_decompress_ptr) {}
