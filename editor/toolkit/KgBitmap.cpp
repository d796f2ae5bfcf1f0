/*
 * Turns PNG and BMP data into GDI bitmaps and draws them opaque, with a colour key or blended. The
 * bytes come from the content store, a disk file or the module's resources; most routes end in one
 * of two memory loaders, which drop the old picture before they check the new data, so refused
 * data leaves the bitmap empty. The flag plain_ links loading to drawing: it is set for BMP
 * pictures and clear for PNG ones, which are sent to the alpha blend. The draw methods add the
 * context's offset to the target position. The content store and the switch that hides
 * TransparentBlt are shared by all bitmaps.
 */
#include "editor/toolkit/KgBitmap.h"

#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgGdi.h"
#include "editor/toolkit/PngDecode.h"
#include "engine/content/DiskImage.h"
#include "plugin/PluginEntry.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Not owned here. While it is null, readEntry uses DiskImageStore::instance.
const DiskImageStore* contentStore = nullptr;
// When set, drawTransparent takes its mask route even if TransparentBlt is available.
bool transparentBltHidden = false;

// Reads a whole file into bytes.
bool readFile(const char* path, std::string& bytes) {
  // The bytes are appended in blocks of 64 KB, so the caller passes in an empty string.
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return true;
}

// Copies the bytes because a field in a file need not be aligned for its type. They are taken in
// the machine's own order, which is little-endian on Windows, as BMP files are.
template <typename T>
T readLe(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A memory device context with a bitmap selected, put back when it goes.
class SelectedBitmap {
 public:
  // GDI lets a bitmap be selected into only one device context at a time, so these objects live
  // just for one drawing call.
  SelectedBitmap(HDC like, HBITMAP bitmap) : dc_(like), selection_(dc_.get(), bitmap) {}
  HDC dc() const { return dc_.get(); }

 private:
  KgMemoryDC dc_;
  KgSelection selection_;  // undone before the context goes
};
}  // namespace

KgBlendFunctions& kgBlendFunctions() {
  static KgBlendFunctions functions;
  return functions;
}

void KgBitmap::setContentStore(const DiskImageStore* store) { contentStore = store; }
const DiskImageStore* KgBitmap::currentContentStore() { return contentStore; }
void KgBitmap::setTransparentBltHidden(bool hidden) { transparentBltHidden = hidden; }

KgBitmap::KgBitmap(const KgResourceDesc& description) : description_(description) {}

KgBitmap::~KgBitmap() { dispose(); }

// Returns to the empty state and can be called repeatedly. The description and the transparent
// colour are kept.
void KgBitmap::dispose() {
  if (image_) DeleteObject(image_);
  if (second_) DeleteObject(second_);
  image_ = second_ = nullptr;
  width_ = height_ = 0;
  plain_ = false;
}

// Succeeds only if the whole entry was read. An empty entry counts as success with no bytes, and
// it is then up to the memory loaders to refuse it.
bool KgBitmap::readEntry(const char* name, std::string& bytes) {
  std::string error;
  const DiskImageStore& store = contentStore ? *contentStore : DiskImageStore::instance(error);
  std::unique_ptr<DbFileWrapper> entry = store.openEntry(name ? name : "");
  if (!entry || !entry->open("rb")) return false;
  bytes.resize(static_cast<size_t>(entry->getSize()));
  const int64_t got = bytes.empty() ? 0 : entry->read(&bytes[0], 1, bytes.size());
  entry->close();
  return got == static_cast<int64_t>(bytes.size());
}

// The decoded section belongs to the bitmap from here on and is freed by dispose().
bool KgBitmap::loadPngFromMemory(const void* data, size_t length) {
  dispose();
  int w = 0, h = 0;
  HBITMAP section = kgDecodePng(static_cast<const unsigned char*>(data), length, &w, &h);
  if (!section) return false;
  image_ = section;
  width_ = w;
  height_ = h;
  plain_ = false;
  return true;
}

