// ZepoDriverList: the ZEPO drivers registered on this machine, and the global driver calls that
// forward to the current driver (kZepoNotPresent without one).
#pragma once

#include <cstdint>

#include "player/ZepoInterface.h"

class ZepoDriverList {
 public:
  ZepoDriverList();  // reads HKEY_LOCAL_MACHINE "software\zepo"
  ~ZepoDriverList();
  ZepoDriverList(const ZepoDriverList&) = delete;
  ZepoDriverList& operator=(const ZepoDriverList&) = delete;

  static ZepoDriverList* instance();  // null while no list exists

  int32_t getCount() const { return count_; }
  int32_t getCurrentIndex() const { return current_; }
  ZepoResult createDriver(int32_t index, ZepoDriver** driver);
  ZepoResult releaseDriver(int32_t index);
  // Names longer than size - 1 become their first size - 4 characters and "...".
  ZepoResult getName(int32_t index, char* buffer, int32_t size) const;
  int32_t getNames(char (*names)[32], int32_t maximum) const;
  bool getCurrentName(char* name) const;  // 32 bytes
  void releaseCurrent();
  bool loadByName(const char* name);

 private:
  struct Entry;
  Entry* entryAt(int32_t index) const;
  bool loadEntry(const char* name);

  Entry* first_ = nullptr;
  int32_t count_ = 0;
  int32_t current_ = -1;
  bool comInitialised_ = false;
};

ZepoResult zepoDriverInit(ZepoDriverInfo* info);
ZepoResult zepoDriverExit();
ZepoResult zepoDriverStart();
ZepoResult zepoDriverStop();
ZepoResult zepoGetChannels(int32_t* inputs, int32_t* outputs);
ZepoResult zepoGetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                             int32_t* granularity);
ZepoResult zepoGetSampleRate(double* rate);
ZepoResult zepoSetSampleRate(double rate);
ZepoResult zepoGetSamplePosition(ZepoWide* position, ZepoWide* timeStamp);
ZepoResult zepoGetChannelInfo(ZepoChannelInfo* info);
ZepoResult zepoCreateBuffers(ZepoBufferInfo* infos, int32_t count, int32_t blockSize,
                             ZepoCallbacks* callbacks);
ZepoResult zepoDisposeBuffers();
ZepoResult zepoControlPanel();
ZepoResult zepoOutputReady();
