// UIDescription: one parsed skin (its element tree and where it was read from) with the
// lookups by name and kind, merging, loading of translations and cursors, and writing back.
// UICustomSettingsBuilder: the maker of configurable views' settings objects (registered by
// the custom views). UCustomLayoutItem: one entry of a custom layout.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/io/Path.h"
#include "framework/skin/description/Elements.h"

class CmContainer;
class FStream;
class FXmlWriter;
class UAnimation;
class UBitmapCollection;
class UBitmapFont;
class UDIBitmap;
class UProgressIndicator;
class UScheme;
class UView;

class UCustomLayoutItem : public CmObject {
  CM_CLASS(UCustomLayoutItem, CmObject)
 public:
  static constexpr int32_t kDefaultLayout = 0x2;
  UCustomLayoutItem() = default;
  UCustomLayoutItem(const char* name, const char* title) : name(name), title(title) {}
  UCustomLayoutItem(const UCustomLayoutItem& other)
      : CmObject(), name(other.name), title(other.title), flags(other.flags) {}
  CmObject* clone() const override { return new UCustomLayoutItem(*this); }

  CmText name;
  CmText title;
  int32_t flags = 0;
};

// The values of one custom item as the settings receive them.
struct UICustomItemValues {
  const char* name;
  const char* title;  // translated
  const char* condition;
  int32_t style;
  int16_t group;  // plain settings: the "group" text as a number
  const char* groupName;  // extended settings: the group text, command and key
  const char* command;
  UKeyCode key;
  const char* alternative;
};

class UICustomSettingsBuilder {
 public:
  // A new settings object (one reference) of that name and translated title.
  virtual CmObject* makeSettings(const char* name, const char* title, bool extended,
                                 const char* category, int32_t options) = 0;
  virtual void addItem(CmObject* settings, const UICustomItemValues& item, bool variant) = 0;
  virtual void addGroup(CmObject* settings, const char* name, const char* parent, int16_t style,
                        int32_t attach) = 0;
  virtual void complete(CmObject* settings) = 0;
  // A new custom layout (one reference) and its entries.
  virtual CmObject* makeLayout(const char* name) = 0;
  virtual void addLayoutItem(CmObject* layout, UCustomLayoutItem* item) = 0;

  static UICustomSettingsBuilder* getInstalled();
  static void install(UICustomSettingsBuilder* builder);  // null uninstalls

 protected:
  ~UICustomSettingsBuilder() = default;
};

class UIDescription : public CmObject {
  CM_CLASS(UIDescription, CmObject)
 public:
  UIDescription();
  ~UIDescription() override;
  UIDescription(const UIDescription&) = delete;
  UIDescription& operator=(const UIDescription&) = delete;
  CmObject* clone() const override { return nullptr; }

  UISkinElement* getRoot() const { return root_; }
  CmObject* getFileSystem() const { return fileSystem_; }
  const FPath& getPath() const;
  void setFileSystem(CmObject* fileSystem, const FPath* path);
  void setPath(const FPath& path);
  // The skin in force (the skin wizard's); no reference is held.
  static UIDescription* getLoaded();
  static void setLoaded(UIDescription* description);

