// Front-panel descriptors: GraphicalCoordinates, GraphicalPage, MouseArea, VTLRGBColor,
// GraphicalObject, GraphicalImage and its kinds (GraphicalHotSpot, GraphicalMultiParam,
// GraphicalCopyPasteButton, GraphicalTextField, GraphicalOffset, GraphicalWebsite,
// GraphicalFileSelector, GraphicalSaveDialog, GraphicalMemoryButton,
// SilentGraphicalMemoryButton, GraphicalAboutScreen, OverlayImageInfo),
// GraphicalBendySlider, GraphicalBendySliderContainer, GraphicalBackground, IconBinding.
// Plain stores of what the effect file says; positions and sizes in editor pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Declared only, as IconBinding holds no more than a pointer to it.
class ControlParam;

// A point that can be copied freely. It serves as a base of GraphicalObject and as a plain member
// in GraphicalAboutScreen. Negative values are kept as given.
class GraphicalCoordinates {
 public:
  GraphicalCoordinates() = default;
  GraphicalCoordinates(int x, int y) : x_(x), y_(y) {}
  virtual ~GraphicalCoordinates();

  int getX() const { return x_; }
  void setX(int x) { x_ = x; }
  int getY() const { return y_; }
  void setY(int y) { y_ = y; }

 private:
  int x_ = 0;
  int y_ = 0;
};

// The page number is stored without a range check; whoever sets it must know which pages exist.
class GraphicalPage {
 public:
  virtual ~GraphicalPage();
  int getPage() const { return page_; }
  void setPage(int page) { page_ = page; }

 private:
  int page_ = 0;
};

// Four integers in the order a line gives them; the views decide what they mean.
class MouseArea {
 public:
  MouseArea() = default;
  MouseArea(int first, int second, int third, int fourth)
      : first_(first), second_(second), third_(third), fourth_(fourth) {}
  virtual ~MouseArea();

  int getFirst() const { return first_; }
  int getSecond() const { return second_; }
  int getThird() const { return third_; }
  int getFourth() const { return fourth_; }

 private:
  int first_ = 0;
  int second_ = 0;
  int third_ = 0;
  int fourth_ = 0;
};

// Held by value in the descriptors, so each owner has its own copy. Components are not clamped: a
// red of 300 is stored and returned as 300.
class VTLRGBColor {
 public:
  VTLRGBColor() = default;
  VTLRGBColor(int red, int green, int blue) : red_(red), green_(green), blue_(blue) {}
  virtual ~VTLRGBColor();

  int getRed() const { return red_; }
  int getGreen() const { return green_; }
  int getBlue() const { return blue_; }
  // Replaces the three components together; there are no setters for a single one.
  void set(int red, int green, int blue) {
    red_ = red;
    green_ = green;
    blue_ = blue;
  }

 private:
  int red_ = 0;
  int green_ = 0;
  int blue_ = 0;
};

// Joins a position and a page number with size, name and kind. The destructor is virtual, which
// lets the lists below delete derived kinds through a pointer to this base. Copying is off because
// each object is the sole owner of its mouse area.
class GraphicalObject : public GraphicalCoordinates, public GraphicalPage {
 public:
  GraphicalObject();
  ~GraphicalObject() override;

  GraphicalObject(const GraphicalObject&) = delete;
  GraphicalObject& operator=(const GraphicalObject&) = delete;

  int getWidth() const { return width_; }
  void setWidth(int width) { width_ = width; }
  int getHeight() const { return height_; }
  void setHeight(int height) { height_ = height; }
  std::string getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  int getKind() const { return kind_; }
  void setKind(int kind) { kind_ = kind; }

  // Never null: the object makes one with four zeros and owns it.
  MouseArea* getMouseArea() const { return mouseArea_.get(); }
  // Takes ownership; the previous area is deleted (a null area is replaced by zeros).
  void setMouseArea(std::unique_ptr<MouseArea> area);

 private:
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<MouseArea> mouseArea_;
  std::string name_;
  // Independent of the C++ class: no constructor here sets it, so a hot spot and a text field both
  // start at 0 until setKind() is called.
  int kind_ = 0;
};

// An object with a bitmap. The tag and flag belong to the kinds that use them
// (hot spots, multi-parameters, copy/paste buttons, text fields, overlays, images).
class GraphicalImage : public GraphicalObject {
 public:
  // Starting text for names that were not given. GraphicalAboutScreen and
  // SilentGraphicalMemoryButton use it too. The folder of GraphicalSaveDialog starts with a
  // different capital letter, so comparing that folder with this constant does not match.
  static constexpr const char* kNoBitmap = "notAvailable";

