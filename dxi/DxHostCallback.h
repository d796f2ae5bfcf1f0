// dxHostCallback: the Kzo host callback that the wrapper gives the plug-in, and the
// process-wide texts it reports about the host program (read from its version block).
#pragma once

#include "plugin/KzoContract.h"

#include <string>

intptr_t KZO_CALL dxHostCallback(KzoEffectRecord* record, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt);

// Reads the version block of the process's main module (or of the given program) into
// the process-wide texts; readHostVersionInfoOnce only while no product name was read. Any
// thread: the texts are written and read under one lock.
void readHostVersionInfoOnce();
void readHostVersionInfo();
void readHostVersionInfoFrom(const std::wstring& programPath);

std::string hostVendorText();   // at most 199 characters; "Unknown" until read
std::string hostProductText();  // at most 199 characters; empty until read
int32_t hostVendorVersion();    // 1 until read
// Back to the texts of a fresh process (tests).
void resetHostTexts();