  // Lookups (null or false when nothing matches).
  UIDescriptionElement* findTemplate(const char* name) const;
  UIBitmapElement* findBitmapElement(const char* name) const;
  UBitmap* getBitmap(const char* name, bool applyMask) const;
  // The bitmap of any bitmap kind, made on first use and kept in the element; null when it
  // cannot be made. Only a section honours applyMask; the others apply their mask colour.
  UBitmap* getElementBitmap(UIBitmapElement* element, bool applyMask) const;
  // The element's bitmap read from its own file.
  UBitmap* loadBitmapFile(UIBitmapElement* element, bool applyMask) const;
  // The makers of the kinds that draw from a source: the element's own file, or else the
  // bitmap of the element its path names (which keeps owning it).
  UBitmap* makeSectionBitmap(UISectionElement* element, bool applyMask) const;
  UBitmap* makeFilmStrip(UIFilmStripElement* element) const;
  UBitmap* makeDerivedBitmap(UIDBitmapElement* element) const;
  UBitmap* makeThemeBitmap(UIThemeBitmapElement* element) const;
  // Makes a bitmap recoloured by a colour-theme group over a DIB (one reference, or null);
  // installed by the colour themes. Without one, theme bitmaps make nothing.
  using ThemeBitmapMaker = UBitmap* (*)(UDIBitmap* source, const char* group);
  static void setThemeBitmapMaker(ThemeBitmapMaker maker);
  UBitmapCollection* getBitmapCollection(const char* name) const;
  bool forgetBitmap(const UBitmap* bitmap) const;
  UIDescriptionElement* findShape(const char* name) const;
  // The shape's region, built once through the installed shape maker and kept by the shape
  // element (no reference is given); null without a maker or areas.
  CmObject* getShape(const char* name) const;
  UCursor* getCursor(const char* name) const;
  // The cursor the element holds (scheme cursors are loaded by loadCursors).
  UCursor* getElementCursor(UICursorElement* element) const;
  UBitmapFont* getBitmapFont(const char* name) const;
  CmObject* getCustomSettings(const char* name) const;
  UIScriptElement* findScript(const char* name) const;
  CmObject* getScript(const char* name) const;
  bool getColor(const char* name, UColor& out) const;
  void setColor(const char* name, const UColor& colour);
  bool getDefine(const char* name, int32_t& out) const;
  UIInfoElement* findInfo(const char* name) const;
  bool getInfo(const char* name, CmTextBase& out) const;
  bool setInfo(const char* name, const char* value, bool create);
  UBitmap* getPreviewBitmap() const;
  bool hasSchemeColors() const;
  UAnimation* getAnimation(const char* name, UView* target, UBitmap* bitmap) const;

  // Loading and maintenance. merge consumes other.
  void merge(UIDescription* other);
  void resolveTemplates();
  int listIncludes(CmContainer& list) const;
  int listTranslations(CmContainer& list) const;
  void loadTranslations();
  void loadCursors();
  void loadPresets();
  void preloadBitmaps();
  int32_t runOnLoad();
  void storeScheme(const UScheme& scheme);
  bool saveToFile(FPath* path, UProgressIndicator* progress);
  bool writeDescription(FStream& stream, UProgressIndicator* progress) const;

  CmObject* buildCustomSettings(const UICustomSettingsElement& element) const;
  CmObject* buildCustomLayout(const char* name) const;

  // A read stream on a file of the skin (through its file system, beside the description);
  // null without a file system or when it does not open. size gets its size when asked.
  FStream* openSkinFile(const char* name, int64_t* size = nullptr) const;
  void closeSkinFile(FStream* stream) const;

 private:
  UIDescriptionElement* lookup(UIDescriptionElement* section, const char* name, int type,
                               bool sortedAllowed) const;
  FPath* skinFilePath(const char* name) const;
  bool skinFileExists(const char* name) const;
  // A new bitmap (one reference) read from the element's file, or null.
  UBitmap* readBitmapFile(UIBitmapElement* element, bool applyMask) const;
  // A maker's source; owned tells whether the caller must release it.
  UBitmap* makerSource(UIBitmapElement* element, bool applyMask, bool& owned) const;
  // The element's collection or bitmap font, built on first use.
  UBitmapCollection* makeCollection(UICollectionElement* element) const;
  UBitmapFont* makeBitmapFont(UIBitmapFontElement* element) const;
  // A new cursor read from a file of the skin, or null.
  UCursor* readCursorFile(const char* name) const;

  UISkinElement* root_;
  CmObject* fileSystem_ = nullptr;
  // A copy of its own kind (a native path stays native), so its file system can open it again.
  FPath* path_ = nullptr;
  mutable int makingDepth_ = 0;  // bitmaps made from named bitmaps, nested
};

// One element (and its subtree) as XML.
void writeElement(FXmlWriter& writer, const UIDescriptionElement& element);
