// A small PDF writer for the tests: objects, streams and pages with a
// correct cross-reference table, written to a temporary file.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace pdftest {

using Bytes = std::vector<uint8_t>;

inline std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string Deflate(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           uLong(data.size()));
  out.resize(size);
  return out;
}

class PdfWriter {
 public:
  PdfWriter() {
    objects_.resize(2);  // 1: catalog, 2: page tree, written by Build
  }

  // Adds an object; body is what stands between "obj" and "endobj".
  int Add(const std::string& body) {
    objects_.push_back(body);
    return int(objects_.size());
  }

  // Adds a stream object; dict holds the entries besides /Length.
  int AddStream(const std::string& dict, const std::string& data) {
    return Add("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream");
  }

  // An image XObject.
  int AddImage(const std::string& dict, const std::string& data) {
    return AddStream("/Type /XObject /Subtype /Image " + dict, data);
  }

  // A form XObject over a Letter page drawing content; xobjects are the
  // "/Name n" pairs it draws.
  int AddForm(const std::string& content, const std::vector<std::pair<std::string, int>>& xobjects = {}) {
    std::string names;
    for (const auto& [name, number] : xobjects) names += " /" + name + " " + Ref(number);
    return AddStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject <<" + names +
                         " >> >>",
                     content);
  }

  // Forms each drawing the next twice, levels deep, the last drawing
  // content: the first draws the content 2^levels times.
  int AddFormFanout(int levels, const std::string& content) {
    int form = AddForm(content);
    for (int i = 0; i < levels; ++i) form = AddForm("/X Do /X Do", {{"X", form}});
    return form;
  }

  // A page of width x height points; xobjects are "/Name n" pairs, extra is
  // further page entries (e.g. "/Rotate 90"), resources further resources
  // (e.g. "/Pattern << /P 5 0 R >>").
  void AddPage(double width, double height, const std::string& content,
               const std::vector<std::pair<std::string, int>>& xobjects = {},
               const std::string& extra = "", const std::string& moreResources = "") {
    std::string resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> " + moreResources;
    if (!xobjects.empty()) {
      resources += " /XObject <<";
      for (const auto& [name, number] : xobjects) resources += " /" + name + " " + Ref(number);
      resources += " >>";
    }
    resources += " >>";
    const int contents = AddStream("", content);
    pages_.push_back(Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(width) + " " +
                         Number(height) + "] /Resources " + resources + " /Contents " + Ref(contents) +
                         " " + extra + " >>"));
  }

  std::string Build() {
    objects_[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    std::string kids;
    for (int page : pages_) kids += Ref(page) + " ";
    objects_[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>";
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects_.size(); ++i) {
      offsets.push_back(pdf.size());
      pdf += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
      char line[24];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
  }

  static std::string Ref(int number) { return std::to_string(number) + " 0 R"; }

 private:
  static std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }

  std::vector<std::string> objects_;
  std::vector<int> pages_;
};

// An A4 page filling count one-point rectangles as one path (about 15
// bytes each), spread over the page.
inline std::string RectanglesPage(int count) {
  std::string content;
  content.reserve(size_t(count) * 16);
  for (int i = 0; i < count; ++i)
    content += std::to_string(i * 7 % 595) + " " + std::to_string(i / 85 % 842) + " 1 1 re\n";
  content += "f\n";
  PdfWriter pdf;
  pdf.AddPage(595, 842, content);
  return pdf.Build();
}

// An A4 page drawing one shading mesh of cells triangles (shading types 4
// and 5) or patches (types 6 and 7) of about 20 points, spread over the
// page, by one sh operator; each cell goes from black to white, so that the
// interpreter cuts it into the most pieces. The lattice of type 5 has rows
// of 2 vertices, 2 triangles between two rows, in a square of 20 points.
inline std::string MeshShadingPage(int type, int cells) {
  std::string data;
  const auto byte = [&](int v) { data += char(v & 0xFF); };
  const auto point = [&](int x, int y) {
    byte(x >> 8), byte(x), byte(y >> 8), byte(y);
  };
  // Coordinates from 0 to 65535 span the page (the Decode array).
  const auto corner = [](int i) { return std::pair{i * 7 % 575 * 110, i / 82 % 800 * 79}; };
  const int unit = 20 * 110;
  if (type == 5) {
    const int rows = (cells + 1) / 2;
    for (int row = 0; row <= rows; ++row) {
      point(0, row * unit / rows), byte(row % 2 ? 255 : 0);
      point(unit, row * unit / rows), byte(row % 2 ? 0 : 255);
    }
  }
  for (int i = 0; i < cells && type != 5; ++i) {
    const auto [x, y] = corner(i);
    byte(0);  // a new triangle or patch
    if (type == 4) {
      point(x, y), byte(0);
      byte(0), point(x + unit, y), byte(255);
      byte(0), point(x, y + unit), byte(128);
      continue;
    }
    // The boundary's 12 points, counter-clockwise from the lower left, and
    // for type 7 the 4 inner ones; then the 4 corner colours.
    const int third = unit / 3;
    const int ring[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    for (const auto& p : ring) point(x + p[0] * third, y + p[1] * third);
    if (type == 7)
      for (const auto& p : {std::pair{1, 1}, {1, 2}, {2, 2}, {2, 1}}) point(x + p.first * third, y + p.second * third);
    for (int c : {0, 255, 0, 255}) byte(c);
  }
  std::string dict = "/ShadingType " + std::to_string(type) +
                     " /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
                     "/Decode [0 595 0 842 0 1]";
  dict += type == 5 ? " /VerticesPerRow 2" : " /BitsPerFlag 8";
  PdfWriter pdf;
  const int shading = pdf.AddStream(dict, data);
  pdf.AddPage(595, 842, "/S sh\n", {}, "", "/Shading << /S " + PdfWriter::Ref(shading) + " >>");
  return pdf.Build();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

}  // namespace pdftest
