/*
 * Puts a pixel price on every drawing call that libwmf makes to its device during one play, and
 * runs a call only while the running total stays within kMaxDrawnPixels. Install copies the
 * device's function table and swaps in static hooks for the entries the device has. It must run
 * after the device's table is filled and before wmf_play. Each hook finds the limit through a
 * per-thread pointer, prices the call with Area, Stroke or PolygonCost, and forwards to the saved
 * function only when Spend accepts. After the first refusal every later call is refused, and
 * api->err tells the player to stop.
 */
#include "WmfDrawingLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "PixelBudget.h"

namespace {

// Set by Install; the destructor clears it only if it still points at that object. While it is
// null, every hook returns without calling the device.
thread_local WmfDrawingLimit* t_active = nullptr;

// libwmf keeps a bitmap's sides in 16 bits.
constexpr int64_t kMaxBitmapSide = 65535;

uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The pixels of the bitmap a record carries, from its header (a core
// header of 16-bit sides or an info header of 32-bit ones); -1 for a size
// beyond what the device may decode, 0 when the header is not known (the
// library then refuses it itself).
int64_t BitmapPixels(const wmfBMP_Read_t* bitmap) {
  // The info header's sides are read at offsets 4 to 11, so a buffer shorter than 16 bytes gets
  // price 0 and is left to the library.
  if (!bitmap->buffer || bitmap->length < 16) return 0;
  const unsigned char* header = bitmap->buffer;
  const uint32_t size = Le32(header);
  int64_t width, height;
  // A header size of 12 means a core header with unsigned 16-bit sides at bytes 4 and 6. A size of
  // 40 or more means signed 32-bit sides, where a negative height marks a top-down bitmap, so -100
  // counts as 100.
  if (size == 12) {
    width = header[4] | header[5] << 8;
    height = header[6] | header[7] << 8;
  } else if (size >= 40) {
    width = std::llabs(int64_t(int32_t(Le32(header + 4))));
    height = std::llabs(int64_t(int32_t(Le32(header + 8))));
  } else {
    return 0;
  }
  // Sides are checked before they are multiplied; a 70000 x 1 bitmap gives -1.
  if (width > kMaxBitmapSide || height > kMaxBitmapSide) return -1;
  if (width == 0 || height == 0) return 0;
  return FitsPixelBudget(width, height) ? width * height : -1;
}

// With no dc or no pen the width is 0, and Stroke raises it to one pixel.
double PenWidth(const wmfDC* dc) { return dc && dc->pen ? std::abs(dc->pen->width) : 0; }

}  // namespace

WmfDrawingLimit::~WmfDrawingLimit() {
  if (t_active == this) t_active = nullptr;
}

WmfDrawingLimit* WmfDrawingLimit::Active() { return t_active; }

void WmfDrawingLimit::Install(wmfAPI* api, const wmfD_Rect& frame, unsigned width, unsigned height) {
  auto* device = static_cast<wmfFunctionReference*>(api->function_reference);
  // The device's own functions are copied before the table below is overwritten, so that the hooks
  // can forward to them.
  m_device = *device;
  m_origin = frame.TL;
  m_width = width;
  m_height = height;
  // These are pixels per device unit. For example, a frame 720 units wide drawn 960 pixels wide
  // gives 1.333.
  m_scaleX = width / double(frame.BR.x - frame.TL.x);
  m_scaleY = height / double(frame.BR.y - frame.TL.y);
  m_spent = 0;
  m_exceeded = false;
  t_active = this;
  // Only the calls the device has are priced; the others stay unset.
  if (device->flood_interior) device->flood_interior = FloodInterior;
  if (device->flood_exterior) device->flood_exterior = FloodExterior;
  if (device->draw_pixel) device->draw_pixel = DrawPixel;
  if (device->draw_pie) device->draw_pie = DrawPie;
  if (device->draw_chord) device->draw_chord = DrawChord;
  if (device->draw_arc) device->draw_arc = DrawArc;
  if (device->draw_ellipse) device->draw_ellipse = DrawEllipse;
  if (device->draw_line) device->draw_line = DrawLine;
  if (device->poly_line) device->poly_line = PolyLine;
  if (device->draw_polygon) device->draw_polygon = DrawPolygon;
  if (device->draw_polypolygon) device->draw_polypolygon = DrawPolyPolygon;
  if (device->draw_rectangle) device->draw_rectangle = DrawRectangle;
  if (device->rop_draw) device->rop_draw = RopDraw;
  if (device->bmp_draw) device->bmp_draw = BmpDraw;
  if (device->bmp_read) device->bmp_read = BmpRead;
  if (device->region_frame) device->region_frame = RegionFrame;
  if (device->region_paint) device->region_paint = RegionPaint;
}

bool WmfDrawingLimit::Spend(wmfAPI* api, double cost) {
  // A coordinate that is no number could cover anything: it costs the
  // whole canvas.
  if (!(cost >= 0)) cost = m_width * m_height;
  // The cost is compared against what remains rather than added first, so m_spent never passes the
  // limit. Once m_exceeded is set, even a cost of 0 is refused.
  if (!m_exceeded && cost <= double(kMaxDrawnPixels) - m_spent) {
    m_spent += cost;
    return true;
  }
  m_exceeded = true;
  // The player stops after the record under way.
  api->err = wmf_E_UserExit;
  return false;
}

double WmfDrawingLimit::Area(wmfD_Coord a, wmfD_Coord b) const {
  const double x0 = (a.x - m_origin.x) * m_scaleX, x1 = (b.x - m_origin.x) * m_scaleX;
  const double y0 = (a.y - m_origin.y) * m_scaleY, y1 = (b.y - m_origin.y) * m_scaleY;
  // Both sides are cut to the canvas. For example, x0 = -10 and x1 = 50 on a canvas 40 wide give
  // 40 - 0 = 40; a box wholly off the canvas gives a width of 0 or less and costs 0.
  const double width = std::min(std::max(x0, x1), m_width) - std::max(std::min(x0, x1), 0.0);
  const double height = std::min(std::max(y0, y1), m_height) - std::max(std::min(y0, y1), 0.0);
  return width > 0 && height > 0 ? width * height : 0;
}

double WmfDrawingLimit::Stroke(const wmfDC* dc, wmfD_Coord a, wmfD_Coord b) const {
  const double length = std::hypot((b.x - a.x) * m_scaleX, (b.y - a.y) * m_scaleY);
  return length * std::max(1.0, PenWidth(dc) * m_scaleX) + 1;
}

double WmfDrawingLimit::PolygonCost(const wmfDC* dc, const wmfD_Coord* points, unsigned count,
                                    bool fill) const {
  if (!points || count == 0) return 0;
  // The price is one per point, plus each edge's stroke, plus for a fill the bounding-box area and
  // rows times points. A filled triangle 10 rows tall adds 3 + 30 to its strokes and area.
  double cost = count;
  wmfD_Coord low = points[0], high = points[0];
  for (unsigned i = 0; i < count; ++i) {
    // The last point pairs with the first. That closing edge is priced only when filling (see the
    // condition below).
    const wmfD_Coord next = points[i + 1 < count ? i + 1 : 0];
    if (fill || i + 1 < count) cost += Stroke(dc, points[i], next);
    low.x = std::min(low.x, points[i].x), low.y = std::min(low.y, points[i].y);
    high.x = std::max(high.x, points[i].x), high.y = std::max(high.y, points[i].y);
  }
  if (fill) {
    // The rows are capped at the canvas height; a negative product becomes 0 through the max
    // below.
    const double rows = std::min((high.y - low.y) * m_scaleY, m_height);
    cost += Area(low, high) + std::max(rows, 0.0) * count;
  }
  return cost;
}

double WmfDrawingLimit::ArcCost(const wmfDrawArc_t* arc) const {
  // An arc, pie, chord or ellipse is priced as its bounding box plus its top and left sides
  // stroked.
  const wmfD_Coord tr{arc->BR.x, arc->TL.y}, bl{arc->TL.x, arc->BR.y};
  return Area(arc->TL, arc->BR) + Stroke(arc->dc, arc->TL, tr) + Stroke(arc->dc, arc->TL, bl);
}

void WmfDrawingLimit::FloodInterior(wmfAPI* api, wmfFlood_t* flood) {
  WmfDrawingLimit* self = Active();
  // A flood can reach any pixel, so it is charged the whole canvas.
  if (self && self->Spend(api, self->m_width * self->m_height))
    self->m_device.flood_interior(api, flood);
}

void WmfDrawingLimit::FloodExterior(wmfAPI* api, wmfFlood_t* flood) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, self->m_width * self->m_height))
    self->m_device.flood_exterior(api, flood);
}

