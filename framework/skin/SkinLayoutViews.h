// UBitmapScrollDisplayDef: scroll-display items drawn with a bitmap font. The view factory's
// creators of the align, alternative, hover pad and scroll display views, and the
// "alternative" control class.
#pragma once

#include "framework/controls/ScrollDisplay.h"

class UBitmapFont;

class UBitmapScrollDisplayDef : public UScrollDisplayDef {
  CM_CLASS(UBitmapScrollDisplayDef, UScrollDisplayDef)
 public:
  UBitmapScrollDisplayDef() = default;
  // Takes its own reference to the font.
  explicit UBitmapScrollDisplayDef(UBitmapFont* font);
  UBitmapScrollDisplayDef(const UBitmapScrollDisplayDef& other);
  UBitmapScrollDisplayDef& operator=(const UBitmapScrollDisplayDef&) = delete;
  ~UBitmapScrollDisplayDef() override;
  CmObject* clone() const override { return new UBitmapScrollDisplayDef(*this); }

  UView* createItem(const URect& frame, UValue* value) override;
  int32_t measureItem(UView* item) override;

 private:
  UBitmapFont* font_ = nullptr;
};

void registerSkinLayoutViewCreators();
