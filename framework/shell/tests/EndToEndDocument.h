// The end-to-end test's document: a marker and a number in the document archive. The test
// application writes it, the test reads it back.
#pragma once

#include <cstdint>

#include "framework/shell/Document.h"

namespace end_to_end {

class EndToEndDocument : public GDocument {
  CM_CLASS(EndToEndDocument, GDocument)
 public:
  static constexpr int32_t kMarker = 0x45324544;  // "E2ED"
  static constexpr const char* kWindowTitle = "End To End Document";

  EndToEndDocument() = default;
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  int32_t getNumber() const { return number_; }
  void setNumber(int32_t number) { number_ = number; }
  bool hasMarker() const { return marker_ == kMarker; }

 private:
  int32_t marker_ = kMarker;
  int32_t number_ = 0;
};

// Registers the document's class record (reading creates it by name).
void registerEndToEndDocument();

// The environment both programs agree on.
constexpr const char* kNameVariable = "RX_E2E_NAME";       // application name, unique a run
constexpr const char* kSkinVariable = "RX_E2E_SKIN";       // the fixture skin to load
constexpr const char* kSaveVariable = "RX_E2E_SAVE";       // the save dialog's answer
constexpr const char* kReportVariable = "RX_E2E_REPORT";   // where the program reports
constexpr const char* kMenuVariable = "RX_E2E_MENU";       // the frame's menus, written at start
constexpr const char* kFailVariable = "RX_E2E_FAIL_INIT";  // "1": an initialiser fails
constexpr const char* kCompanyName = "RhyvexShellTests";
constexpr const char* kSkinTemplate = "EndToEndWindow";
constexpr const char* kSkinWindowTitle = "End To End Skin";
constexpr int32_t kDocumentNumber = 4711;

}  // namespace end_to_end