void WmfDrawingLimit::DrawPixel(wmfAPI* api, wmfDrawPixel_t* pixel) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, 1)) self->m_device.draw_pixel(api, pixel);
}

void WmfDrawingLimit::DrawPie(wmfAPI* api, wmfDrawArc_t* arc) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, self->ArcCost(arc))) self->m_device.draw_pie(api, arc);
}

void WmfDrawingLimit::DrawChord(wmfAPI* api, wmfDrawArc_t* arc) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, self->ArcCost(arc))) self->m_device.draw_chord(api, arc);
}

void WmfDrawingLimit::DrawArc(wmfAPI* api, wmfDrawArc_t* arc) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, self->ArcCost(arc))) self->m_device.draw_arc(api, arc);
}

void WmfDrawingLimit::DrawEllipse(wmfAPI* api, wmfDrawArc_t* arc) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, self->ArcCost(arc))) self->m_device.draw_ellipse(api, arc);
}

void WmfDrawingLimit::DrawLine(wmfAPI* api, wmfDrawLine_t* line) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, self->Stroke(line->dc, line->from, line->to)))
    self->m_device.draw_line(api, line);
}

void WmfDrawingLimit::PolyLine(wmfAPI* api, wmfPolyLine_t* line) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, self->PolygonCost(line->dc, line->pt, line->count, false)))
    self->m_device.poly_line(api, line);
}

