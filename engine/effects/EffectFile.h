// EffectSource: where CompoundModule::openEffect takes effect files from, and the reading of
// an effect file's bytes into its text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class DbFileWrapper;

// The content archives and the default effect. The engine's own source uses the process
// store (DiskImageStore::instance) and the entry "/default.pub" of the install folder; the
// plug-in or a test can put another in its place.
class EffectSource {
 public:
  virtual ~EffectSource() = default;
  // The entry of that path in file, or null when there is none. False, with the reason in
  // error, when the archives themselves can't be had.
  virtual bool openEntry(const std::string& path, std::unique_ptr<DbFileWrapper>& file,
                         std::string& error);
  // The path of the default effect when the archives hold it; otherwise false with
  // "Could not find default algorithm\n[<path>]\nPlease reinstall <product>." in error.
  virtual bool getDefaultEffectPath(std::string& path, std::string& error);
  // The install folder that user preset and memory folders live in (registry "InstallDir").
  virtual bool getInstallFolder(std::string& folder, std::string& error);

  // The source openEffect uses; never null.
  static EffectSource& current();
  // Replaces it (null: the engine's own); returns the previous one. Not owned.
  static EffectSource* setCurrent(EffectSource* source);
};

// The text of an open effect entry. Enciphered: every byte deciphered with the effect key.
// Plain: one line feed after every line, a carriage return before a line end dropped. The
// text ends at its first NUL byte. The wrapper is read from the start and closed.
std::string readEffectText(DbFileWrapper& file, bool enciphered);

// The compound's name for an effect path: the base name without its last four characters.
std::string effectBaseName(const std::string& path);

// Longest effect path openEffect takes.
constexpr std::size_t kMaxEffectPathLength = 9999;
