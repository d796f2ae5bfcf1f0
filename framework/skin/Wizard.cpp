/*
 * Reads skin descriptions from files, archives, resources or text, keeps the current one, and
 * serves the conditions and variable texts that reading and view building ask for. The load
 * methods have loadDescription or a UIDescriptionReader parse the XML with this wizard as
 * condition evaluator, so the defines must be set before a load. The result goes through
 * setDescription, which makes it current and runs its start steps, or is merged into the current
 * description. Each read through loadDescription leaves its source and error in two fields for
 * showValidationAlert. The global wizard also publishes its description as the loaded one, which
 * other wizards do not.
 */
#include "framework/skin/Wizard.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "framework/base/Arrays.h"
#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Compression.h"
#include "framework/io/FVFileSystem.h"
#include "framework/io/FileArchive.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileType.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/io/Registry.h"
#include "framework/io/ResourceArchive.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/DescriptionReader.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Handler.h"

CM_REGISTER_CLASS(UIWizardVariable, CmObject, 0);
CM_REGISTER_CLASS(UIWizard, CmObject, 0);

namespace wizard_globals {

// gGlobal holds the reference that releaseInstance gives back. gDefault is borrowed: setting it
// takes no reference, and the destructor clears it when it names the dying wizard.
UIWizard* gGlobal = nullptr;
UIWizard* gDefault = nullptr;

bool endGlobalWizard() {
  UIWizard::releaseInstance();
  return true;
}

FTerminator gWizardEnd(&endGlobalWizard, "UIWizard");

// Compares with the default case rule, so whether "not" counts as "NOT" in a condition depends on
// that setting.
bool sameWord(const char* a, const char* b) { return CmText(a).compare(b, kCaseDefault) == 0; }

void resetApplicationScheme() {
  if (UScheme* scheme = UScheme::getApplicationScheme()) scheme->resetToSystem();
}

// closeStream answers false when the file system did not take the stream back; the reference is
// then dropped here.
void closeSkinStream(FFileSystem* fileSystem, FStream* stream) {
  if (!fileSystem->closeStream(stream)) stream->release();
}

// The native path where the file system has one, else the path itself.
void describePath(FFileSystem* fileSystem, FPath* path, CmTextBase& out) {
  // toTarget's result is a path of its own that must be released, while the caller's path is
  // borrowed. Comparing the two pointers at the end tells which one is held.
  FPath* shown = path;
  if (fileSystem && fileSystem->isKindOf("FVFileSystem"))
    shown = static_cast<FVFileSystem*>(fileSystem)->toTarget(path);
  if (!shown) shown = path;  // a path the mount refuses is shown as it was given
  if (shown) shown->getFullPath(out);
  if (shown && shown != path) shown->release();
}

// Leaves the output untouched when the reader has no error, so an empty text means success. It
// must run while the reader still exists.
void readErrorText(const FXmlParser& reader, CmTextBase& out) {
  if (reader.getError() == 0) return;
  CmText line;
  reader.getLineText(line);
  out.format("%s (%s)", reader.getErrorText(), line.text());
}

}  // namespace wizard_globals

using namespace wizard_globals;

// --- variables and the global wizard ---

UIWizard::UIWizard() {
  // The stack owns its variables, so those still pushed when the wizard goes are released with it.
  variables_.setOwnership(CmContainer::kOwning);
  if (!gDefault) gDefault = this;
}

UIWizard::~UIWizard() {
  // The global pointers that name this wizard or its description are cleared first, so that nobody
  // reaches either through them after the release.
  if (gDefault == this) gDefault = nullptr;
  if (gGlobal == this) gGlobal = nullptr;
  if (UIConditionEvaluator::getInstalled() == this) UIConditionEvaluator::install(nullptr);
  if (description_) {
    if (UIDescription::getLoaded() == description_) UIDescription::setLoaded(nullptr);
    description_->release();
  }
}

CmObject* UIWizard::clone() const {
  auto* copy = new UIWizard;
  copy->description_ = description_;
  if (description_) description_->addRef();
  copy->sourceName_ = sourceName_;
  copy->errorText_ = errorText_;
  copy->defines_ = defines_;
  // The stack's copy keeps the order and clones each variable.
  std::vector<CmObject*> variables;
  for (auto* node = variables_.getHead(); node; node = node->next) variables.push_back(node->element);
  // The list runs from the top of the stack down, so it is pushed backwards: the bottom variable
  // goes in first and the top one ends on top again.
  for (auto at = variables.rbegin(); at != variables.rend(); ++at) copy->variables_.push((*at)->clone());
  copy->clients_ = clients_;
  return copy;
}

