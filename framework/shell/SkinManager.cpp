/*
 * Keeps the list of skins the application may switch to and decides from a skin's header alone
 * whether it fits. A folder scan turns the skins it finds into packs and lists those that pass;
 * the list fills a menu, whose choice returns as a message, is posted once more and ends in the
 * application loading the skin. While a global manager is set, hooks send the application's own
 * skin checks and selection through the same list. The list owns the packs, and the selection is
 * only a pointer to one of them.
 */
#include "framework/shell/SkinManager.h"

#include "framework/app/Menu.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Compression.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/ResourceArchive.h"
#include "framework/shell/Application.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/DescriptionReader.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/values/StringListValue.h"

CM_REGISTER_CLASS(FSkinPack, CmObject, 0);
CM_REGISTER_CLASS(FSkinManager, CmObject, 0);

namespace skin_manager {

// Holds one reference, taken over in setGlobal. Each hook below tests it first, since the
// destructor can clear it while the hooks stay installed.
FSkinManager* gManager = nullptr;

constexpr const char* kSkinEntry = "skin.xml";
constexpr int kParentLevels = 3;  // "skins" folders looked for above the program's folder

// The application's skin steps while a manager is set.
bool skinManagerChecks(const FNPath& path, bool reportErrors) {
  if (!gManager) return true;
  // Two separate tests: the header must read and name this application, and the path must also be
  // in the list. A valid skin that was never listed is refused. validate shows its own alerts, so
  // only the second failure needs one here.
  if (!gManager->validate(path, reportErrors)) return false;
  if (gManager->contains(path)) return true;
  if (reportErrors) {
    CmText text;
    text.format(translateFormatText("'%s' is no valid skin file for this application!"),
                path.getName());
    showAlert(text.text());
  }
  return false;
}

bool skinManagerLists(const FNPath& path) { return !gManager || gManager->contains(path); }

void skinManagerSelects(const FNPath& path) {
  if (!gManager) return;
  UIWizard* wizard = UIWizard::existingInstance();
  // Without a wizard the description is null, and a pack newly added by select keeps empty texts
  // and no preview.
  gManager->select(path, wizard ? wizard->peekDescription() : nullptr);
}

FNPath* skinManagerCurrentPath() {
  // A fresh copy, so the result does not depend on the manager's lifetime; null when no manager is
  // set.
  return gManager ? new FNPath(gManager->getCurrentPath()) : nullptr;
}

FNPath* skinManagerFirstPath() {
  FSkinPack* first = gManager ? gManager->getPack(0) : nullptr;
  // The pack stores a plain FPath pointer, so the cast decides; an empty list or a path of another
  // kind gives null.
  auto* path = first ? dynamic_cast<FNPath*>(first->getPath()) : nullptr;
  return path ? new FNPath(*path) : nullptr;
}

void installSkinManagerHooks(bool on) {
  // Starts from the hooks now in place, so that members not assigned below keep their values.
  UApplication::SkinHooks hooks = UApplication::getSkinHooks();
  hooks.checkSkin = on ? &skinManagerChecks : nullptr;
  hooks.acceptsPath = on ? &skinManagerLists : nullptr;
  hooks.registerSkin = on ? &skinManagerSelects : nullptr;
  hooks.defaultSkinPath = on ? &skinManagerCurrentPath : nullptr;
  hooks.firstSkinPath = on ? &skinManagerFirstPath : nullptr;
  UApplication::setSkinHooks(hooks);
}

// The application's name occurs in the header's "Application" text, ignoring case; a header
// without one is meant for every application.
bool isMeantForThisApplication(const UIDescription& header) {
  CmText applications;
  // A header without the entry is accepted before any name is looked up.
  if (!header.getInfo("Application", applications)) return true;
  // Without an application object the program's name stands for it.
  CmText name;
  UApplication::getApplicationTitle(name);
  if (name.isEmpty() || !UApplication::get()) name.assign(UController::getApplicationName());
  // The name may stand anywhere in the text: for the name "Paint", a header with "paint, Draw"
  // matches.
  return applications.find(name.text(), -1, kCaseIgnore) >= 0;
}

void showValidationFailure(const FPath& path, const char* error) {
  CmText full;
  path.getFullPath(full);
  CmText text(translateText("Skin validation failed: "));
  text.append(full.text()).append("\n").append(error ? error : "");
  showAlert(text.text());
}

}  // namespace skin_manager

