// Colour themes: named sets of named colours the user may change without touching the skin.
// Items named "scheme.<colour>" recolour the application scheme; other items tint the skin's
// theme bitmaps (UColorThemeBitmap). One static UColorThemeManager holds every theme, the
// current one (named after the skin's "Skin-Name"), and the listeners told of changes.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/shell/PresetValue.h"
#include "framework/views/DelegatedBitmap.h"

class FPresetList;
class UColor;
class UDIBitmap;

class UColorThemeItem : public CmObject {
  CM_CLASS(UColorThemeItem, CmObject)
 public:
  UColorThemeItem() = default;
  explicit UColorThemeItem(const char* name);  // black
  UColorThemeItem(const UColorThemeItem& other);
  CmObject* clone() const override { return new UColorThemeItem(*this); }

  // A component as a byte: 0 below 0 (and for NaN), 255 above 1, else component * 255 truncated.
  static int componentByte(float component);
  // 16-bit channels of componentByte << 8.
  UColor getColor() const;
  // Each component from the channel's high byte / 255.
  void setColor(const UColor& colour);

  // Floats "red", "green", "blue".
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  CmText name;
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
};

class UColorTheme : public CmObject {
  CM_CLASS(UColorTheme, CmObject)
 public:
  static constexpr const char* kGroupPrefix = "UColorTheme\\";
  static constexpr const char* kStateKey = "State";
  static constexpr const char* kPresetListName = "ColorTheme";
  // Items read from one state at most.
  static constexpr int kMaxItems = 4096;

  UColorTheme() = default;
  explicit UColorTheme(const char* name);
  // Name and copies of all items.
  UColorTheme(const UColorTheme& other);
  UColorTheme& operator=(const UColorTheme&) = delete;
  ~UColorTheme() override;
  CmObject* clone() const override { return new UColorTheme(*this); }

  const CmText& getName() const { return name_; }
  int getItemCount() const { return int(items_.size()); }
  // Lent; null for a bad index.
  UColorThemeItem* getItem(int index) const;
  // The first item of that name; when none and create, a new black item appended. Lent.
  UColorThemeItem* findItem(const char* name, bool create);
  // Removes and releases the item; false when it is not in the theme.
  bool removeItem(UColorThemeItem* item);

  // The pool's "ColorTheme" list, made when missing; shared by all themes. Lent.
  static FPresetList* getPresetList();

  // A sub-list "Items" of sets with "id" and the item's state. Reading finds or creates each
  // named item in order; items not named stay as they are.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  // The defaults store's group "UColorTheme\" + name, key "State".
  void loadState();
  void saveState();
  void getStateGroup(CmText& out) const;

 private:
  CmText name_;
  std::vector<UColorThemeItem*> items_;  // owned, in the order added
};

class UColorThemeListener {
 public:
  virtual ~UColorThemeListener() = default;
  // item null: the whole theme may have changed.
  virtual void colorThemeChanged(UColorTheme* theme, UColorThemeItem* item) = 0;
};

// The preset handler is UPresetSource: the argument is the theme, the snapshot its stored state.
class UColorThemeManager : public CmObject, public UPresetSource {
  CM_CLASS(UColorThemeManager, CmObject)
 public:
  static constexpr const char* kDefaultThemeName = "UColorTheme";
  static constexpr const char* kEditorClassName = "UColorThemePanel";
  static constexpr int32_t kEditorTag = 10000;

  UColorThemeManager();
  UColorThemeManager(const UColorThemeManager&) = delete;
  UColorThemeManager& operator=(const UColorThemeManager&) = delete;
  ~UColorThemeManager() override;
  CmObject* clone() const override { return nullptr; }

  // The one process-wide manager; null once it is destroyed at exit.
  static UColorThemeManager* get();

  // Lent. create: a new empty theme of that name appended when none.
  UColorTheme* findTheme(const char* name, bool create);
  int getThemeCount() const { return int(themes_.size()); }
  // The current theme; "UColorTheme" becomes current when there is none. Lent.
  UColorTheme* getCurrentTheme();
  UColorTheme* peekCurrentTheme() const { return current_; }
  // Saves the current theme's state, closes the editor, makes the named theme (empty:
  // "UColorTheme") current and reads its stored state. Does not apply it.
  void selectTheme(const char* name);
  // theme null: the current one. The scheme takes the "scheme." items, then every listener
  // hears of it in registration order.
  void applyTheme(UColorTheme* theme, UColorThemeItem* item);
  // Not owned; a listener registered twice is kept once.
  void addListener(UColorThemeListener* listener, int32_t argument);
  void removeListener(UColorThemeListener* listener);
  int getListenerCount() const { return int(listeners_.size()); }
  // Brings an open "UColorThemePanel" to the front, else makes one through the installed maker.
  void openEditor();
  using EditorMaker = void (*)();
  static void setEditorMaker(EditorMaker maker);

  // "MenuSelect": "Tag" 10000 opens the editor, other tags choose a preset of the current
  // theme's list.
  int notify(FMessage& message) override;

  // The theme's stored state as a new FAttributes (the caller releases it); null for others.
  CmObject* createSnapshot(void* argument) override;
  // Restores a theme from an FAttributes and applies it when it is the current one.
  void applySnapshot(void* argument, CmObject* object) override;

  // Forgets every theme and the current one (tests).
  void reset();

 private:
  struct Listener {
    UColorThemeListener* listener;
    int32_t argument;
  };
  std::vector<UColorTheme*> themes_;  // owned
  UColorTheme* current_ = nullptr;
  std::vector<Listener> listeners_;
};

class UColorThemeBitmap : public UDelegatedBitmap, public UColorThemeListener {
  CM_CLASS(UColorThemeBitmap, UDelegatedBitmap)
 public:
  UColorThemeBitmap();
  // Holds a reference to source (a 32-bit DIB; other depths are converted first) and tints
  // from the current theme's item of that name.
  UColorThemeBitmap(UDIBitmap* source, const char* itemName);
  // Same source (a reference of its own) and name; registers itself.
  UColorThemeBitmap(const UColorThemeBitmap& other);
  ~UColorThemeBitmap() override;
  CmObject* clone() const override { return new UColorThemeBitmap(*this); }

  void colorThemeChanged(UColorTheme* theme, UColorThemeItem* item) override;
  // Each pixel: l = (b + g + r) / 765, channels clamp(l * component), source alpha.
  void tint(const UColorThemeItem& item);

  UDIBitmap* getSource() const { return source_; }
  const CmText& getItemName() const { return itemName_; }

 private:
  void makePicture();

  UDIBitmap* source_ = nullptr;  // one reference
  CmText itemName_;
};

// The theme-bitmap maker installed in the skin description: a new UColorThemeBitmap (one
// reference for the caller), or null without a source.
UBitmap* makeColorThemeBitmap(UDIBitmap* source, const char* group);
// Installs the bitmap maker, the application's theme step and the save callback (once).
void installColorThemes();
