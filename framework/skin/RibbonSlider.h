// URibbonSlider: a slider that shows one frame of a film strip as its track (the frame follows
// the value, repeated a number of times along the range) and a bitmap as its handle.
#pragma once

#include <cstdint>

#include "framework/controls/Slider.h"

class UBitmap;
class UFilmStrip;

class URibbonSlider : public USlider {
  CM_CLASS(URibbonSlider, USlider)
 public:
  URibbonSlider() = default;
  // Takes its own reference to the value, the film strip and the handle (each may be null);
  // the style keeps its low 16 bits.
  URibbonSlider(const URect& frame, uint32_t style, UValue* value, UFilmStrip* film, int32_t repeats,
                UBitmap* handle);
  // Shares the film strip and the handle, with references of its own.
  URibbonSlider(const URibbonSlider& other);
  ~URibbonSlider() override;
  CmObject* clone() const override { return new URibbonSlider(*this); }

  void drawTrack(UDrawPort& port, const URect& rect, bool force) override;
  void drawHandle(UDrawPort& port, const URect& handle, bool force) override;

  UFilmStrip* getFilmStrip() const { return film_; }  // lent
  UBitmap* getHandleBitmap() const { return handle_; }  // lent
  int32_t getRepeats() const { return repeats_; }
  // The film strip position (0..1) shown for a normalized value.
  float framePosition(float position) const;

 private:
  UFilmStrip* film_ = nullptr;
  UBitmap* handle_ = nullptr;
  int32_t repeats_ = 0;
};
