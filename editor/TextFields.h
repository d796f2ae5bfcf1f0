// Read-only text displays of the front panel: TextField (a parameter's text, or its
// value text after its name) and TimeTextField (the same, cleared by its view when the
// parameter stays unchanged for a whole timer period), with their views.
#pragma once

#include "editor/AGraphicObj.h"
#include "editor/PluginObjView.h"
#include "editor/toolkit/KgControl.h"

#include <memory>
#include <string>

class GraphicalImage;
class KgGuiTimer;

class TextField : public KgParamDisplay, public AGraphicObj {
 public:
  static constexpr size_t kMaxText = 255;

  // descriptor null: the field makes and keeps one from the rectangle and page.
  TextField(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page,
            GraphicalImage* descriptor, CompoundModule* root, PluginObjView* view);
  ~TextField() override;

  void draw(KgDrawContext* context) override;
  void setPosition(int32_t x, int32_t y) override;
  // Longer texts are cut at kMaxText characters.
  virtual void setText(const char* text);
  virtual void moveTo(int32_t x, int32_t y);

  std::string text() const { return text_; }
  GraphicalImage* descriptor() const { return descriptor_; }

 private:
  GraphicalImage* descriptor_;
  std::unique_ptr<GraphicalImage> ownDescriptor_;
  PluginObjView* view_;
  CompoundModule* root_;
  std::string text_;
};

class TimeTextField : public TextField {
 public:
  TimeTextField(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page,
                GraphicalImage* descriptor, CompoundModule* root, PluginObjView* view, int32_t period);
  int32_t period() const { return period_; }

 private:
  int32_t period_;
};

class TextFieldView : public PluginObjView, public Observer {
 public:
  TextFieldView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                KgMyViewContainer* page, bool showName, int32_t fontIndex, int32_t textStyle, int32_t alignment,
                GraphicalImage* descriptor, KgBitmap* background, int32_t style);
  ~TextFieldView() override;

  void setFlag(bool flag) override;
  void setPosition(int32_t x, int32_t y) override;
  // Binds, observes, lists the field's place in the tweak entries and shows the text.
  bool addConnectable(ADspConnectable* c) override;
  virtual void createControl();
  void moveControl(int32_t x, int32_t y);
  bool isAt(int32_t x, int32_t y) const;

  void valueChanged(KgControl*) override {}
  void update(Observable* source, int code) override;

  TextField* control() const { return control_; }

 protected:
  void handleUpdate(Observable* source, int code) override;
  virtual TextField* makeField();
  virtual bool showsWhenBound() const { return true; }
  // The field's text from the parameter.
  void takeText(ADspConnectable* c);
  bool pageShown() const;

  TextField* control_ = nullptr;
  ViewRect rect_;
  int32_t tag_;
  int32_t style_;
  bool showName_;
  GraphicalImage* descriptor_;
  KgBitmap* background_;
  int32_t fontIndex_;
  int32_t textStyle_;
  int32_t alignment_;
  KgMyViewContainer* pageView_;
};

class TimeTextFieldView : public TextFieldView, public KgBaseObject {
 public:
  TimeTextFieldView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                    KgMyViewContainer* page, bool showName, int32_t fontIndex, int32_t textStyle,
                    int32_t alignment, GraphicalImage* descriptor, KgBitmap* background, int32_t style,
                    int32_t period);
  ~TimeTextFieldView() override;

  // The timer's tick: clears the text after a whole period without change.
  int notify(KgBaseObject* sender, const char* message) override;
  using Observable::notify;

  KgGuiTimer* timer() const { return timer_; }

 protected:
  void handleUpdate(Observable* source, int code) override;
  TextField* makeField() override;
  // Nothing shows until the first change.
  bool showsWhenBound() const override { return false; }

 private:
  int32_t period_;
  KgGuiTimer* timer_;
  bool changed_ = false;
};

// The font of a text field's font index: 0 the largest (18 points) to 5 the smallest
// (9 points); any other index the 11-point font.
KgFontDesc* textFieldFont(int32_t index);
