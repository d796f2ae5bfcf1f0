// A stand-in for the system's simple mail library: it records what it is given and sends
// nothing. Built for the opener tests only; never shipped.
#include <windows.h>
#include <mapi.h>

#include <cstring>

#include "FakeMapi.h"

namespace {

// One record for the whole library. Callers get its address and see later calls through the same
// pointer, so counts add up until fakeMapiReset.
FakeMapiRecord gRecord;
ULONG gSendResult = SUCCESS_SUCCESS;

// strncpy writes no NUL when the text fills the buffer, so the last byte is set by hand and longer
// text is cut. A null source becomes "", which is why hasSubject and hasBody are kept separately.
void copyText(char* to, size_t size, const char* from) {
  if (!from) from = "";
  std::strncpy(to, from, size - 1);
  to[size - 1] = '\0';
}

}  // namespace

extern "C" {

__declspec(dllexport) FakeMapiRecord* fakeMapiRecord() { return &gRecord; }

__declspec(dllexport) void fakeMapiReset(uint32_t sendResult) {
  std::memset(&gRecord, 0, sizeof gRecord);
  gSendResult = sendResult;
}

__declspec(dllexport) ULONG WINAPI MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS flags, ULONG,
                                             LPLHANDLE session) {
  ++gRecord.logons;
  gRecord.logonFlags = uint32_t(flags);
  // A fixed number; MAPISendMail and MAPILogoff ignore the session they are given.
  if (session) *session = 0x5151;
  return SUCCESS_SUCCESS;
}

__declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage message,
                                                FLAGS flags, ULONG) {
  ++gRecord.sends;
  gRecord.sendFlags = uint32_t(flags);
  // Comes after the counting, so a null message still shows as a send, and it fails whatever
  // result was set.
  if (!message) return MAPI_E_FAILURE;
  gRecord.hasSubject = message->lpszSubject != nullptr;
  copyText(gRecord.subject, sizeof gRecord.subject, message->lpszSubject);
  gRecord.hasBody = message->lpszNoteText != nullptr;
  copyText(gRecord.body, sizeof gRecord.body, message->lpszNoteText);
  gRecord.recipientCount = uint32_t(message->nRecipCount);
  // Keeps the first recipient's details only, while recipientCount tells the full number.
  if (message->nRecipCount > 0 && message->lpRecips) {
    gRecord.recipientClass = uint32_t(message->lpRecips[0].ulRecipClass);
    copyText(gRecord.recipientName, sizeof gRecord.recipientName, message->lpRecips[0].lpszName);
    copyText(gRecord.recipientAddress, sizeof gRecord.recipientAddress,
             message->lpRecips[0].lpszAddress);
  }
  gRecord.fileCount = uint32_t(message->nFileCount);
  // Stores at most four paths: with six attachments fileCount is 6 and files holds the first four.
  for (ULONG i = 0; i < message->nFileCount && i < 4 && message->lpFiles; ++i) {
    copyText(gRecord.files[i], sizeof gRecord.files[i], message->lpFiles[i].lpszPathName);
    if (i == 0) gRecord.firstPosition = uint32_t(message->lpFiles[i].nPosition);
  }
  return gSendResult;
}

__declspec(dllexport) ULONG WINAPI MAPILogoff(LHANDLE, ULONG_PTR, FLAGS, ULONG) {
  ++gRecord.logoffs;
  return SUCCESS_SUCCESS;
}

}  // extern "C"
