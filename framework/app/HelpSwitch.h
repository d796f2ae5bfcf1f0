// UHelpSwitch: a text switch that shows its help topic when switched on and gives the topic, an
// empty one too, to its window.
#pragma once

#include "framework/app/TextSwitch.h"
#include "framework/base/Text.h"

class UHelpSwitch : public UTextSwitch {
  CM_CLASS(UHelpSwitch, UTextSwitch)
 public:
  static constexpr int32_t kStyle = 4;

  UHelpSwitch();
  // title null: the translated "Help". The switch becomes its value's target instead of a
  // dependant.
  UHelpSwitch(const URect& frame, const char* title, const char* topic, UBitmap* bitmap);
  UHelpSwitch(const UHelpSwitch& other);  // takes the value's target over
  ~UHelpSwitch() override;
  CmObject* clone() const override { return new UHelpSwitch(*this); }

  void update(CmObject* sender, int32_t hint) override;
  using UTextSwitch::update;
  bool attachedToWindow(UView* parent) override;

  void setTopic(const char* topic);
  const CmText& getTopic() const { return topic_; }

 private:
  void takeTarget();

  CmText topic_;
};
