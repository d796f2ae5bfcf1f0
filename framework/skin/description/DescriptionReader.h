// UIDescriptionReader: reads a skin's XML into a new UIDescription, placing each element in
// its section by the nesting rules, with conditional variants, script text and comments.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/io/Xml.h"

class FPath;
class FStream;
class UICommentElement;
class UIConditionEvaluator;
class UIDescription;
class UIDescriptionElement;

class UIDescriptionReader : public FXmlParser {
 public:
  enum Section : int32_t {
    kTop = 0,
    kHeader = 1,
    kResources = 2,
    kScheme = 4,
    kTemplate = 8,
    kScripts = 16,
    kDefinitions = 32,
  };
  static constexpr int32_t kAllSections = 255;

  UIDescriptionReader(FStream* stream, const FPath* sourcePath);
  // Reads length bytes of text in place.
  UIDescriptionReader(const char* text, int length);
  ~UIDescriptionReader() override;

  // Which sections are read (kAllSections unless restricted). With the header alone, the
  // parse ends at the header's end.
  void setSectionMask(int32_t mask) { sectionMask_ = mask; }
  // parse(evaluator): the user data is the condition evaluator of variants, or null (then
  // every variant holds).
  UIDescription* getDescription();
  // Gives up the description; prepare resolves its templates first.
  UIDescription* detachDescription(bool prepare);

  bool startElement(const char* name, CmArray& attributes, bool isEmpty, void* userData) override;
  bool endElement(const char* name, void* userData) override;
  void characters(const char* data, int length, void* userData) override;
  void comment(const char* text, void* userData, bool isComplete) override;

 private:
  bool parseContent(void* userData, Section section, UIDescriptionElement* parent);
  // Elements for the resources and templates sections are inserted by name in batches.
  void insertByName(UIDescriptionElement* section, UIDescriptionElement* element);
  void flushPending();
  bool skipContent(void* userData);

  UIDescription* description_;
  Section section_ = kTop;
  UIDescriptionElement* parent_ = nullptr;
  bool skipping_ = false;
  UICommentElement* pendingComment_ = nullptr;
  int32_t sectionMask_ = kAllSections;
  std::vector<UIDescriptionElement*> pendingResources_;
  std::vector<UIDescriptionElement*> pendingTemplates_;
  // Script text normalisation across the pieces of one text.
  bool textLineStart_ = true;
  char textLineEnd_ = 0;
};