UIWizard* UIWizard::instance() {
  if (!gGlobal) {
    // The constructor also makes this wizard the default when there is none yet. Installing it as
    // evaluator is undone in the destructor.
    gGlobal = new UIWizard;
    UIConditionEvaluator::install(gGlobal);
  }
  return gGlobal;
}

UIWizard* UIWizard::existingInstance() { return gGlobal; }

void UIWizard::releaseInstance() {
  UIWizard* wizard = gGlobal;
  // Cleared before the release, so existingInstance answers null while the wizard is being
  // destroyed.
  gGlobal = nullptr;
  if (wizard) wizard->release();
}

UIWizard* UIWizard::getDefault() { return gDefault; }
void UIWizard::setDefault(UIWizard* wizard) { gDefault = wizard; }

void UIWizard::defineAsianLanguage() { instance()->addDefine("Language:Asia"); }

// --- the description ---

UIDescription* UIWizard::getDescription() {
  if (!description_) {
    description_ = new UIDescription;
    if (gGlobal == this) UIDescription::setLoaded(description_);
  }
  return description_;
}

void UIWizard::setDescription(UIDescription* description) {
  // The new reference is taken before the old one is dropped, so passing the current description
  // again does not destroy it. Callers keep their own reference and release it afterwards.
  if (description) description->addRef();
  UIDescription* old = description_;
  description_ = description;
  if (gGlobal == this) UIDescription::setLoaded(description);
  if (old) old->release();
  if (!description) return;
  // These steps come after the description is in place and published, so a start script that asks
  // for the current description finds the new one.
  description->loadPresets();
  description->runOnLoad();
  if (description->hasSchemeColors()) description->loadCursors();
}

void UIWizard::noteRead(FFileSystem* fileSystem, FPath* path, const char* error) {
  // Emptied first because describePath writes nothing without a path.
  sourceName_.assign("");
  describePath(fileSystem, path, sourceName_);
  errorText_.assign(error ? error : "");
}

UIDescription* UIWizard::loadDescription(FFileSystem* fileSystem, FPath* path, int depth) {
  // Depths 0, 1 and 2 are read. A file at depth 2 that names a further new include asks for depth
  // 3, gets null, and so makes the whole read fail.
  if (depth >= kMaxIncludeDepth || !fileSystem || !path) return nullptr;
  FStream* stream = fileSystem->openFile(path, FFileStream::kRead, nullptr);
  if (!stream) {
    noteRead(fileSystem, path, translateText("The file could not be opened."));
    return nullptr;
  }
  // Done once for the top file; its includes, at depths 1 and 2, leave the scheme alone.
  if (depth == 0 && (getUISkinOptions() & kUIResetScheme)) resetApplicationScheme();

  UIDescription* description = nullptr;
  CmText error;
  {
    // The inner block ends the uncompressed view and the reader before the stream is closed below.
    FUncompressedView whole(stream, kMaxCompressedSize);
    if (whole.failed()) {
      // The reading has already failed here; the size is looked at again just to choose the
      // message.
      const bool tooLarge =
          stream->isKindOf("FCompressionStream") &&
          static_cast<FCompressionStream*>(stream)->getUncompressedSize() > kMaxCompressedSize;
      error.assign(translateText(tooLarge ? "The file is too large." : "The file is damaged."));
    } else {
      UIDescriptionReader reader(whole.getStream(), path);
      // Set before parsing. reloadDescription later takes the file system and path from the
      // description to read it again.
      reader.getDescription()->setFileSystem(fileSystem, path);
      if (reader.parse(static_cast<UIConditionEvaluator*>(this)))
        description = reader.detachDescription(false);
      readErrorText(reader, error);
    }
  }
  // Both fields are shared by the nested calls of one top-level read, so the top call alone resets
  // them.
  if (depth == 0) {
    includedPaths_.clear();
    includeError_.assign("");
  }
  if (description && (getUISkinOptions() & kUIFollowIncludes)) {
    CmArray includes(0, 10);
    includes.setOwnership(CmContainer::kOwning);
    description->listIncludes(includes);
    for (int i = 0; i < includes.getCount(); ++i) {
      auto* includePath = static_cast<FPath*>(includes.at(i));
      CmText name;
      includePath->getFullPath(name);
      // Each file is read once per top-level read, and only so many: repeated includes
      // would multiply the reads.
      CmText key(name);
      // The upper-case key makes "Common.xml" and "common.xml" one file. If the top file includes
      // B and C, and B includes C too, C is read through B and skipped at the top.
      key.toUpperAscii();
      const bool seen = std::find(includedPaths_.begin(), includedPaths_.end(),
                                  std::string(key.text())) != includedPaths_.end();
      if (seen) continue;
      UIDescription* included = nullptr;
      if (!isSafeInnerPath(*includePath)) {
        includeError_.format(translateFormatText("The include \"%s\" names a file outside the skin."),
                             name.text());
      } else if (includedPaths_.size() >= size_t(kMaxIncludedFiles)) {
        includeError_.format(
            translateFormatText("The include \"%s\" is one file too many: a skin reads at most %d."),
            name.text(), kMaxIncludedFiles);
      } else {
        includedPaths_.push_back(key.text());
        included = loadDescription(fileSystem, includePath, depth + 1);
      }
      if (!included) {
        // The field carries a refusal from a deeper include up through each level, so the top
        // file's error text names it.
        if (!includeError_.isEmpty()) error.assign(includeError_);
        description->release();
        description = nullptr;
        break;
      }
      // The included description is not released afterwards: merge is treated as taking over the
      // caller's reference, here and in the other load methods.
      description->merge(included);
    }
  }
  closeSkinStream(fileSystem, stream);
  // Nested reads have noted their own paths by now; noting this one last leaves the outermost file
  // as the source name.
  noteRead(fileSystem, path, error.text());
  // Waits until the includes are merged, so templates are resolved once over the whole skin and
  // not per file.
  if (description && depth == 0) description->resolveTemplates();
  return description;
}

