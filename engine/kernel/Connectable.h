// ADspConnectable: the common base of pins and parameters.
#pragma once

#include "engine/kernel/Observable.h"

#include <string>

class ADspModule;

class ADspConnectable : public Observable, public Changeable {
 public:
  ADspConnectable(ADspModule* owner, std::string name, bool published);
  ~ADspConnectable() override = default;

  std::string getName() const { return name_; }
  // Always counts a change and sends code 0, even when the text is the same.
  void setName(const std::string& name);
  const std::string& getHelpText() const { return helpText_; }
  void setHelpText(const std::string& text) { helpText_ = text; }

  ADspModule* getOwner() const { return owner_; }
  bool isPublished() const { return published_; }
  void setPublished(bool published) { published_ = published; }
  // The mute flag last propagated to this input.
  bool isMuted() const { return muted_; }
  void setMuted(bool muted) { muted_ = muted; }

 private:
  std::string name_;
  std::string helpText_;
  ADspModule* owner_;
  bool published_;
  bool muted_ = false;
};
