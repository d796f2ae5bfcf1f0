/*
 * Stores page, place, size and name; flag and areas keep their defaults.
 */
#include "editor/AGraphicObj.h"

#include <utility>

AGraphicObj::AGraphicObj(int32_t page, int32_t x, int32_t y, int32_t width, int32_t height, std::string name)
    : name_(std::move(name)), y_(y), x_(x), width_(width), height_(height), page_(page) {}
