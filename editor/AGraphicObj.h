// AGraphicObj: the page, place, size, name and flag of every front-panel control and view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AGraphicObj {
 public:
  struct Area {
    int32_t a, b, c;
  };

  AGraphicObj(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, std::string name = {});
  virtual ~AGraphicObj() = default;

  virtual void setFlag(bool flag) { flag_ = flag; }
  virtual void setPosition(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
  }
  virtual void addArea(int32_t a, int32_t b, int32_t c) { areas_.push_back(Area{a, b, c}); }
  // Position and size from a rectangle.
  void setBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    x_ = left;
    y_ = top;
    width_ = width;
    height_ = height;
  }

  bool graphicFlag() const { return flag_; }
  const std::string& graphicName() const { return name_; }
  int32_t graphicX() const { return x_; }
  int32_t graphicY() const { return y_; }
  int32_t graphicWidth() const { return width_; }
  int32_t graphicHeight() const { return height_; }
  int32_t page() const { return page_; }
  const std::vector<Area>& areas() const { return areas_; }
  // A point on an excluded span: a row (a), a start x (b) and a length (c), ends included.
  bool onExcludedSpan(int32_t x, int32_t y) const {
    for (const Area& span : areas_)
      if (y == span.a && x >= span.b && x <= span.b + span.c) return true;
    return false;
  }

 protected:
  bool flag_ = false;
  std::string name_;
  int32_t y_;
  int32_t x_;
  int32_t width_;
  int32_t height_;
  int32_t page_;
  std::vector<Area> areas_;
};
