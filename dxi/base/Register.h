// Setup records of filters and pins (AMOVIESETUP_*), and the registration of every
// class of the module's factory table: COM class keys and, for a class with setup
// data, the filter mapper's entry.
#pragma once

#include "dxi/base/ComBase.h"

#include <strmif.h>

using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const wchar_t* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

// Registers (true) or removes (false) every class of the factory table. The COM keys
// name the module that holds this code.
HRESULT AMovieDllRegisterServer2(BOOL doRegister);

// The filter mapper's entry of one filter.
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* setup, BOOL doRegister);

// "{xxxxxxxx-...}" of a class id.
void clsidText(REFCLSID clsid, wchar_t (&text)[39]);
