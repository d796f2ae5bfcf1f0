/*
 * Builds a UIDescription while the XML parser calls back: startElement makes an element from the
 * tag, picks its place from section_ and parent_, then calls parse again for the content, so the
 * recursion follows the nesting of the tags. parseContent and skipContent set the state for that
 * nested parse and put it back afterwards. Elements bound for the resources and templates wait in
 * two batches, which flushPending moves into the tree before the description is handed out, a
 * comment is added or an outer section ends. Unwanted content is still parsed, with skipping_ set,
 * to find its end.
 */
#include "framework/skin/description/DescriptionReader.h"

#include <cstring>
#include <string>

#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Scheme.h"

namespace {

// Relies on the order of the tag numbers: whatever is numbered from kUITagRow up counts as a view
// and may stand in a template.
bool isViewKind(int type) { return type >= kUITagRow; }

bool isBitmapKind(int type) {
  return type == kUITagBitmap || type == kUITagFilmStrip || type == kUITagDBitmap ||
         type == kUITagThemeBitmap || type == kUITagSection;
}

// Script text: indentation dropped, one LF per line end, references decoded, a bare "&" kept.
// The state runs on over the pieces of one text, so that a line end or an indentation cut by a
// piece boundary reads as in one piece.
void normaliseScriptText(const char* data, int length, std::string& out, bool& lineStart,
                         char& pendingEnd) {
  for (int i = 0; i < length;) {
    char c = data[i];
    // The last piece ended in a line end whose LF is already written. With the pieces "a\r" and
    // "\nb", the "\n" is swallowed here and the result is "a\nb".
    if (pendingEnd) {
      pendingEnd = 0;
      if (c == '\r' || c == '\n') {
        ++i;
        continue;
      }
    }
    if (lineStart && (c == ' ' || c == '\t')) {
      ++i;
      continue;
    }
    lineStart = false;
    if (c == '\r' || c == '\n') {
      out += '\n';
      ++i;
      // A second CR or LF directly after the first belongs to the same line end. If the piece
      // stops here, pendingEnd carries the question over to the next one.
      if (i < length && (data[i] == '\r' || data[i] == '\n')) ++i;
      else if (i == length) pendingEnd = c;
      lineStart = true;
      continue;
    }
    if (c == '&') {
      int j = i + 1;
      // Looks at most 11 characters ahead, so a reference name can have up to 10. For "&amp;" j
      // stops at i + 4 and the lookup gets the 3 characters "amp".
      while (j < length && j - i <= 10 && data[j] != ';' && data[j] != ' ' && data[j] != '\t' &&
             data[j] != '\r' && data[j] != '\n')
        ++j;
      if (j < length && data[j] == ';') {
        uint8_t decoded = xmlLookupEntity(data + i + 1, j - i - 1);
        // Zero means an unknown name: the "&" is then copied as it stands and the characters after
        // it are read as plain text.
        if (decoded) {
          out += char(decoded);
          i = j + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
}

}  // namespace

UIDescriptionReader::UIDescriptionReader(FStream* stream, const FPath* sourcePath)
    : FXmlParser(stream, true), description_(new UIDescription) {
  if (sourcePath) description_->setPath(*sourcePath);
  setReportComments((getUISkinOptions() & kUIKeepComments) != 0);
}

UIDescriptionReader::UIDescriptionReader(const char* text, int length)
    : FXmlParser(nullptr, true), description_(new UIDescription) {
  auto* stream = new FMemoryStream(const_cast<char*>(text), length);
  setStream(stream);
  // The parser holds the stream from here on, so the local reference is given up.
  stream->release();
  setReportComments((getUISkinOptions() & kUIKeepComments) != 0);
}

UIDescriptionReader::~UIDescriptionReader() {
  // Waiting elements are not in the tree yet; once flushed, they belong to the description
  // released next.
  flushPending();
  if (description_) description_->release();
}

// The reader keeps its reference, so the caller gets a borrowed pointer; it is null after
// detachDescription.
UIDescription* UIDescriptionReader::getDescription() {
  flushPending();
  return description_;
}

void UIDescriptionReader::insertByName(UIDescriptionElement* section,
                                       UIDescriptionElement* element) {
  (section->typeId() == kUITagTemplates ? pendingTemplates_ : pendingResources_).push_back(element);
}

void UIDescriptionReader::flushPending() {
  if (!description_) return;
  if (!pendingResources_.empty())
    description_->getRoot()->getResources()->insertChildrenByName(pendingResources_);
  if (!pendingTemplates_.empty())
    description_->getRoot()->getTemplates()->insertChildrenByName(pendingTemplates_);
}

UIDescription* UIDescriptionReader::detachDescription(bool prepare) {
  // Has to come before description_ is cleared, since flushPending does nothing without a
  // description. It also puts the last templates in the tree before resolveTemplates runs.
  flushPending();
  UIDescription* description = description_;
  // The reference passes to the caller. The destructor then releases nothing, and a further
  // startElement outside skipped content returns false.
  description_ = nullptr;
  if (description && prepare) description->resolveTemplates();
  return description;
}

// A null parent means that the content stands directly in the section. The old values live in this
// call's frame, so each nesting level restores its own.
bool UIDescriptionReader::parseContent(void* userData, Section section,
                                       UIDescriptionElement* parent) {
  Section savedSection = section_;
  UIDescriptionElement* savedParent = parent_;
  section_ = section;
  parent_ = parent;
  bool ok = parse(userData);
  section_ = savedSection;
  parent_ = savedParent;
  return ok;
}

bool UIDescriptionReader::skipContent(void* userData) {
  bool wasSkipping = skipping_;
  skipping_ = true;
  bool ok = parse(userData);
  skipping_ = wasSkipping;
  return ok;
}

bool UIDescriptionReader::startElement(const char* name, CmArray& attributes, bool isEmpty,
                                       void* userData) {
  // A tag ends any comment that was arriving in pieces.
  pendingComment_ = nullptr;
  if (skipping_) return isEmpty || parse(userData);
  if (!description_) return false;

  UIDescriptionElement* element = createElementForTag(name, UIAttributeList(attributes));
  // An element that lacks something it needs is treated like an unknown tag: it is left out with
  // its content, and the parse goes on.
  if (element && !element->isComplete()) {
    delete element;
    element = nullptr;
  }
  if (!element) return isEmpty || skipContent(userData);

  UISkinElement* root = description_->getRoot();
  const int type = element->typeId();
  Section contentSection = section_;
  UIDescriptionElement* contentParent = element;  // null: the element was dropped
  bool placed = true;
  bool error = false;
  bool skip = false;

  // The root already has its sections, so the tag's own element is only a marker and is dropped.
  // With the mask kHeader (1), a resources tag (2) gives 1 & 2 = 0 and its content is skipped.
  auto dropSection = [&](Section section) {
    placed = false;
    contentParent = nullptr;
    contentSection = section;
    if (!(sectionMask_ & section)) skip = true;
  };

  // Outside templates a variant is decided while reading. Inside one it takes the kTemplate case
  // below, like the other elements there.
  if (type == kUITagVariant && section_ != kTemplate) {
    if (section_ == kTop || section_ == kResources || section_ == kDefinitions) {
      auto* evaluator = static_cast<UIConditionEvaluator*>(userData);
      bool holds = !evaluator || element->getName().isEmpty() ||
                   evaluator->evaluateCondition(element->getName().text());
      delete element;
      if (isEmpty) return true;
      // The variant leaves no element behind: its children are placed as if they stood where it
      // stood, with the same section and parent.
      return holds ? parseContent(userData, section_, parent_) : skipContent(userData);
    }
    error = true;
  } else {
    switch (section_) {
      case kTop:
        if (type == kUITagSkin || type == kUITagTemplates) {
          // Content of these two stays in kTop, so templates are accepted both inside a templates
          // tag and directly at the top.
          placed = false;
          contentParent = nullptr;
        } else if (type == kUITagHeader) {
          dropSection(kHeader);
        } else if (type == kUITagResources) {
          dropSection(kResources);
        } else if (type == kUITagScheme) {
          dropSection(kScheme);
        } else if (type == kUITagScripts) {
          dropSection(kScripts);
        } else if (type == kUITagDefinitions) {
          dropSection(kDefinitions);
        } else if (type == kUITagCustomSettings) {
          contentSection = kResources;
          if (sectionMask_ & kResources) insertByName(root->getResources(), element);
          else placed = false, contentParent = nullptr, skip = true;
        } else if (type == kUITagTemplate) {
          contentSection = kTemplate;
          if (sectionMask_ & kTemplate) insertByName(root->getTemplates(), element);
          else placed = false, contentParent = nullptr, skip = true;
        } else {
          error = true;
        }
        break;
      case kHeader:
        if (type == kUITagInfo || type == kUITagInclude || type == kUITagBitmap ||
            type == kUITagTranslations)
          root->getHeader()->addChild(element);
        else
          error = true;
        break;
      case kResources:
        if (isBitmapKind(type)) {
          // With a parent, as inside a collection, the order of the children is kept; without one,
          // the element goes to the resources by name.
          if (parent_) parent_->addChild(element);
          else insertByName(root->getResources(), element);
        } else if (type == kUITagCollection || type == kUITagCursor || type == kUITagAnimation ||
                   type == kUITagBitmapFont || type == kUITagShape || type == kUITagPreset ||
                   type == kUITagCustomSettings) {
          insertByName(root->getResources(), element);
        } else if (type == kUITagArea) {
          if (parent_) parent_->addChild(element);
          else placed = false, contentParent = nullptr;
        } else if (type == kUITagCustomItem || type == kUITagCustomGroup) {
          if (parent_ && parent_->typeId() == kUITagCustomSettings) parent_->addChild(element);
          else placed = false, contentParent = nullptr;
        } else {
          error = true;
        }
        break;
      case kScheme:
        if (type == kUITagCursor || type == kUITagColor || type == kUITagSize || type == kUITagFont)
          root->getScheme()->addChild(element);
        else
          error = true;
        break;
      case kTemplate:
        if (isViewKind(type) && parent_) parent_->addChild(element);
        else error = true;
        break;
      case kScripts:
        if (type == kUITagScript) root->getScripts()->addChild(element);
        else error = true;
        break;
      case kDefinitions:
        if (type == kUITagDefine) root->getDefinitions()->addChild(element);
        else error = true;
        break;
    }
  }

  if (error) {
    // The element is in no tree and no batch at this point, so it has to be deleted here. A known
    // tag in the wrong place ends the parse, while an unknown one is merely skipped.
    delete element;
    setError(kUnexpectedTagName);
    return false;
  }
  // Deleting before the content is read is possible because contentParent is null wherever placed
  // is false.
  if (!placed) delete element;
  if (isEmpty) return true;
  if (skip) return skipContent(userData);
  bool ok = parseContent(userData, contentSection, contentParent);
  // Comments after a template stay among the templates.
  if (type == kUITagTemplate && section_ == kTop) parent_ = root->getTemplates();
  return ok;
}

bool UIDescriptionReader::endElement(const char* name, void*) {
  pendingComment_ = nullptr;
  if (!description_ || skipping_) return true;
  int type = typeOfTag(name);
  if (type == kUITagResources || type == kUITagTemplates || type == kUITagSkin) flushPending();
  // The end tag is reported inside the nested parse, before parseContent restores section_, so the
  // section still shows here as the current one.
  if (section_ == kScheme && strcmp(name, tagOfType(kUITagScheme)) == 0) {
    UScheme* scheme = UScheme::getCurrent();
    if (scheme && description_->hasSchemeColors())
      scheme->loadFromSkin(*description_->getRoot()->getScheme());
  } else if (section_ == kHeader && strcmp(name, tagOfType(kUITagHeader)) == 0) {
    description_->loadTranslations();
    // Only the header asked for: nothing after it is read.
    if ((sectionMask_ & ~kHeader) == 0) stopParsing();
  }
  return true;
}

void UIDescriptionReader::characters(const char* data, int length, void*) {
  // A call without characters resets the state, so that the next piece counts as the start of a
  // new text.
  if (length <= 0) {
    textLineStart_ = true;
    textLineEnd_ = 0;
    return;
  }
  if (skipping_ || !parent_ || parent_->typeId() != kUITagScript) return;
  std::string text;
  normaliseScriptText(data, length, text, textLineStart_, textLineEnd_);
  static_cast<UIScriptElement*>(parent_)->appendText(text.data(), int(text.size()));
}

void UIDescriptionReader::comment(const char* text, void*, bool isComplete) {
  if (skipping_ || !description_) return;
  if (pendingComment_) {
    pendingComment_->appendToName(text);
    if (isComplete) pendingComment_ = nullptr;
    return;
  }
  // addChild works on the tree directly, so elements read earlier must leave the batches first or
  // the comment would get in ahead of them.
  flushPending();
  UISkinElement* root = description_->getRoot();
  UIDescriptionElement* target = parent_                   ? parent_
                                 : section_ == kResources ? root->getResources()
                                 : section_ == kScheme    ? static_cast<UIDescriptionElement*>(root->getScheme())
                                                          : root;
  auto* element = new UICommentElement(text);
  target->addChild(element);
  // Further pieces are appended to this element until one is marked complete or a tag comes.
  if (!isComplete) pendingComment_ = element;
}
