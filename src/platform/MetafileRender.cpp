/*
 * Turns a metafile into pixels in two steps: libwmf or libemf2svg rewrites the records as SVG
 * text, then librsvg and cairo draw that text into the caller's buffer. The SVG string is all that
 * passes between the steps, and a failed conversion ends the work before the buffer is touched.
 * Failure is reported by returning false. Each C library's objects are released here on both
 * success and failure.
 */
#include "platform/MetafileRender.h"

#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FreeDeleter {
  void operator()(void* P) const { std::free(P); }
};

// libwmf's SVG device, drawing the file's whole box into Width x Height.
bool WMFToSVG(std::span<const std::uint8_t> Data, int Width, int Height, std::string& SVG) {
  wmfAPI_Options Options{};
  Options.function = wmf_svg_function;
  wmfAPI* API = nullptr;
  const unsigned long Flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  if (wmf_api_create(&API, Flags, &Options) != wmf_E_None) {
    if (API) wmf_api_destroy(API);
    return false;
  }
  // Takes over only once creation has succeeded; from here each early return destroys the API
  // through it.
  std::unique_ptr<wmfAPI, decltype(&wmf_api_destroy)> Owner(API, wmf_api_destroy);
  // libwmf reads but does not write through this pointer.
  std::vector<unsigned char> Copy(Data.begin(), Data.end());
  wmfD_Rect Box;
  if (wmf_mem_open(API, Copy.data(), static_cast<long>(Copy.size())) != wmf_E_None ||
      wmf_scan(API, 0, &Box) != wmf_E_None)
    return false;
  wmf_svg_t* Device = WMF_SVG_GetData(API);
  Device->bbox = Box;
  Device->width = static_cast<unsigned>(Width);
  Device->height = static_cast<unsigned>(Height);
  Device->flags |= WMF_SVG_INLINE_IMAGES;  // never files beside the picture
  Device->out = wmf_stream_create(API, nullptr);
  if (!Device->out) return false;
  const bool Played = wmf_play(API, 0, &Box) == wmf_E_None;
  char* Text = nullptr;
  unsigned long Length = 0;
  // Runs even when playing failed, since closing the stream is also what hands over its text and
  // length.
  wmf_stream_destroy(API, Device->out, &Text, &Length);
  Device->out = nullptr;
  if (Played && Text) SVG.assign(Text, Length);
  // Inline images use xlink:href, but libwmf does not declare the prefix:
  // without it the XML parser refuses the whole drawing.
  const std::size_t Root = SVG.find("<svg ");
  if (Root != std::string::npos && SVG.find("xmlns:xlink") == std::string::npos)
    SVG.insert(Root + 5, "xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");
  // The memory stream's buffer comes from libwmf's allocator, released with the API.
  return Played && !SVG.empty();
}

bool EMFToSVG(std::span<const std::uint8_t> Data, std::string& SVG) {
  generatorOptions Options{};
  Options.svgDelimiter = true;
  std::vector<char> Copy(Data.begin(), Data.end());
  char* Out = nullptr;
  std::size_t Length = 0;
  const int Done = emf2svg(Copy.data(), Copy.size(), &Out, &Length, &Options);
  // Owns the malloc'd text before the result is tested, so output left by a failed conversion is
  // freed too.
  std::unique_ptr<char, FreeDeleter> Owner(Out);
  if (!Done || !Out) return false;
  SVG.assign(Out, Length);
  return !SVG.empty();
}

struct GObjectDeleter {
  void operator()(RsvgHandle* P) const { g_object_unref(P); }
};

// The SVG's own size stretched to Width x Height, as rsvg-convert -w -h does.
bool DrawSVG(const std::string& SVG, int Width, int Height, std::uint8_t* Pixels) {
  GError* Error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectDeleter> Handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(SVG.data()), SVG.size(), &Error));
  if (!Handle) {
    g_clear_error(&Error);
    return false;
  }
  const int Stride = Width * 4;
  // Cairo draws straight into Pixels, which must hold Stride * Height bytes and outlive the
  // surface. Nothing clears it first, so earlier contents show through where the drawing is
  // transparent.
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(Pixels, CAIRO_FORMAT_ARGB32, Width, Height, Stride);
  cairo_t* Cairo = cairo_create(Surface);
  double SVGWidth = 0, SVGHeight = 0;
  RsvgRectangle Viewport{0, 0, double(Width), double(Height)};
  if (rsvg_handle_get_intrinsic_size_in_pixels(Handle.get(), &SVGWidth, &SVGHeight) && SVGWidth > 0 && SVGHeight > 0) {
    // The axes scale separately: an SVG of 200 x 100 drawn into 400 x 300 gets factors 2 and 3.
    // The viewport then has to be in the SVG's own units, or the scale would apply twice.
    cairo_scale(Cairo, Width / SVGWidth, Height / SVGHeight);
    Viewport = {0, 0, SVGWidth, SVGHeight};
  }
  // Error is still null after a successful load, as GLib requires before it is passed again.
  const bool Drawn = rsvg_handle_render_document(Handle.get(), Cairo, &Viewport, &Error);
  g_clear_error(&Error);
  cairo_destroy(Cairo);
  cairo_surface_flush(Surface);
  cairo_surface_destroy(Surface);
  return Drawn;
}

}  // namespace

bool RenderMetafile(TMetafileKind Kind, std::span<const std::uint8_t> Data, int Width, int Height,
                    std::uint8_t* Pixels) {
  std::string SVG;
  const bool Converted = Kind == TMetafileKind::WMF ? WMFToSVG(Data, Width, Height, SVG) : EMFToSVG(Data, SVG);
  return Converted && DrawSVG(SVG, Width, Height, Pixels);
}
