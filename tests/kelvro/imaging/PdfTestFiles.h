// Temporary directory for PDF files written by a test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PdfTestWriter.h"
#include "TextHelpers.h"

namespace pdftest {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kelvro-pdf-XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes data under name and returns the file's path as UTF-16.
  std::u16string Write(const std::string& name, const std::string& data) const {
    WriteFile(path_ + "/" + name, data);
    return Path(name);
  }
  std::u16string Path(const std::string& name) const { return Utf8ToUtf16String(path_ + "/" + name); }

 private:
  std::string path_;
};

}  // namespace pdftest