// For an XML file the folder around it is mounted, so its includes can be found beside it; an
// archive is mounted itself. Other types, and a mount that fails, give null.
FFileSystem* openSkinFile(FNPath* path, CmTextBase& entryName) {
  if (!path || !path->isFile()) return nullptr;
  static const FFileType xmlType("XML File", nullptr, "xml", "xml", "text/xml");
  const FFileType& archiveType = FResourceArchive::getFileType();
  const FFileType& type = path->getFileType();
  FVFileSystem* fileSystem = nullptr;
  if (type.isSimilar(xmlType)) {
    CmText folderText;
    path->getFolder(folderText);
    FNPath folder(folderText.text(), FPath::kFolder);
    fileSystem = new FVFileSystem(&folder, true);
    entryName.assign(path->getName());
  } else if (type.isSimilar(archiveType)) {
    fileSystem = new FVFileSystem(path, true);
    entryName.assign("skin.xml");
  } else {
    return nullptr;
  }
  if (!fileSystem->isMounted()) {
    fileSystem->release();
    return nullptr;
  }
  return fileSystem;
}

bool UIWizard::loadSkinFile(FNPath* path) {
  CmText entryName;
  FFileSystem* fileSystem = openSkinFile(path, entryName);
  if (!fileSystem) {
    sourceName_.assign(translateText("Invalid Skin File!"));
    errorText_.assign("");
    return false;
  }
  FPath entry(entryName.text(), FPath::kFile);
  UIDescription* description = loadDescription(fileSystem, &entry, 0);
  fileSystem->release();
  // The current description stays in use on failure, and loadDescription has already noted the
  // reason.
  if (!description) return false;
  setDescription(description);
  // Drops the reference loadDescription gave; the wizard now holds its own from setDescription.
  description->release();
  return true;
}

bool UIWizard::loadResourceSkin(FResourceRef& resource) {
  FMemoryStream* stream = resource.openStream();
  if (!stream) return false;
  auto* archive = new FResourceArchive(stream);
  stream->release();
  UIDescription* description = nullptr;
  if (archive->open()) {
    FPath entry("skin.xml", FPath::kFile);
    description = loadDescription(archive, &entry, 0);
  }
  archive->release();
  if (!description) return false;
  setDescription(description);
  description->release();
  return true;
}

