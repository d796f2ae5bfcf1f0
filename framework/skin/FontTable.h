// Font descriptors that own their face names, and the process's table of available faces.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/base/Text.h"
#include "framework/views/Colors.h"

class UFontDesc : public UFont {
  CM_CLASS(UFontDesc, UFont)
 public:
  UFontDesc();
  // Size 12, style 0, scale 1; the face is copied. The word: character set << 8 | pitch-and-family.
  UFontDesc(int familyWord, const char* face);
  UFontDesc(const UFontDesc& other);
  UFontDesc& operator=(const UFontDesc& other);
  CmObject* clone() const override { return new UFontDesc(*this); }

  const char* getOwnFace() const { return face_.text() ? face_.text() : ""; }

  // Against any UFont: face names byte for byte (case-sensitive).
  bool isEqual(const CmObject* other) const override;
  // Against any UFont: unsigned byte order of the face names; -1 otherwise.
  int compare(const CmObject* other) const override;

  // uint32 family word, then the face as a length-prefixed string.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;

 private:
  void pointAtFace();
  CmText face_;
};

class UFontTable : public CmObject {
  CM_CLASS(UFontTable, CmObject)
 public:
  // The private fonts of the program's "Fonts" folder, then every face the display lists.
  UFontTable();
  // Only the given faces (tests): no private fonts, no display listing.
  UFontTable(const char* const* faces, int count);
  ~UFontTable() override;
  UFontTable(const UFontTable&) = delete;
  UFontTable& operator=(const UFontTable&) = delete;

  // Made on first call; deleted by a shut-down hook.
  static UFontTable* getInstance();
  // Replaces the process table (tests); the old one is deleted. Null just deletes it.
  static void setInstance(UFontTable* table);

  // Null for null or empty names; else the first face equal to the name ignoring case, else the
  // first face that occurs inside the name ignoring case (sorted order).
  const UFontDesc* findFont(const char* name) const;
  const UFontDesc* getDefaultFont() const { return default_; }
  int32_t countFonts() const { return int32_t(fonts_.size()); }
  const UFontDesc* at(int32_t index) const;

  // Adds (or removes) the TrueType files of "Fonts" beside the program for this process only;
  // answers how many were added or removed.
  static int32_t addPrivateFonts(bool add);

 private:
  void append(int familyWord, const char* face);
  // Sorts the faces and indexes them in lower case.
  void sort();
  int32_t child(int32_t node, unsigned char c) const;

  std::vector<UFontDesc*> fonts_;
  // The faces in lower case as a trie with fall-back links (Aho-Corasick): one walk over a name
  // finds it whole or every face inside it.
  struct FaceNode {
    std::vector<std::pair<unsigned char, int32_t>> next;  // by character, ascending
    int32_t fallback = 0;      // the node of the longest proper suffix in the trie
    int32_t face = -1;         // the first face (position in fonts_) that ends here
    int32_t firstInside = -1;  // the first face that ends here or at a fall-back
  };
  std::vector<FaceNode> trie_;
  UFontDesc* default_ = nullptr;
  bool ownsPrivateFonts_ = false;
};
