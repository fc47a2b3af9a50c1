#pragma once
// Decoding on a thread of its own, ahead of the operations that read the picture.
//
// A sequentially loaded picture is decoded by whichever libvips worker asks for the next
// lines, under the loader's lock, so decoding and resampling take turns instead of running
// side by side. DecodeAhead moves decoding to a thread of its own that runs ahead of the
// readers into a bounded ring of lines (a small picture: the whole picture, which any
// number of readers may share): on two cores, decoding and resampling overlap.
#include <vips/vips.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "core/result.h"
#include "utils/file/vips_support.h"

namespace nw::file {

class DecodeAhead {
 public:
  // Runs on the decoding thread over each decoded line, in place, before it is handed on.
  using LineFilter = std::function<void(unsigned char* line, int width)>;

  // Starts decoding `loaded` (opened with sequential access). `filter` may be empty.
  static Result<std::unique_ptr<DecodeAhead>> start(VipsImage* loaded, LineFilter filter);

  // Stops the thread and waits for it. Every image made from image() must be gone.
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The decoded (and filtered) picture, to be read like the loaded one: top to bottom.
  VipsImage* image() const { return sequential_.get(); }

 private:
  DecodeAhead(VipsImage* loaded, LineFilter filter);
  static gpointer run(gpointer self);
  static int serve(VipsRegion* out, void* seq, void* self, void* unused, gboolean* stop);
  void decode();
  bool whole() const { return capacity_ == loaded_->Ysize; }
  unsigned char* line(int y) { return ring_.get() + static_cast<size_t>(y % capacity_) * line_bytes_; }

  VipsImageHandle loaded_;
  LineFilter filter_;
  size_t line_bytes_;
  int capacity_;                           // lines the ring holds
  std::unique_ptr<unsigned char[]> ring_;  // capacity_ lines, written before they are read

  std::mutex mutex_;
  std::condition_variable changed_;
  int decoded_ = 0;   // lines [0, decoded_) have been decoded
  int consumed_ = 0;  // lines [0, consumed_) have been served and may be overwritten
  bool failed_ = false;
  bool stopping_ = false;

  GThread* thread_ = nullptr;
  VipsImageHandle served_;      // lines from the ring
  VipsImageHandle sequential_;  // served_, behind libvips' line cache unless whole()
};

}  // namespace nw::file