bool UIWizard::loadResourceDescription(FResourceRef& resource, bool merge) {
  FMemoryStream* stream = resource.openStream();
  if (!stream) return false;
  UIDescription* description = nullptr;
  CmText error;
  {
    UIDescriptionReader reader(stream, nullptr);
    if (reader.parse(static_cast<UIConditionEvaluator*>(this)))
      description = reader.detachDescription(true);
    readErrorText(reader, error);
  }
  stream->release();
  // A resource has no path to show, so the source name is empty.
  sourceName_.assign("");
  errorText_.assign(error.text());
  if (merge) {
    if (!description) return false;
    if (description_) {
      description_->merge(description);
    } else {
      // Takes over the reader's reference, so no release follows. Unlike setDescription, this
      // neither loads presets nor runs the start script.
      description_ = description;
      if (gGlobal == this) UIDescription::setLoaded(description);
    }
    return true;
  }
  if (getUISkinOptions() & kUIResetScheme) resetApplicationScheme();
  if (!description) return false;
  setDescription(description);
  description->release();
  return true;
}

void UIWizard::loadDescriptionText(const char* text) {
  if (!text) return;
  UIDescriptionReader reader(text, int(std::strlen(text)));
  if (!reader.parse(static_cast<UIConditionEvaluator*>(this))) return;
  UIDescription* description = reader.detachDescription(true);
  if (!description) return;
  // Merging into an existing description does not run the start script; it runs below when the
  // text itself becomes the current description.
  if (description_) {
    description_->merge(description);
    return;
  }
  description_ = description;
  if (gGlobal == this) UIDescription::setLoaded(description);
  description->runOnLoad();
}

bool UIWizard::reloadDescription() {
  if (!description_ || !description_->getFileSystem()) return false;
  auto* fileSystem = static_cast<FFileSystem*>(description_->getFileSystem());
  // Held for the length of the read, as is the copied path, so neither depends on the old
  // description staying alive.
  fileSystem->addRef();
  // A copy of the path's own kind: a native path must stay native for its file system.
  auto* path = static_cast<FPath*>(description_->getPath().clone());
  UIDescription* description = loadDescription(fileSystem, path, 0);
  path->release();
  fileSystem->release();
  if (!description) return false;
  setDescription(description);
  description->release();
  // Clients hear of a reload after the new description is in place; a failed one is not announced.
  notifyClients();
  return true;
}

void UIWizard::showValidationAlert() {
  CmText text("Skin validation failed: ");
  text.append(sourceName_);
  text.append("\n");
  text.append(errorText_);
  showAlert(text.text());
}

int UIWizard::notify(FMessage& message) {
  if (std::strcmp(message.getName(), "ReloadDescription") == 0) {
    reloadDescription();
    // Answers that the message was handled even when the reload failed.
    return 1;
  }
  return CmObject::notify(message);
}

// --- clients ---

void UIWizard::addClient(UIWizardClient* client) {
  // Null and clients already listed are ignored, so one removeClient is enough to leave.
  if (client && std::find(clients_.begin(), clients_.end(), client) == clients_.end())
    clients_.push_back(client);
}

void UIWizard::removeClient(UIWizardClient* client) {
  auto at = std::find(clients_.begin(), clients_.end(), client);
  if (at != clients_.end()) clients_.erase(at);
}

void UIWizard::notifyClients() {
  // A client may leave while being told: walk a copy, skipping those gone since.
  const std::vector<UIWizardClient*> clients(clients_);
  for (UIWizardClient* client : clients)
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end())
      client->descriptionReloaded();
}

UIWizardClient::UIWizardClient() { UIWizard::instance()->addClient(this); }

UIWizardClient::~UIWizardClient() {
  // Asks for the existing wizard, since instance() would make a new one when a client outlives the
  // global wizard.
  if (UIWizard* wizard = UIWizard::existingInstance()) wizard->removeClient(this);
}

// --- defines, conditions and variables ---

void UIWizard::addDefine(const char* name) {
  // isDefined also knows the built-in "WINDOWS", so that name is never stored and removeDefine
  // cannot take it away.
  if (name && !isDefined(name)) defines_.emplace_back(name);
}

void UIWizard::removeDefine(const char* name) {
  if (!name) return;
  for (auto at = defines_.begin(); at != defines_.end(); ++at)
    if (at->compare(name, kCaseDefault) == 0) {
      // One erase is enough, because addDefine stores no name twice; returning at once also avoids
      // using the invalid iterator.
      defines_.erase(at);
      return;
    }
}

bool UIWizard::isDefined(const char* name) const {
  if (!name) return false;
  for (const CmText& define : defines_)
    if (define.compare(name, kCaseDefault) == 0) return true;
  return std::strcmp(name, "WINDOWS") == 0;
}

bool UIWizard::evaluateCondition(const char* condition) {
  return evaluateCondition(condition, nullptr);
}