  GraphicalImage();
  ~GraphicalImage() override;

  std::string getBitmapName() const { return bitmapName_; }
  void setBitmapName(const std::string& name) { bitmapName_ = name; }
  bool getFirstMenuOption() const { return firstMenuOption_; }
  void setFirstMenuOption(bool on) { firstMenuOption_ = on; }
  bool getSecondMenuOption() const { return secondMenuOption_; }
  void setSecondMenuOption(bool on) { secondMenuOption_ = on; }

  int getTag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  bool getFlag() const { return flag_; }
  void setFlag(bool flag) { flag_ = flag; }

 private:
  // Not empty at the start, so test for a missing bitmap by comparing with kNoBitmap; empty()
  // would say that there is one.
  std::string bitmapName_ = kNoBitmap;
  bool firstMenuOption_ = false;
  bool secondMenuOption_ = false;
  int tag_ = 0;
  bool flag_ = false;
};

// Adds a value and a link to another hot spot. The link goes one way: setting it here does not set
// it on the partner.
class GraphicalHotSpot : public GraphicalImage {
 public:
  ~GraphicalHotSpot() override;

  int getValue() const { return value_; }
  void setValue(int value) { value_ = value; }
  // Not owned: a hot spot or stopper of the same compound, or null.
  GraphicalHotSpot* getPartner() const { return partner_; }
  // Marks the partner as looked up, also when none was found.
  void setPartner(GraphicalHotSpot* partner) {
    partner_ = partner;
    hasPartner_ = true;
  }
  // True means only that setPartner() was called. After setPartner(nullptr) this is true while
  // getPartner() is null, so test the pointer before using it.
  bool hasPartner() const { return hasPartner_; }

 private:
  int value_ = 0;
  // A plain pointer that nothing here clears; it must not be followed once the partner has been
  // deleted.
  GraphicalHotSpot* partner_ = nullptr;
  bool hasPartner_ = false;
};

// Adds no data to GraphicalImage; the separate type is what tells such an object apart from other
// images.
class GraphicalMultiParam : public GraphicalImage {
 public:
  ~GraphicalMultiParam() override;
};

class GraphicalCopyPasteButton : public GraphicalImage {
 public:
  ~GraphicalCopyPasteButton() override;
};

// For a time text field the tag is the refresh period of its view in milliseconds.
class GraphicalTextField : public GraphicalImage {
 public:
  GraphicalTextField();
  ~GraphicalTextField() override;

  int getFirstSetting() const { return firstSetting_; }
  int getSecondSetting() const { return secondSetting_; }
  int getThirdSetting() const { return thirdSetting_; }
  // The three settings change together and are not checked. To alter just one, read the other two
  // and pass them back: on a new field, setSettings(2, 0, 5) changes only the third.
  void setSettings(int first, int second, int third) {
    firstSetting_ = first;
    secondSetting_ = second;
    thirdSetting_ = third;
  }

 private:
  // The first setting starts at 2, unlike its two neighbours, so a field that never gets
  // setSettings() answers 2, 0, 0.
  int firstSetting_ = 2;
  int secondSetting_ = 0;
  int thirdSetting_ = 0;
};

// The offset is kept beside the position and is not added to it: getX() and getY() answer the same
// whatever the offset is.
class GraphicalOffset : public GraphicalImage {
 public:
  ~GraphicalOffset() override;
  int getOffset() const { return offset_; }
  void setOffset(int offset) { offset_ = offset; }

 private:
  int offset_ = 0;
};

// The link is kept as given, with no check of its form, and is empty until it is set.
class GraphicalWebsite : public GraphicalImage {
 public:
  GraphicalWebsite();
  ~GraphicalWebsite() override;
  std::string getLink() const { return link_; }
  void setLink(const std::string& link) { link_ = link; }

 private:
  std::string link_;
};

class GraphicalFileSelector : public GraphicalImage {
 public:
  // Three texts kept in the order they were given; the selector does not interpret them.
  struct FileType {
    std::string first;
    std::string second;
    std::string third;
  };

  GraphicalFileSelector();
  ~GraphicalFileSelector() override;

  bool getFirstFlag() const { return firstFlag_; }
  void setFirstFlag(bool on) { firstFlag_ = on; }
  bool getSecondFlag() const { return secondFlag_; }
  void setSecondFlag(bool on) { secondFlag_ = on; }
  // Returns a copy, so changing the result leaves the selector as it was. Entries come in the
  // order they were added.
  std::vector<FileType> getFileTypes() const { return fileTypes_; }
  // Duplicates are kept, and there is no call to remove an entry.
  void addFileType(const FileType& type) { fileTypes_.push_back(type); }
  VTLRGBColor getColour() const { return colour_; }
  void setColour(const VTLRGBColor& colour) { colour_ = colour; }
  std::string getText() const { return text_; }
  void setText(const std::string& text) { text_ = text; }