void WmfDrawingLimit::DrawPolygon(wmfAPI* api, wmfPolyLine_t* polygon) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, self->PolygonCost(polygon->dc, polygon->pt, polygon->count, true)))
    self->m_device.draw_polygon(api, polygon);
}

void WmfDrawingLimit::DrawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* polygons) {
  WmfDrawingLimit* self = Active();
  if (!self) return;
  double cost = 0;
  // The loop runs only when both arrays are present; otherwise the call costs 0.
  for (unsigned i = 0; polygons->pt && polygons->count && i < polygons->npoly; ++i)
    cost += self->PolygonCost(polygons->dc, polygons->pt[i], polygons->count[i], true);
  if (self->Spend(api, cost)) self->m_device.draw_polypolygon(api, polygons);
}

void WmfDrawingLimit::DrawRectangle(wmfAPI* api, wmfDrawRectangle_t* rectangle) {
  WmfDrawingLimit* self = Active();
  if (!self) return;
  const wmfD_Coord tr{rectangle->BR.x, rectangle->TL.y}, bl{rectangle->TL.x, rectangle->BR.y};
  // The outline doubles the top and left strokes to stand for all four sides.
  const double cost = self->Area(rectangle->TL, rectangle->BR) +
                      2 * (self->Stroke(rectangle->dc, rectangle->TL, tr) +
                           self->Stroke(rectangle->dc, rectangle->TL, bl));
  if (self->Spend(api, cost)) self->m_device.draw_rectangle(api, rectangle);
}

void WmfDrawingLimit::RopDraw(wmfAPI* api, wmfROP_Draw_t* rop) {
  WmfDrawingLimit* self = Active();
  if (self && self->Spend(api, self->Area(rop->TL, rop->BR) + 1)) self->m_device.rop_draw(api, rop);
}

void WmfDrawingLimit::BmpDraw(wmfAPI* api, wmfBMP_Draw_t* bitmap) {
  WmfDrawingLimit* self = Active();
  if (!self) return;
  // The drawn extent is the crop size times the size of one bitmap pixel in device units.
  const wmfD_Coord end{float(bitmap->pt.x + bitmap->crop.w * bitmap->pixel_width),
                       float(bitmap->pt.y + bitmap->crop.h * bitmap->pixel_height)};
  if (self->Spend(api, self->Area(bitmap->pt, end) + 1)) self->m_device.bmp_draw(api, bitmap);
}

void WmfDrawingLimit::BmpRead(wmfAPI* api, wmfBMP_Read_t* bitmap) {
  WmfDrawingLimit* self = Active();
  if (!self) return;
  const int64_t pixels = BitmapPixels(bitmap);
  // A bitmap beyond the budget is charged one pixel more than the whole limit, so Spend always
  // refuses it. An unknown header costs 0 and is left to the library.
  if (self->Spend(api, pixels < 0 ? double(kMaxDrawnPixels) + 1 : double(pixels)))
    self->m_device.bmp_read(api, bitmap);
}

void WmfDrawingLimit::RegionFrame(wmfAPI* api, wmfPolyRectangle_t* region) {
  WmfDrawingLimit* self = Active();
  if (!self) return;
  double cost = region->count;
  for (unsigned i = 0; region->TL && region->BR && i < region->count; ++i) {
    const wmfD_Coord tr{region->BR[i].x, region->TL[i].y}, bl{region->TL[i].x, region->BR[i].y};
    // Each rectangle's four-side outline is multiplied again by the region's frame width in
    // pixels, at least 1, on top of the pen width already in Stroke.
    cost += 2 * (self->Stroke(region->dc, region->TL[i], tr) + self->Stroke(region->dc, region->TL[i], bl)) *
            std::max(1.0, std::abs(region->width) * self->m_scaleX);
  }
  if (self->Spend(api, cost)) self->m_device.region_frame(api, region);
}

void WmfDrawingLimit::RegionPaint(wmfAPI* api, wmfPolyRectangle_t* region) {
  WmfDrawingLimit* self = Active();
  if (!self) return;
  // Painting costs one per rectangle plus each rectangle's clipped area.
  double cost = region->count;
  for (unsigned i = 0; region->TL && region->BR && i < region->count; ++i)
    cost += self->Area(region->TL[i], region->BR[i]);
  if (self->Spend(api, cost)) self->m_device.region_paint(api, region);
}