// Each name is folded into the result as it is met. With A true and B and C false, "A OR B AND C"
// gives true after B and false after C. Two names without an operator between them keep the last
// one's value, and an empty or null condition is false.
bool UIWizard::evaluateCondition(const char* condition, UHandlerBase* controller) {
  enum Operator { kNone, kAnd, kOr };
  bool result = false;
  bool negate = false;
  Operator pending = kNone;
  const char* at = condition ? condition : "";
  std::string word;
  while (*at) {
    while (*at && std::isspace(static_cast<unsigned char>(*at))) ++at;
    const char* start = at;
    while (*at && !std::isspace(static_cast<unsigned char>(*at))) ++at;
    // Reached with trailing blanks: no word was read, and the loop then ends at the terminator.
    if (at == start) continue;
    word.assign(start, size_t(at - start));
    if (sameWord(word.c_str(), "NOT")) {
      // Toggled, so "NOT NOT A" is A. It applies to the next name and is cleared after it.
      negate = !negate;
    } else if (sameWord(word.c_str(), "AND")) {
      pending = kAnd;
    } else if (sameWord(word.c_str(), "OR")) {
      pending = kOr;
    } else {
      // Copied because the text returned by substituteVariables lasts until its next call, which a
      // controller's test could cause.
      const std::string name(substituteVariables(word.c_str()));
      bool value = (controller && controller->testCondition(name.c_str())) || isDefined(name.c_str());
      if (negate) value = !value;
      result = pending == kNone ? value : pending == kAnd ? (result && value) : (result || value);
      negate = false;
      pending = kNone;
    }
  }
  return result;
}

void UIWizard::pushVariable(const char* name, const CmVariant& value) {
  variables_.push(new UIWizardVariable(name, value));
}

void UIWizard::popVariable() {
  // The popped variable is no longer owned by the stack, so it is released here.
  if (CmObject* top = variables_.pop()) top->release();
}

// The topmost match wins, not the longest: with "i" (value text "3") pushed after "item", the text
// "item" becomes "3tem". Names are matched inside words too.
const char* UIWizard::substituteVariables(const char* text) {
  if (!text || variables_.getCount() == 0) return text;
  const bool ignoreCase = CmTextBase::ignoresCase(kCaseDefault);
  auto sameChar = [ignoreCase](char a, char b) {
    return a == b || (ignoreCase && CmTextBase::toLowerChar(a) == CmTextBase::toLowerChar(b));
  };
  struct Entry {
    const char* name;
    size_t length;
    CmText value;
  };
  // Top of the stack first: at each place the innermost variable wins.
  std::vector<Entry> entries;
  for (auto* node = variables_.getHead(); node; node = node->next) {
    const auto* variable = static_cast<const UIWizardVariable*>(node->element);
    const size_t length = variable->name ? std::strlen(variable->name) : 0;
    // An empty name would match at every place without moving the position forward.
    if (length == 0) continue;
    entries.push_back(Entry{variable->name, length, CmText()});
    variable->value.toText(entries.back().value);
  }
  // One pass over the given text: an inserted value is never searched again.
  const size_t size = std::strlen(text);
  std::string out;
  bool tooLong = false;
  for (size_t i = 0; i < size && !tooLong;) {
    const Entry* found = nullptr;
    for (const Entry& entry : entries)
      if (i + entry.length <= size &&
          std::equal(entry.name, entry.name + entry.length, text + i, sameChar)) {
        found = &entry;
        break;
      }
    if (found) {
      const char* value = found->value.text() ? found->value.text() : "";
      out.append(value);
      i += found->length;
    } else {
      out.push_back(text[i++]);
    }
    // The last value put in may overshoot the limit; the resize below cuts it back. A result of
    // exactly 65536 bytes is kept whole.
    tooLong = out.size() > kMaxSubstitutedText;
  }
  if (tooLong) {
    out.resize(kMaxSubstitutedText);
    // substituting_ may be null, when no element is being built; the message then shows "?" and an
    // empty name.
    const char* tag = substituting_ ? tagOfType(substituting_->typeId()) : nullptr;
    errorText_.format(translateFormatText("The text of the element <%s name=\"%.64s\"> grows beyond %d "
                                          "bytes when its variables are put in; it was cut."),
                      tag ? tag : "?", substituting_ ? substituting_->getName().text() : "",
                      int(kMaxSubstitutedText));
    ++substitutionsCut_;
  }
  // The result is swapped in last, so the given text may itself be the previous call's result: it
  // stays readable through the whole pass.
  substituted_.swap(out);
  return substituted_.c_str();
}