using namespace skin_manager;

// --- FSkinPack ---

FSkinPack::FSkinPack(const FPath* path)
    : path_(path ? static_cast<FPath*>(path->clone()) : nullptr) {}

FSkinPack::FSkinPack(const FSkinPack& other)
    : CmObject(),
      path_(other.path_ ? static_cast<FPath*>(other.path_->clone()) : nullptr),
      skinName_(other.skinName_),
      author_(other.author_),
      contact_(other.contact_),
      comment_(other.comment_),
      preview_(other.preview_) {
  // The initialiser copied only the pointer; the copy needs its own reference because each
  // destructor releases one.
  if (preview_) preview_->addRef();
}

FSkinPack::~FSkinPack() {
  if (path_) path_->release();
  if (preview_) preview_->release();
}

bool FSkinPack::isEqual(const CmObject* other) const {
  auto* pack = dynamic_cast<const FSkinPack*>(other);
  if (!pack) return CmObject::isEqual(other);
  // A missing path equals only another missing path: two empty packs are equal, an empty one and a
  // filled one are not. Texts and preview play no part, which lets a bare pack built from a path
  // serve as a search key.
  if (!path_ || !pack->path_) return path_ == pack->path_;
  return path_->isEqual(pack->path_);
}

void FSkinPack::takeInfo(const UIDescription& description) {
  description.getInfo("Skin-Name", skinName_);
  description.getInfo("Author", author_);
  description.getInfo("Contact", contact_);
  description.getInfo("Comment", comment_);
  UBitmap* preview = description.getPreviewBitmap();
  // The new preview is referenced before the old one is released, so a description that returns
  // the bitmap already held does not destroy it.
  if (preview) preview->addRef();
  if (preview_) preview_->release();
  preview_ = preview;
}

void FSkinPack::getMenuTitle(CmTextBase& out) const {
  out.assign(skinName_.text());
  out.append(" - ");
  // For a folder skin the stored path ends in the entry file, so a skin named "Dark" is titled
  // "Dark - skin.xml".
  out.append(path_ ? path_->getName() : "");
}

// --- FSkinManager ---

FSkinManager::FSkinManager() : packs_(0, 10) { packs_.setOwnership(CmContainer::kOwning); }

FSkinManager::FSkinManager(const FSkinManager& other)
    : CmObject(), packs_(0, 10), currentPath_(other.currentPath_) {
  packs_.setOwnership(CmContainer::kOwning);
  for (int i = 0; i < other.packs_.getCount(); ++i) packs_.add(other.packs_.at(i)->clone());
  const int32_t selected = other.getSelectedIndex();
  // The clones were added in the same order, so the index found in the other manager leads to the
  // matching pack here. Copying the pointer itself would select a pack owned by the other manager.
  if (selected >= 0) selected_ = getPack(selected);
}

FSkinManager::~FSkinManager() {
  if (gManager == this) gManager = nullptr;
  // A choice posted and not yet delivered would reach a released manager.
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(this);
}

FSkinManager* FSkinManager::get() { return gManager; }

void FSkinManager::setGlobal(CmRef<FSkinManager> manager) {
  FSkinManager* old = gManager;
  gManager = manager.detach();
  // The hooks follow the new manager before the old one is released. If that release destroys the
  // old manager, its destructor finds gManager already changed and leaves it alone.
  installSkinManagerHooks(gManager != nullptr);
  if (old) old->release();  // the same manager again brought a reference of its own
}

bool FSkinManager::isSkin(FPath& path) {
  // A folder counts only when the entry file exists in it. A file is judged by its type alone; its
  // content is first read in openAndValidate.
  if (path.isFolder()) {
    FNPath entry;
    entry.assign(path);
    entry.descend(kSkinEntry, FPath::kFile);
    return FNFileSystem::instance().fileExists(&entry);
  }
  static const FFileType xmlType("XML File", nullptr, "xml", "xml", "text/xml");
  const FFileType& type = path.getFileType();
  return type.isSimilar(xmlType) || type.isSimilar(FResourceArchive::getFileType());
}