 private:
  bool firstFlag_ = false;
  std::vector<FileType> fileTypes_;
  VTLRGBColor colour_;
  std::string text_;
  bool secondFlag_ = false;
};

class GraphicalSaveDialog : public GraphicalImage {
 public:
  ~GraphicalSaveDialog() override;

  // Folder and first flag are set as a pair, since they belong to one setting; the second flag has
  // its own setter.
  void setFolder(const std::string& folder, bool firstFlag) {
    folder_ = folder;
    firstFlag_ = firstFlag;
  }
  // Hands back both halves of the pair. The caller's variable is overwritten on each call, so its
  // earlier value doesn't matter.
  std::string getFolder(bool& firstFlag) const {
    firstFlag = firstFlag_;
    return folder_;
  }
  bool getSecondFlag() const { return secondFlag_; }
  void setSecondFlag(bool on) { secondFlag_ = on; }

 private:
  // Both flags start on, unlike those of GraphicalFileSelector, so a dialog that is never
  // configured answers true for each.
  bool firstFlag_ = true;
  bool secondFlag_ = true;
  std::string folder_ = "NotAvailable";
};

class GraphicalMemoryButton : public GraphicalImage {
 public:
  ~GraphicalMemoryButton() override;
  int getSlot() const { return slot_; }
  void setSlot(int slot) { slot_ = slot; }

 private:
  int slot_ = 0;
};

// Keeps the slot of GraphicalMemoryButton and adds a file, a folder and two numbers. A cast to the
// base type also matches this kind, so code that treats the two differently must test for this one
// first.
class SilentGraphicalMemoryButton : public GraphicalMemoryButton {
 public:
  ~SilentGraphicalMemoryButton() override;

  std::string getFile() const { return file_; }
  void setFile(const std::string& file) { file_ = file; }
  std::string getFolder() const { return folder_; }
  void setFolder(const std::string& folder) { folder_ = folder; }
  int getFirstNumber() const { return firstNumber_; }
  void setFirstNumber(int n) { firstNumber_ = n; }
  int getSecondNumber() const { return secondNumber_; }
  void setSecondNumber(int n) { secondNumber_ = n; }

 private:
  std::string file_ = GraphicalImage::kNoBitmap;
  // A usable folder name from the start, while the file starts as the placeholder; only the file
  // shows whether something was set.
  std::string folder_ = "Memory";
  int firstNumber_ = 0;
  int secondNumber_ = 0;
};

class GraphicalAboutScreen : public GraphicalImage {
 public:
  ~GraphicalAboutScreen() override;

  std::string getSecondBitmapName() const { return secondBitmapName_; }
  void setSecondBitmapName(const std::string& name) { secondBitmapName_ = name; }
  // Builds a new point from the stored numbers. Without an offset it is (0, 0), the same as after
  // setOffset(0, 0); only hasOffset() tells the two apart.
  GraphicalCoordinates getOffset() const { return GraphicalCoordinates(offset_.getX(), offset_.getY()); }
  bool hasOffset() const { return hasOffset_; }
  // Stores the point and marks the screen as having an offset.
  void setOffset(int x, int y) {
    offset_.setX(x);
    offset_.setY(y);
    hasOffset_ = true;
  }

 private:
  std::string secondBitmapName_ = GraphicalImage::kNoBitmap;
  GraphicalCoordinates offset_;
  // Never goes back to false: once an offset is stored it can be changed but not withdrawn.
  bool hasOffset_ = false;
};

// An image with numbers, a colour and an optional second area. The colour is there even when it
// was never set (0, 0, 0), and setColour() does not touch the colour flag, so the two are set
// separately.
class OverlayImageInfo : public GraphicalImage {
 public:
  OverlayImageInfo();
  ~OverlayImageInfo() override;

  int getFirstNumber() const { return firstNumber_; }
  void setFirstNumber(int n) { firstNumber_ = n; }
  int getValue() const { return value_; }
  void setValue(int value) { value_ = value; }
  int getSecondNumber() const { return secondNumber_; }
  void setSecondNumber(int n) { secondNumber_ = n; }
  VTLRGBColor getColour() const { return colour_; }
  void setColour(const VTLRGBColor& colour) { colour_ = colour; }
  bool getColourFlag() const { return colourFlag_; }
  void setColourFlag(bool on) { colourFlag_ = on; }
  // The overlay's own area (beside the object's mouse area); owned, null until set.
  MouseArea* getArea() const { return area_.get(); }
  // Takes ownership and deletes the previous area. Null is kept as null here, whereas
  // setMouseArea() turns it into a zeroed area, so callers of getArea() must test the result.
  void setArea(std::unique_ptr<MouseArea> area) { area_ = std::move(area); }

