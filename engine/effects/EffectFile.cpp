// Opening effect files into compound modules: where the bytes come from, unscrambling,
// the version line and the reader of each version.
#include "engine/effects/EffectFile.h"

#include "engine/graph/CompoundModule.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/content/EffectCipher.h"
#include "engine/effects/EffectGraphReader.h"
#include "engine/effects/EffectText.h"
#include "engine/kernel/Observable.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// EffectSource

namespace {

// Made on first use, so it does not depend on the order in which static objects are set up.
EffectSource& engineSource() {
  static EffectSource source;
  return source;
}

// Returns a reference so that setCurrent() can assign through it. The pointer has no lock: change
// the source only while no other thread is opening effects.
EffectSource*& currentSource() {
  static EffectSource* source = nullptr;
  return source;
}

}  // namespace

bool EffectSource::openEntry(const std::string& path, std::unique_ptr<DbFileWrapper>& file,
                             std::string& error) {
  // A local text, so the caller's error is written only on failure. A missing entry is not a
  // failure here: the result is true and file is null.
  std::string storeError;
  DiskImageStore& store = DiskImageStore::instance(storeError);
  if (!storeError.empty()) {
    error = storeError;
    return false;
  }
  file = store.openEntry(path);
  return true;
}

bool EffectSource::getDefaultEffectPath(std::string& path, std::string& error) {
  std::string folder;
  if (!getInstallDirectory(folder, error)) return false;
  const std::string candidate = folder + "/default.pub";
  // The store's own message is dropped, because the text below reports the failure with the path
  // that was tried.
  std::string ignored;
  if (DiskImageStore::instance(ignored).exists(candidate)) {
    path = candidate;
    return true;
  }
  error = "Could not find default algorithm\n[" + candidate + "]\nPlease reinstall " +
          kRhyvexProductName + ".";
  return false;
}

bool EffectSource::getInstallFolder(std::string& folder, std::string& error) {
  return getInstallDirectory(folder, error);
}

EffectSource& EffectSource::current() {
  EffectSource* source = currentSource();
  return source ? *source : engineSource();
}

// Keep the returned pointer and pass it back to restore the earlier source; null is a valid value
// to pass back.
EffectSource* EffectSource::setCurrent(EffectSource* source) {
  EffectSource* previous = currentSource();
  currentSource() = source;
  return previous;
}

// the text of a file

std::string readEffectText(DbFileWrapper& file, bool enciphered) {
  file.open("rb");
  // A negative size counts as 0, which gives an empty text.
  const std::int32_t size = std::max<std::int32_t>(file.getSize(), 0);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  const std::int64_t got = size > 0 ? file.read(bytes.data(), 1, bytes.size()) : 0;
  // A short read leaves only the bytes that arrived, so the zero filling is never taken for
  // content.
  bytes.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(got, 0, size)));
  file.close();

  // Must come before the search for a NUL: a scrambled byte may be zero where the plain one is
  // not, and the text would be cut there.
  if (enciphered) bytes = decipherEffect(bytes);
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  // Deciphered text goes back with its line ends untouched; only plain files pass through the loop
  // below.
  if (enciphered) return bytes;

  // Line by line as the archive's readLine gives them (a line feed and up to one more line
  // end character dropped), each followed by one line feed; lines of any length.
  std::string text;
  // One byte extra for the line feed added when the last line has none.
  text.reserve(bytes.size() + 1);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool hasFeed = end != std::string::npos;
    if (!hasFeed) end = bytes.size();
    std::size_t stop = end;
    // Starting at 1 after a line feed allows one carriage return to go, starting at 0 allows two.
    // So "a\r\r\n" keeps one carriage return, while a last line "a\r\r" without a feed becomes
    // "a".
    for (int strip = hasFeed ? 1 : 0; strip < 2 && stop > start && bytes[stop - 1] == '\r'; ++strip)
      --stop;
    text.append(bytes, start, stop - start);
    text.push_back('\n');
    start = hasFeed ? end + 1 : end;
  }
  return text;
}