int32_t FSkinManager::scan(const char* currentName) {
  currentPath_ = FNPath();
  // Until scanFolder meets an entry with this name, the current path is just the bare name, or
  // empty for null.
  currentPath_.setName(currentName ? currentName : "");
  FNPath located;
  if (!located.setLocation(3, nullptr, false)) return 0;
  CmText programText;
  located.getFullPath(programText);
  FNPath program(programText.text(), FPath::kFolder);
  FNPath candidate(program);
  candidate.descend("Skins", FPath::kFolder);
  // Level 0 tests the program's own folder, and each failure moves one folder up. With
  // kParentLevels at 3, three parents are tried, and the fourth failure, at level 3, gives up.
  // Running out of parents also ends the search with 0.
  for (int level = 0; !FNFileSystem::instance().folderExists(&candidate); ++level) {
    if (level == kParentLevels || !program.ascend()) return 0;
    candidate = program;
    candidate.descend("skins", FPath::kFolder);
  }
  return scanFolder(candidate, currentName);
}

int32_t FSkinManager::scanFolder(const FNPath& folder, const char* currentName) {
  FNPath listed(folder);
  FNFileIterator iterator(&listed, 0);
  while (FPath* found = iterator.next()) {
    FNPath entry;
    entry.assign(*found);
    if (!isSkin(entry)) continue;
    FNPath path(entry);
    if (entry.isFolder()) {
      // The pack refers to the file inside the folder, because openAndValidate opens the path as a
      // skin file.
      path.descend(kSkinEntry, FPath::kFile);
      path.detectFileType(false);  // the folder's type does not carry over
    }
    // Compared with the entry's own name, so a folder skin is found by its folder name although
    // the path kept ends in "skin.xml". This happens before addPack, so it does not depend on the
    // pack being accepted.
    if (currentName && CmText(entry.getName()).compare(currentName, kCaseDefault) == 0)
      currentPath_ = path;
    addPack(path);
  }
  // Counts the whole list, including packs added before this scan.
  return packs_.getCount();
}

bool FSkinManager::addPack(const FPath& path) {
  auto* pack = new FSkinPack(&path);
  // The list is searched first, so a skin already present is not opened again. The new pack must
  // be released on both early returns; after add it belongs to the list.
  if (indexOf(*pack) >= 0) {
    pack->release();
    return true;
  }
  if (!openAndValidate(*pack, false)) {
    pack->release();
    return false;
  }
  packs_.add(pack);
  return true;
}

bool FSkinManager::validate(const FPath& path, bool showMessages) {
  FSkinPack pack(&path);
  return openAndValidate(pack, showMessages);
}

bool FSkinManager::contains(const FPath& path) const {
  FSkinPack pack(&path);
  return indexOf(pack) >= 0;
}

// Fills the pack's texts and preview as a side effect, even when the skin turns out to be meant
// for another application. A header that cannot be read leaves the pack untouched.
bool FSkinManager::openAndValidate(FSkinPack& pack, bool showMessages) {
  auto* path = dynamic_cast<FNPath*>(pack.getPath());
  if (!path) return false;
  CmText entryName;
  FFileSystem* fileSystem = openSkinFile(path, entryName);
  if (!fileSystem) {
    if (showMessages) showValidationFailure(*path, translateText("The file could not be opened."));
    return false;
  }
  FPath entry(entryName.text(), FPath::kFile);
  FStream* stream = fileSystem->openFile(&entry, FFileStream::kRead, nullptr);
  if (!stream) {
    fileSystem->release();
    if (showMessages) showValidationFailure(*path, translateText("The file could not be opened."));
    return false;
  }
  bool read = false;
  bool valid = false;
  CmText error;
  {
    // Read as it is inflated, up to the header's end only: what follows is never unpacked.
    auto* compressed = dynamic_cast<FCompressionStream*>(stream);
    UIDescriptionReader reader(stream, &entry);
    reader.setSectionMask(UIDescriptionReader::kHeader);
    const bool parsed = reader.parse(nullptr);
    // Asked before the parse result, so damaged packed data is reported as such and not as the
    // parser's error about the broken text.
    if (compressed && compressed->hasFailed()) {
      error.assign(translateText("The file is damaged."));
    } else if (!parsed) {
      error.assign(reader.getErrorText());
    } else {
      UIDescription* header = reader.detachDescription(false);
      // The header gets its file system before takeInfo asks it for the preview bitmap.
      header->setFileSystem(fileSystem, &entry);
      read = true;
      valid = isMeantForThisApplication(*header);
      pack.takeInfo(*header);
      header->release();
    }
  }
  // When the file system does not take the stream back, the reference is released here. The file
  // system goes last, as the stream came from it.
  if (!fileSystem->closeStream(stream)) stream->release();
  fileSystem->release();
  if (!read) {
    if (showMessages) showValidationFailure(*path, error.text());
    return false;
  }
  if (!valid && showMessages) {
    CmText text;
    text.format(translateFormatText("'%s' is no valid skin file for this application!"),
                path->getName());
    showAlert(text.text());
  }
  return valid;
}

