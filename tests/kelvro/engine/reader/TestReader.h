// A reader whose result and candidate lists a test can fill, and counters of
// live records, for tests that need results without reading an image.
#pragma once

#include <cstdint>
#include <string>

#include "CKVBReader.h"

// A result record that counts how many of its kind are alive.
class CountedResult : public CQVXBarcodeResultAPI {
 public:
  CountedResult() { ++s_alive; }
  ~CountedResult() override { --s_alive; }
  static inline int s_alive = 0;
};

// A candidate series that counts how many of its kind are alive.
class CountedSerie : public CKVBSerie {
 public:
  CountedSerie() { ++s_alive; }
  ~CountedSerie() override { --s_alive; }
  static inline int s_alive = 0;
};

class TestReader : public CKVBReader {
 public:
  // Appends a new record and returns it for the test to fill.
  CQVXBarcodeResultAPI* AddResult(uint32_t type = 0x40, const std::u16string& text = u"") {
    auto* r = new CountedResult();
    r->m_type = type;
    r->SetValue(text.c_str());
    m_results.Add(r);
    return r;
  }
  void AddSerie() { m_series.Add(new CountedSerie()); }
};
