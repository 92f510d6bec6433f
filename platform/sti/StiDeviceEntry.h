#pragma once

#include "StiTypes.h"

#include <string>

// What a test attaches to the Still Image service: one device with the texts
// of its device-list entry.
struct StiDeviceEntry {
    DWORD type = StiDeviceTypeScanner;
    std::u16string internalName;
    std::u16string vendor;
    std::u16string description;
    std::u16string portName;
    std::u16string propProvider;
    std::u16string localName;
};
