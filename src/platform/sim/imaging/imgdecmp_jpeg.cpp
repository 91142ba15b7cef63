// The decoder's JPEG reader (libjpeg-turbo), straight into x8r8g8b8 rows.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "../gdi/gdi_internal.h"

namespace imgdec {
namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf escape;
};

void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->escape, 1); }
void Quiet(j_common_ptr, int) {}

// Only plain C state lives between setjmp and a longjmp out of libjpeg.
bool Run(jpeg_decompress_struct* cinfo, ErrorManager* err, const uint8_t* data, size_t size, int maxWidth,
         int maxHeight, gdi::DecodedPicture* out) {
  if (setjmp(err->escape)) return false;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = 256L << 20;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  int w = static_cast<int>(cinfo->image_width), h = static_cast<int>(cinfo->image_height);
  if (!Plausible(w, h, size, maxWidth, maxHeight)) return false;
  cinfo->out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(cinfo);
  if (static_cast<int>(cinfo->output_width) != w || static_cast<int>(cinfo->output_height) != h) return false;
  out->pixels.resize(static_cast<size_t>(w) * h);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out->pixels.data() + static_cast<size_t>(cinfo->output_scanline) * w);
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(cinfo);
  out->width = w;
  out->height = h;
  out->stride = w * 4;
  out->format = PIXMAN_x8r8g8b8;
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, int maxWidth, int maxHeight, gdi::DecodedPicture* out) {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.emit_message = Quiet;
  bool ok = Run(&cinfo, &err, data, size, maxWidth, maxHeight, out);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) out->pixels.clear();
  return ok;
}

}  // namespace imgdec