 private:
  int firstNumber_ = 0;
  int value_ = 0;
  int secondNumber_ = 0;
  VTLRGBColor colour_;
  bool colourFlag_ = false;
  std::unique_ptr<MouseArea> area_;
};

// Lookups by index answer null outside 0 .. count - 1.
class GraphicalBendySlider {
 public:
  // The two options are fixed for the slider's life; the other properties have setters.
  GraphicalBendySlider(bool firstOption, bool secondOption)
      : firstOption_(firstOption), secondOption_(secondOption) {}
  virtual ~GraphicalBendySlider();

  GraphicalBendySlider(const GraphicalBendySlider&) = delete;
  GraphicalBendySlider& operator=(const GraphicalBendySlider&) = delete;

  // Takes ownership. A null object is stored and counted too, in which case getObject() answers
  // null inside the range.
  void addObject(std::unique_ptr<GraphicalObject> object) { objects_.push_back(std::move(object)); }
  int getObjectCount() const { return static_cast<int>(objects_.size()); }
  GraphicalObject* getObject(int index) const;

  bool getFirstOption() const { return firstOption_; }
  bool getSecondOption() const { return secondOption_; }
  std::string getText() const { return text_; }
  void setText(const std::string& text) { text_ = text; }
  int getPage() const { return page_; }
  void setPage(int page) { page_ = page; }
  std::string getLabel() const { return label_; }
  void setLabel(const std::string& label) { label_ = label; }
  // Derived from the text rather than stored, so setLabel("") takes the label away.
  bool hasLabel() const { return !label_.empty(); }

 private:
  std::vector<std::unique_ptr<GraphicalObject>> objects_;
  bool firstOption_;
  std::string text_;
  int page_ = 0;
  bool secondOption_;
  std::string label_;
};

// One optional image and a list of sliders, both owned. Deleting the container deletes them, and
// pointers from getImage() and getSlider() end with it.
class GraphicalBendySliderContainer {
 public:
  GraphicalBendySliderContainer() = default;
  virtual ~GraphicalBendySliderContainer();

  GraphicalBendySliderContainer(const GraphicalBendySliderContainer&) = delete;
  GraphicalBendySliderContainer& operator=(const GraphicalBendySliderContainer&) = delete;

  // Null until setImage() is given an image.
  GraphicalImage* getImage() const { return image_.get(); }
  // Deletes the previous image; passing null just removes it.
  void setImage(std::unique_ptr<GraphicalImage> image) { image_ = std::move(image); }
  void addSlider(std::unique_ptr<GraphicalBendySlider> slider) { sliders_.push_back(std::move(slider)); }
  int getSliderCount() const { return static_cast<int>(sliders_.size()); }
  GraphicalBendySlider* getSlider(int index) const;

 private:
  std::unique_ptr<GraphicalImage> image_;
  std::vector<std::unique_ptr<GraphicalBendySlider>> sliders_;
};

// One page's background and the pictures standing on it.
class GraphicalBackground {
 public:
  GraphicalBackground() = default;
  virtual ~GraphicalBackground();

  GraphicalBackground(const GraphicalBackground&) = delete;
  GraphicalBackground& operator=(const GraphicalBackground&) = delete;

  std::string getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  int getPage() const { return page_; }
  void setPage(int page) { page_ = page; }
  bool getFlag() const { return flag_; }
  void setFlag(bool flag) { flag_ = flag; }
  // Takes ownership and appends, so getImage(0) is the picture added first. The page number of the
  // picture is neither compared with nor changed to that of the background.
  void addImage(std::unique_ptr<GraphicalImage> image) { images_.push_back(std::move(image)); }
  int getImageCount() const { return static_cast<int>(images_.size()); }
  GraphicalImage* getImage(int index) const;

 private:
  // A text rather than an empty name, so empty() does not reveal a background that was never
  // named.
  std::string name_ = "not configured";
  int page_ = 0;
  std::vector<std::unique_ptr<GraphicalImage>> images_;
  bool flag_ = false;
};

// An "ICON" line: the control parameter it made (not owned here) and its places
// (page, x, y and kind), which it owns.
struct IconBinding {
  // Must not be used after the parameter's owner has deleted it; nothing here resets the pointer.
  ControlParam* param = nullptr;
  // The owning pointers make a binding movable but not copyable, so pass it by reference or move
  // it.
  std::vector<std::unique_ptr<GraphicalObject>> places;
};