// The four characters go first, whatever they are, then everything up to the last slash of either
// kind: "fx/Lead.enc" becomes "fx/Lead", then "Lead". A path shorter than four characters gives an
// empty name.
std::string effectBaseName(const std::string& path) {
  std::string name = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

// CompoundModule: opening and reading

namespace {

// fallBack: a missing entry may be replaced by the default effect (once).
bool openEffectFile(CompoundModule& compound, std::string name, std::string& error, bool fallBack) {
  // Each return below has to clear this again, which is why failures leave through fail().
  compound.setBusy(true);
  auto fail = [&compound] {
    compound.setBusy(false);
    return false;
  };
  EffectSource& source = EffectSource::current();
  // Tested on the name as passed, before a default may take its place.
  const bool enciphered = name.find(".enc") != std::string::npos;
  if (name.empty()) {
    std::string path;
    if (!source.getDefaultEffectPath(path, error)) return fail();
    name = path;
  }
  // Tested after the default path was filled in, so that path is held to the limit too.
  if (name.size() > kMaxEffectPathLength) {
    error = "Effect file name longer than " + std::to_string(kMaxEffectPathLength) + " characters";
    return fail();
  }
  compound.setEffectName(name);
  // Has to precede the reading, since the section name passed to the readers is taken from
  // getName().
  compound.setName(effectBaseName(name));

  std::unique_ptr<DbFileWrapper> file;
  if (!source.openEntry(name, file, error)) return fail();
  if (!file) {
    std::string path;
    if (!fallBack) {
      error = "Could not open effect file [" + name + "]";
      return fail();
    }
    if (!source.getDefaultEffectPath(path, error)) return fail();
    // The nested call sets busy again and works out anew, from the default path, whether the file
    // is enciphered. It passes false for fallBack, so a missing default ends in an error instead
    // of another round.
    compound.setBusy(false);
    return openEffectFile(compound, path, error, false);
  }
  const std::string text = readEffectText(*file, enciphered);
  file.reset();

  EffectLines lines(text);
  std::string_view first;
  std::string tag;
  int version = 0;
  // A first line "V|8" yields two fields, tag "V" and version 8; a different tag or a missing
  // number stops here, with the old modules still in place.
  if (!lines.next(first) || scanEffectLine(first, "%[^|\n]|%d", tag, version) != 2 || tag != "V")
    return fail();

  // The old content goes only once the version line was accepted.
  compound.clearModules();
  while (compound.getPresetCount() > 0) compound.removePresetAt(compound.getPresetCount() - 1);
  // Comes before the readers because readEffectV4() serves four versions and takes the exact one
  // from the compound.
  compound.setFileVersion(version);

  const std::string section = compound.getName();
  bool result;
  if (version == 3) {
    result = compound.readEffectV3(text, section, error);
  } else if (version >= 4 && version <= 7) {
    result = compound.readEffectV4(text, section, error);
  } else if (version == 8) {
    result = compound.readEffectV8(text, section, error);
  } else if (version == 9) {
    EffectReaderV9 reader(compound);
    result = reader.read(text, section, error);
  } else {
    error = std::string("Sorry, cannot open that effect - unsupported version.\n") +
            "You need to upgrade to the latest version of " + kRhyvexProductName;
    return fail();
  }
  compound.onEffectLoaded();
  compound.setBusy(false);
  // Sent last, after busy was cleared, so observers that react to it find the compound no longer
  // busy.
  compound.notify(NotifyCode::EffectLoaded);
  return result;
}

bool readWithVersion(CompoundModule& compound, const std::string& text, int version,
                     const std::string& section, std::string& error) {
  EffectReadContext context(text, version);
  return EffectGraphReader::readCompound(compound, context, section, error);
}

}  // namespace

bool CompoundModule::openEffect(std::string name, std::string& error) {
  return openEffectFile(*this, std::move(name), error, true);
}

bool CompoundModule::readEffectV3(const std::string& text, std::string section, std::string& error) {
  return readWithVersion(*this, text, 3, section, error);
}

bool CompoundModule::readEffectV4(const std::string& text, std::string section, std::string& error) {
  // Version 6 is read as 6; if the compound's version lies outside 4 to 7, as in a direct call,
  // the text is read as version 4.
  const int version = fileVersion_ >= 4 && fileVersion_ <= 7 ? fileVersion_ : 4;
  return readWithVersion(*this, text, version, section, error);
}

bool CompoundModule::readEffectV8(const std::string& text, std::string section, std::string& error) {
  return readWithVersion(*this, text, 8, section, error);
}

ADspModule* CompoundModule::createModule(int typeId, const char* fileName, std::string& error) {
  std::unique_ptr<ADspModule> module(DspModuleFactory::instance().createModule(
      this, typeId, static_cast<unsigned>(getSampleRate())));
  if (!module) return nullptr;
  // Only a compound with a file name has something to open. It is filled before it joins this one,
  // so a failed open deletes the new module and leaves this compound's list unchanged.
  if (fileName && typeId == kTypeId) {
    auto* nested = dynamic_cast<CompoundModule*>(module.get());
    if (nested && !nested->openEffect(fileName, error)) return nullptr;
  }
  ADspModule* made = module.release();
  addModule(made);
  return made;
}

ADspModule* CompoundModule::createModuleFromText(int typeId, const std::string& text,
                                                 const std::string& section, std::string& error) {
  // Follows the version of the file that was opened; a value outside 3 to 9, such as 0, makes the
  // text be read as version 9.
  const int version = fileVersion_ >= 3 && fileVersion_ <= 9 ? fileVersion_ : 9;
  EffectReadContext context(text, version);
  return EffectGraphReader::createModuleFromText(*this, typeId, section, context, error);
}
