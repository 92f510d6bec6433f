// An inline image of a content stream (BI ... ID ... EI) under a JPEG (DCT)
// filter. Its stored bytes have no length: they run on into the content
// behind the image and can be read only once. They are copied here up to
// the JPEG's end-of-image marker while its scans are counted, so that an
// image of more scans than the own decoder reads is left out, as an image
// object of as many is, before the PDF library's decoder spends a pass over
// the picture per scan; an image within the limit is decoded from the copy.
#pragma once

#include <memory>
#include <vector>

class Stream;

class CWInlineJpeg {
public:
  // Copies image's stored JPEG bytes when it is an inline image under a
  // DCT filter; any other image is left as it is.
  CWInlineJpeg(Stream* image, bool inlineImage);
  CWInlineJpeg(const CWInlineJpeg&) = delete;
  CWInlineJpeg& operator=(const CWInlineJpeg&) = delete;
  ~CWInlineJpeg();

  // False for an inline JPEG of more scans than the own decoder reads, or
  // too long to copy.
  bool IsAccepted() const { return m_accepted; }
  // The stream to read the image's samples from: a DCT decoder over the
  // copy for an inline JPEG, else image itself.
  Stream* Samples() const { return m_decoded ? m_decoded.get() : m_image; }

private:
  Stream* m_image;
  bool m_accepted = true;
  // The copied bytes outlive the decoder reading them.
  std::vector<char> m_bytes;
  std::unique_ptr<Stream> m_decoded;
};
