#include "utils/file/decode_ahead.h"

#include <algorithm>
#include <cstring>

namespace nw::file {
namespace {

// Lines per hand-over: the readers' line cache asks for strips of this height, and the
// thread publishes its progress at this step.
constexpr int kStrip = 16;
// How far decoding may run ahead of the readers. A picture up to this size (a 1080p
// screenshot) is kept whole, so that readers may ask for any lines once they are decoded
// and libvips' workers resample side by side; a larger one (a 5K screenshot is 59 MB)
// goes through a ring of this size behind a line cache, one reader at a time.
constexpr size_t kRingBytes = 8 * 1024 * 1024;

}  // namespace

DecodeAhead::DecodeAhead(VipsImage* loaded, LineFilter filter)
    : loaded_(VIPS_IMAGE(g_object_ref(loaded))),
      filter_(std::move(filter)),
      line_bytes_(VIPS_IMAGE_SIZEOF_LINE(loaded)),
      capacity_(std::min(loaded->Ysize,
                         std::max(4 * kStrip, static_cast<int>(kRingBytes / std::max<size_t>(line_bytes_, 1))))),
      ring_(std::make_unique_for_overwrite<unsigned char[]>(line_bytes_ * static_cast<size_t>(capacity_))) {}

Result<std::unique_ptr<DecodeAhead>> DecodeAhead::start(VipsImage* loaded, LineFilter filter) {
  std::unique_ptr<DecodeAhead> ahead(new DecodeAhead(loaded, std::move(filter)));

  // The served image has the loaded one's header; its lines come from the ring. Through a
  // ring, a line cache in front keeps the strips that overlapping reads ask for again.
  VipsImage* served = vips_image_new();
  ahead->served_ = VipsImageHandle(served);
  if (vips_image_pipelinev(served, VIPS_DEMAND_STYLE_THINSTRIP, loaded, nullptr) != 0 ||
      vips_image_generate(served, nullptr, &DecodeAhead::serve, nullptr, ahead.get(), nullptr) != 0) {
    return vips_failure("Failed to decode image");
  }
  if (ahead->whole()) {
    vips_image_remove(served, VIPS_META_SEQUENTIAL);
    ahead->sequential_ = VipsImageHandle(VIPS_IMAGE(g_object_ref(served)));
  } else {
    VipsImage* sequential = nullptr;
    if (vips_sequential(served, &sequential, "tile_height", kStrip, nullptr) != 0) {
      return vips_failure("Failed to decode image");
    }
    ahead->sequential_ = VipsImageHandle(sequential);
  }

  g_autoptr(GError) error = nullptr;
  ahead->thread_ = g_thread_try_new("nw-decode", &DecodeAhead::run, ahead.get(), &error);
  if (ahead->thread_ == nullptr) return fail(std::string("Failed to start decoding: ") + error->message);
  return ahead;
}

DecodeAhead::~DecodeAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_ != nullptr) g_thread_join(thread_);
}

gpointer DecodeAhead::run(gpointer self) {
  static_cast<DecodeAhead*>(self)->decode();
  return nullptr;
}

void DecodeAhead::decode() {
  VipsImage* image = loaded_.get();
  g_autoptr(VipsRegion) region = vips_region_new(image);
  for (int top = 0; top < image->Ysize; top += kStrip) {
    const int height = std::min(kStrip, image->Ysize - top);
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || top + height - consumed_ <= capacity_; });
      if (stopping_) return;
    }
    VipsRect strip{0, top, image->Xsize, height};
    if (vips_region_prepare(region, &strip) != 0) {
      std::lock_guard lock(mutex_);
      failed_ = true;
      changed_.notify_all();
      return;
    }
    // Lines [top, top + height) are past what the readers may look at: no lock needed.
    for (int y = top; y < top + height; ++y) {
      unsigned char* to = line(y);
      std::memcpy(to, VIPS_REGION_ADDR(region, 0, y), line_bytes_);
      if (filter_) filter_(to, image->Xsize);
    }
    {
      std::lock_guard lock(mutex_);
      decoded_ = top + height;
    }
    changed_.notify_all();
  }
}

int DecodeAhead::serve(VipsRegion* out, void* /*seq*/, void* self, void* /*unused*/, gboolean* /*stop*/) {
  auto* ahead = static_cast<DecodeAhead*>(self);
  const VipsRect& wanted = out->valid;
  const int bottom = wanted.top + wanted.height;
  const bool whole = ahead->whole();
  {
    std::unique_lock lock(ahead->mutex_);
    // Through a ring, the line cache reads whole strips, each once, top to bottom, and the
    // ring holds nothing else. A picture kept whole serves any lines once decoded.
    if (!whole && (wanted.left != 0 || wanted.width != ahead->loaded_->Xsize || wanted.top != ahead->consumed_ ||
                   wanted.height > ahead->capacity_)) {
      vips_error("notewick", "out of order read at line %d", wanted.top);
      return -1;
    }
    ahead->changed_.wait(lock, [&] { return ahead->failed_ || ahead->decoded_ >= bottom; });
    if (ahead->decoded_ < bottom) return -1;  // the loader has put its reason in the error buffer
  }
  const size_t pixel_bytes = VIPS_IMAGE_SIZEOF_PEL(ahead->loaded_.get());
  for (int y = wanted.top; y < bottom; ++y) {
    std::memcpy(VIPS_REGION_ADDR(out, wanted.left, y), ahead->line(y) + wanted.left * pixel_bytes,
                wanted.width * pixel_bytes);
  }
  if (whole) return 0;
  {
    std::lock_guard lock(ahead->mutex_);
    ahead->consumed_ = bottom;
  }
  ahead->changed_.notify_all();
  return 0;
}

}  // namespace nw::file
