// A bound on the work libwmf's drawing device does for one metafile. Each
// drawing call is priced in pixels before it runs: the area it fills (its
// bounding box on the canvas), the length of its outline times the pen
// width, one per point, and for a polygon its height times its points (the
// device tests every edge on every row); a bitmap costs its pixels when it
// is read and its drawn area when it is drawn. A call that would take the
// total past kMaxDrawnPixels, and a bitmap beyond the pixel budget, are not
// run: the play stops there and the metafile counts as one that cannot be
// decoded.
#pragma once

#include <libwmf/api.h>
#include <libwmf/ipa.h>

#include <cstdint>

class WmfDrawingLimit {
 public:
  // Four times the largest canvas a metafile may have (8192 x 8192).
  static constexpr uint64_t kMaxDrawnPixels = uint64_t(1) << 28;

  WmfDrawingLimit() = default;
  WmfDrawingLimit(const WmfDrawingLimit&) = delete;
  WmfDrawingLimit& operator=(const WmfDrawingLimit&) = delete;
  ~WmfDrawingLimit();

  // Put the limit in front of the drawing functions of api, whose device
  // maps frame (in libwmf's device units) onto width x height pixels. The
  // limit holds on this thread from here until it is destroyed; the
  // object must outlive the play.
  void Install(wmfAPI* api, const wmfD_Rect& frame, unsigned width, unsigned height);

  // True once a call or a bitmap went past the limit and the play stopped.
  bool Exceeded() const { return m_exceeded; }

 private:
  // The limit of the play under way on this thread; the device's calls
  // carry no pointer of their own.
  static WmfDrawingLimit* Active();

  // Add cost to the total; false (the play stopped) when it goes past the
  // limit, or when the limit was already reached.
  bool Spend(wmfAPI* api, double cost);

  // Canvas pixels of a rectangle in device units, cut to the canvas.
  double Area(wmfD_Coord a, wmfD_Coord b) const;
  // Pixels of a line from a to b drawn with the current pen.
  double Stroke(const wmfDC* dc, wmfD_Coord a, wmfD_Coord b) const;
  // The price of a polygon or polyline of count points.
  double PolygonCost(const wmfDC* dc, const wmfD_Coord* points, unsigned count, bool fill) const;
  double ArcCost(const wmfDrawArc_t* arc) const;

  static void FloodInterior(wmfAPI* api, wmfFlood_t* flood);
  static void FloodExterior(wmfAPI* api, wmfFlood_t* flood);
  static void DrawPixel(wmfAPI* api, wmfDrawPixel_t* pixel);
  static void DrawPie(wmfAPI* api, wmfDrawArc_t* arc);
  static void DrawChord(wmfAPI* api, wmfDrawArc_t* arc);
  static void DrawArc(wmfAPI* api, wmfDrawArc_t* arc);
  static void DrawEllipse(wmfAPI* api, wmfDrawArc_t* arc);
  static void DrawLine(wmfAPI* api, wmfDrawLine_t* line);
  static void PolyLine(wmfAPI* api, wmfPolyLine_t* line);
  static void DrawPolygon(wmfAPI* api, wmfPolyLine_t* polygon);
  static void DrawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* polygons);
  static void DrawRectangle(wmfAPI* api, wmfDrawRectangle_t* rectangle);
  static void RopDraw(wmfAPI* api, wmfROP_Draw_t* rop);
  static void BmpDraw(wmfAPI* api, wmfBMP_Draw_t* bitmap);
  static void BmpRead(wmfAPI* api, wmfBMP_Read_t* bitmap);
  static void RegionFrame(wmfAPI* api, wmfPolyRectangle_t* region);
  static void RegionPaint(wmfAPI* api, wmfPolyRectangle_t* region);

  wmfFunctionReference m_device{};  // the device's own functions
  wmfD_Coord m_origin{};
  double m_scaleX = 0;
  double m_scaleY = 0;
  double m_width = 0;
  double m_height = 0;
  double m_spent = 0;
  bool m_exceeded = false;
};