bool KgBitmap::loadBmpFromMemory(const void* data, size_t length) {
  dispose();
  const auto* p = static_cast<const unsigned char*>(data);
  constexpr size_t kFileHeader = 14;
  // The length is tested before any byte is read: 14 bytes of file header and 40 of info header
  // make 54 the minimum.
  if (!p || length < kFileHeader + sizeof(BITMAPINFOHEADER) || p[0] != 'B' || p[1] != 'M') return false;
  const uint32_t pixelOffset = readLe<uint32_t>(p + 10);
  BITMAPINFOHEADER header;
  std::memcpy(&header, p + kFileHeader, sizeof header);
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > length - kFileHeader) return false;
  const int32_t w = header.biWidth;
  // A negative height means that the rows are stored top down. Only the size is made positive; the
  // header given to GDI keeps its sign, so the copied rows match the section's order.
  const int32_t h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || header.biPlanes != 1) return false;
  const int bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  if (header.biCompression != BI_RGB && !(header.biCompression == BI_BITFIELDS && bits == 32)) return false;
  // A colour count of 0 stands for the full table, for example 16 colours at 4 bits. More than 256
  // would not fit the block reserved below.
  uint32_t colours = bits <= 8 ? (header.biClrUsed ? header.biClrUsed : 1u << bits) : 0;
  if (colours > 256) return false;
  // With the 40-byte header the three colour masks, 4 bytes each, follow it and push back the end
  // of the table.
  const size_t masks = header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
  const size_t tableEnd = kFileHeader + header.biSize + masks + size_t(colours) * 4;
  // Rows are padded to 4 bytes. A row of 5 pixels at 24 bits has 120 bits; (120 + 31) / 32 gives 4
  // words, so 16 bytes.
  const size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  // The offset is compared with the length before the subtraction, which could otherwise wrap
  // around to a huge size.
  if (tableEnd > length || pixelOffset < tableEnd || pixelOffset > length ||
      stride * size_t(h) > length - pixelOffset)
    return false;

  // The section gets a plain header (and the colour table): what the data says about itself was checked above.
  std::unique_ptr<unsigned char[]> infoBlock(new unsigned char[sizeof(BITMAPINFOHEADER) + 12 + 256 * 4]());
  auto* info = reinterpret_cast<BITMAPINFO*>(infoBlock.get());
  info->bmiHeader = header;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biSizeImage = 0;
  // Moves masks and colours from behind the file's header, whatever its size, to directly behind
  // the 40-byte one, where GDI looks for them.
  std::memcpy(infoBlock.get() + sizeof(BITMAPINFOHEADER), p + kFileHeader + header.biSize, masks + size_t(colours) * 4);
  void* bitsOut = nullptr;
  // The wrapper frees the section on an early return; detach() hands it over once the pixels are
  // in.
  KgGdiObject<HBITMAP> section(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bitsOut, nullptr, 0));
  if (!section.get() || !bitsOut) return false;
  std::memcpy(bitsOut, p + pixelOffset, stride * size_t(h));
  image_ = section.detach();
  width_ = w;
  height_ = h;
  plain_ = true;
  transparentColor_ = kgcolor::black;
  return true;
}

