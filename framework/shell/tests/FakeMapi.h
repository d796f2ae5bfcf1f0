// What the fake mail library (fw_shell_fakemapi.dll) saw, read by the tests through its export
// "fakeMapiRecord"; "fakeMapiReset" clears it and sets the send result.
#pragma once

#include <cstdint>

struct FakeMapiRecord {
  int32_t logons;
  int32_t sends;
  int32_t logoffs;
  uint32_t logonFlags;
  uint32_t sendFlags;
  uint32_t recipientCount;
  uint32_t recipientClass;
  char recipientName[256];
  char recipientAddress[256];
  int32_t hasSubject;
  char subject[256];
  int32_t hasBody;
  char body[256];
  uint32_t fileCount;
  uint32_t firstPosition;
  char files[4][260];
};

using FakeMapiRecordFunction = FakeMapiRecord* (*)();
using FakeMapiResetFunction = void (*)(uint32_t sendResult);
