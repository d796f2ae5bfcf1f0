// UBitmapAccess: the component through which outside components load a bitmap file and read its
// pixels. It holds one UDIBitmap or none; components create it by class id (either of the two
// ids below) and talk to it through UBitmapAccessInterface.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "framework/base/OwnInterface.h"
#include "framework/base/Uid.h"

class FPathInterface;
class UBitmap;
class UDIBitmap;

// What getInfo writes: 24 bytes in 32-bit programs; the handle and the pixel pointer widen in
// 64-bit ones. All 0 without a bitmap.
struct UBitmapInfoRecord {
  int32_t width;
  int32_t height;
  int16_t bitsPerPixel;
  int16_t unused;
  HBITMAP handle;
  void* bits;
  int32_t rowBytes;  // bytes of one row of pixels
};
#if !defined(_WIN64)
static_assert(sizeof(UBitmapInfoRecord) == 24, "the record keeps its 32-bit layout");
static_assert(offsetof(UBitmapInfoRecord, handle) == 12 && offsetof(UBitmapInfoRecord, bits) == 16 &&
                  offsetof(UBitmapInfoRecord, rowBytes) == 20,
              "the record keeps its 32-bit layout");
#endif

class UBitmapAccessInterface : public FUnknown {
 public:
  static const FUID kIid;        // the interface, and the first class id
  static const FUID kSecondId;   // the second class id
  static constexpr FResult kInvalidArgument = int32_t(0x80070057u);  // E_INVALIDARG
  static constexpr FResult kNotImplemented = int32_t(0x80004001u);   // E_NOTIMPL

  // Loads the file the path names (its full path) with the depth; a bitmap with pixels
  // replaces the one held. 0 when it loaded, 1 when not (the old bitmap stays).
  virtual FResult FW_COMCALL loadFile(FPathInterface* path, int16_t depth) = 0;
  virtual FResult FW_COMCALL reserved() = 0;  // kNotImplemented
  virtual FResult FW_COMCALL getInfo(UBitmapInfoRecord* record) = 0;
  // Row y counted from the top; null without a bitmap or outside 0 .. height - 1.
  virtual uint8_t* FW_COMCALL getRow(int32_t y) = 0;
  // The held bitmap with one reference for the caller (0), or null (1).
  virtual FResult FW_COMCALL getBitmap(UBitmap** out) = 0;

 protected:
  ~UBitmapAccessInterface() = default;
};

class UBitmapAccess : public CmObject {
  CM_CLASS(UBitmapAccess, CmObject)
 public:
  UBitmapAccess() = default;
  ~UBitmapAccess() override;
  UBitmapAccess(const UBitmapAccess&) = delete;
  UBitmapAccess& operator=(const UBitmapAccess&) = delete;

  // The interface id answers the embedded interface (one reference).
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  UBitmapAccessInterface* getInterface() { return &accessor_; }
  UDIBitmap* getHeld() const { return bitmap_; }

  // Registers both class ids (the skin library queues this for the start).
  static void registerHostClasses();

 private:
  struct Accessor : FForwardingInterface<UBitmapAccessInterface> {
    explicit Accessor(UBitmapAccess* access) : FForwardingInterface(access), owner(access) {}
    FResult FW_COMCALL loadFile(FPathInterface* path, int16_t depth) override;
    FResult FW_COMCALL reserved() override { return kNotImplemented; }
    FResult FW_COMCALL getInfo(UBitmapInfoRecord* record) override;
    uint8_t* FW_COMCALL getRow(int32_t y) override;
    FResult FW_COMCALL getBitmap(UBitmap** out) override;
    UBitmapAccess* owner;
  };

  Accessor accessor_{this};
  UDIBitmap* bitmap_ = nullptr;
};