bool KgBitmap::loadFromResource(const KgResourceDesc& description) {
  dispose();
  description_ = description;
  // Resources are looked up in the plug-in's own module. GetModuleHandleA(nullptr) would name the
  // program that loaded it, so that is only the fallback.
  HMODULE module = static_cast<HMODULE>(getPluginModuleHandle());
  if (!module) module = GetModuleHandleA(nullptr);
  // Kind 0 holds a numeric id; other kinds hold a pointer to a name, cast to an integer.
  LPCSTR id = description.kind == 0 ? MAKEINTRESOURCEA(description.idOrName & 0xFFFF)
                                    : reinterpret_cast<LPCSTR>(description.idOrName);
  HRSRC png = FindResourceA(module, id, "PNG");
  if (png) {
    HGLOBAL handle = LoadResource(module, png);
    const void* data = handle ? LockResource(handle) : nullptr;
    if (data) loadPngFromMemory(data, SizeofResource(module, png));
    return true;
  }
  KgGdiObject<HBITMAP> bmp(static_cast<HBITMAP>(LoadImageA(
      module, MAKEINTRESOURCEA(description.idOrName & 0xFFFF), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  if (!bmp.get()) return false;
  BITMAP header{};
  if (!GetObjectA(bmp.get(), sizeof header, &header)) return false;
  image_ = bmp.detach();
  width_ = header.bmWidth;
  height_ = header.bmHeight;
  plain_ = true;
  return true;
}

bool KgBitmap::loadReserved() {
  dispose();
  return false;
}

// Loads nothing but still drops the current picture. KgBitmapEx has a version that reads a BMP
// entry from the store.
bool KgBitmap::loadByName(const char*) {
  dispose();
  return false;
}

bool KgBitmap::loadPngByName(const char* name) {
  dispose();
  std::string bytes;
  if (!readEntry(name, bytes)) return false;
  return loadPngFromMemory(bytes.data(), bytes.size());
}

// Picks the source by name. ".png" anywhere in it, in lower case, means a PNG entry of the store,
// even when fromFile is set; "knob.PNG" does not match. Other names go to loadByName, or with
// fromFile to a BMP file on disk.
bool KgBitmap::loadNamed(const char* name, bool fromFile) {
  if (!name) return false;
  const std::string text(name);
  if (text.rfind(".png") != std::string::npos) return loadPngByName(name);
  if (!fromFile) return loadByName(name);
  if (second_) DeleteObject(second_);
  second_ = nullptr;
  // Cleared first, so that it is true only after both the read and the decoding have worked.
  loadedFromFile_ = false;
  std::string bytes;
  if (!readFile(name, bytes) || !loadBmpFromMemory(bytes.data(), bytes.size())) return false;
  loadedFromFile_ = true;
  return true;
}

bool KgBitmapEx::loadByName(const char* name) {
  dispose();
  std::string bytes;
  if (!readEntry(name, bytes)) return false;
  return loadBmpFromMemory(bytes.data(), bytes.size());
}

// The rectangle is the target and the offset picks the first source pixel, which lets one bitmap
// hold several frames. A target left of 10 with a context offset of 5 draws at 15.
void KgBitmap::drawBitmap(KgDrawContext* context, const ViewRect& rect, ViewPoint offset) {
  if (!plain_) {
    drawAlphaBlend(context, rect, offset, 255);
    return;
  }
  if (!image_ || !context || !context->deviceContext()) return;
  HDC dest = context->deviceContext();
  SelectedBitmap source(dest, image_);
  const ViewPoint o = context->offset();
  BitBlt(dest, rect.left + o.x, rect.top + o.y, rect.width(), rect.height(), source.dc(), offset.x, offset.y,
         SRCCOPY);
}

void KgBitmap::drawTransparent(KgDrawContext* context, const ViewRect& rect, ViewPoint offset) {
  if (!plain_) {
    drawAlphaBlend(context, rect, offset, 255);
    return;
  }
  if (!image_ || !context || !context->deviceContext()) return;
  HDC dest = context->deviceContext();
  const ViewPoint o = context->offset();
  const int x = rect.left + o.x, y = rect.top + o.y, w = rect.width(), h = rect.height();
  if (w <= 0 || h <= 0) return;
  const COLORREF key = RGB(transparentColor_.red, transparentColor_.green, transparentColor_.blue);
  SelectedBitmap source(dest, image_);
  const KgBlendFunctions& blend = kgBlendFunctions();
  if (blend.transparentBlt && !transparentBltHidden) {
    blend.transparentBlt(dest, x, y, w, h, source.dc(), offset.x, offset.y, w, h, key);
    return;
  }
  const KgGdiObject<HBITMAP> maskBitmap(CreateBitmap(w, h, 1, 1, nullptr));
  if (!maskBitmap.get()) return;
  {
    SelectedBitmap mask(dest, maskBitmap.get());
    // Copying from colour to monochrome turns pixels of the background colour into 1 and others
    // into 0, so the mask becomes 1 wherever the key colour is.
    const COLORREF oldSourceBack = SetBkColor(source.dc(), key);
    BitBlt(mask.dc(), 0, 0, w, h, source.dc(), offset.x, offset.y, SRCCOPY);
    SetBkColor(source.dc(), oldSourceBack);
    // Copying back to colour, 1 bits take the background colour and 0 bits the text colour. White
    // and black make the mask work as all ones and all zeros in the AND below.
    const COLORREF oldBack = SetBkColor(dest, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dest, RGB(0, 0, 0));
    // XOR, AND, XOR, for target D and source S. At a key pixel the mask keeps D^S, and the last
    // XOR gives D back. Elsewhere the mask gives 0, and the last XOR leaves S. The order matters.
    BitBlt(dest, x, y, w, h, source.dc(), offset.x, offset.y, SRCINVERT);
    BitBlt(dest, x, y, w, h, mask.dc(), 0, 0, SRCAND);
    BitBlt(dest, x, y, w, h, source.dc(), offset.x, offset.y, SRCINVERT);
    // The context belongs to the caller, whose later text and mask drawing depends on these
    // colours.
    SetBkColor(dest, oldBack);
    SetTextColor(dest, oldText);
  }
}

// Draws nothing when the blend function is not available, and that includes PNG pictures sent here
// by the other draw methods.
void KgBitmap::drawAlphaBlend(KgDrawContext* context, const ViewRect& rect, ViewPoint offset, uint8_t alpha) {
  if (!image_ || !context || !context->deviceContext()) return;
  const KgBlendFunctions& blend = kgBlendFunctions();
  if (!blend.alphaBlend) return;
  HDC dest = context->deviceContext();
  const ViewPoint o = context->offset();
  const int w = rect.width(), h = rect.height();
  if (w <= 0 || h <= 0) return;
  // Plain bitmaps carry no alpha channel, so only the constant alpha applies. For the rest it is
  // multiplied with each pixel's own, and GDI expects their colours to be premultiplied.
  BLENDFUNCTION f{AC_SRC_OVER, 0, alpha, static_cast<BYTE>(plain_ ? 0 : AC_SRC_ALPHA)};
  SelectedBitmap source(dest, image_);
  blend.alphaBlend(dest, rect.left + o.x, rect.top + o.y, w, h, source.dc(), offset.x, offset.y, w, h, f);
}