void FSkinManager::select(const FPath& path, const UIDescription* description) {
  auto* pack = new FSkinPack(&path);
  if (description) pack->takeInfo(*description);
  const int32_t index = indexOf(*pack);
  // A path already listed keeps its existing pack, and the temporary one is dropped. Otherwise the
  // new pack joins the list without a header check, and the list keeps it alive for selected_.
  if (index >= 0) {
    pack->release();
    selected_ = getPack(index);
    return;
  }
  packs_.add(pack);
  selected_ = pack;
}

UStringListValue* FSkinManager::buildMenu() const {
  auto* value = new UStringListValue;
  for (int32_t i = 0; i < packs_.getCount(); ++i) {
    CmText title;
    getPack(i)->getMenuTitle(title);
    value->addString(title.text());
  }
  const int32_t selected = getSelectedIndex();
  // With nothing selected the value keeps its initial state, as -1 is no index into the titles.
  if (selected >= 0) value->setValue(selected);
  return value;
}

UMenu* FSkinManager::createMenu(CmObject* receiver) const {
  auto* menu = new UMenu(translateText("Skins"));
  UStringListValue* titles = buildMenu();
  const int32_t selected = getSelectedIndex();
  for (int32_t i = 0; i < titles->getCount(); ++i) {
    // Titles are in pack order, so i serves both as title index and as the tag that notify turns
    // back into a pack.
    UCommandMenuItem* item = menu->appendItem(titles->getStringAt(i), i, receiver);
    if (item && i == selected) item->setChecked(true);
  }
  titles->release();
  return menu;
}

int FSkinManager::notify(FMessage& message) {
  if (message.isName("MenuSelect")) {
    const int64_t tag = message.getInt64("Tag");
    // The range is tested on the 64-bit tag before narrowing; 4294967296 would otherwise become 0
    // and choose the first pack.
    FSkinPack* pack = tag >= 0 && tag < packs_.getCount() ? getPack(int32_t(tag)) : nullptr;
    if (pack) {
      // Loading is posted, not done here, so the menu's notification returns first. The message
      // carries a clone of the path and does not rely on the pack still being listed when it
      // arrives.
      auto* load = new FMessage("loadSkin");
      if (auto* path = dynamic_cast<FNPath*>(pack->getPath()))
        load->setObject("path", path->clone(), true);
      if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(this, CmRef<FMessage>::adopt(load));
      else load->release();
    }
    return 1;
  }
  if (message.isName("loadSkin")) {
    auto* path = dynamic_cast<FNPath*>(message.getObject("path"));
    UApplication* application = UApplication::get();
    // A message without a usable path, or one that arrives when there is no application, is
    // ignored.
    if (path && application) application->loadSkinFile(*path, true);
    return 0;
  }
  return CmObject::notify(message);
}

FSkinPack* FSkinManager::getPack(int32_t index) const {
  if (index < 0 || index >= packs_.getCount()) return nullptr;
  return static_cast<FSkinPack*>(packs_.at(index));
}

int32_t FSkinManager::getSelectedIndex() const {
  // Searches by identity, not by equal paths; -1 means nothing is selected.
  return selected_ ? packs_.indexOfIdentical(selected_) : -1;
}

int32_t FSkinManager::indexOf(const FSkinPack& pack) const { return packs_.indexOfEqual(&pack); }

void registerSkinManagerClasses() {
  CmClassRegistry::registerClasses({&FSkinPack::kMetaClass, &FSkinManager::kMetaClass});
}
