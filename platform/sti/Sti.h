#pragma once

// The Still Image service as its clients see it.

#include "IStiDevice.h"
#include "IStillImageW.h"
#include "StiExport.h"
#include "StiGuids.h"
#include "StiTypes.h"
#include "WinKernel.h"

// A new service instance with one reference. On failure the instance
// pointer is set to null.
STI_API HRESULT StiCreateInstanceW(HINSTANCE module, DWORD version, IStillImageW** stillImage,
                                   void* outer);
