#pragma once

// Records, constants and result codes of the Still Image service.

#include "platform/kernel/WinTypes.h"

#include <cstddef>

// Interface version of StiCreateInstanceW: version 2 with wide-character text.
constexpr DWORD STI_VERSION_REAL = 0x00000002;
constexpr DWORD STI_VERSION_FLAG_UNICODE = 0x01000000;

// Device kinds of a device-list entry; GetDeviceList with the default kind
// lists every device.
constexpr DWORD StiDeviceTypeDefault = 0;
constexpr DWORD StiDeviceTypeScanner = 1;
constexpr DWORD StiDeviceTypeDigitalCamera = 2;

// Opening modes of CreateDevice.
constexpr DWORD STI_DEVICE_CREATE_STATUS = 1;
constexpr DWORD STI_DEVICE_CREATE_DATA = 2;
constexpr DWORD STI_DEVICE_CREATE_BOTH = 3;

// How a subscription is told about events.
constexpr DWORD STI_SUBSCRIBE_FLAG_WINDOW = 1;
constexpr DWORD STI_SUBSCRIBE_FLAG_EVENT = 2;

constexpr size_t STI_MAX_INTERNAL_NAME_LENGTH = 128;
constexpr size_t MAX_NOTIFICATION_DATA = 64;

struct STI_DEV_CAPS {
    DWORD dwGeneric = 0;
};

// One entry of the device list. The text pointers point into the block that
// GetDeviceList returned and die with it.
struct STI_DEVICE_INFORMATIONW {
    DWORD dwSize = 0;
    DWORD DeviceType = 0;
    WCHAR szDeviceInternalName[STI_MAX_INTERNAL_NAME_LENGTH] = {};
    STI_DEV_CAPS DeviceCapabilities;
    DWORD dwHardwareConfiguration = 0;
    WCHAR* pszVendorDescription = nullptr;
    WCHAR* pszDeviceDescription = nullptr;
    WCHAR* pszPortName = nullptr;
    WCHAR* pszPropProvider = nullptr;
    WCHAR* pszLocalName = nullptr;
};

struct STISUBSCRIBE {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwFilter = 0;
    void* hWndNotify = nullptr;  // Window delivery is not offered here.
    HANDLE hEvent = nullptr;
    UINT uiNotificationMessage = 0;
};

struct STINOTIFY {
    DWORD dwSize = 0;
    GUID guidNotificationCode;
    BYTE abNotificationData[MAX_NOTIFICATION_DATA] = {};
};
static_assert(sizeof(STINOTIFY) == 84);

// Result codes.
constexpr HRESULT STI_OK = 0;
constexpr HRESULT STI_NOTCONNECTED = 0x00000001;
constexpr HRESULT STIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001);
constexpr HRESULT STIERR_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT STIERR_GENERIC = static_cast<HRESULT>(0x80004005);
constexpr HRESULT STIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT STIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002);
constexpr HRESULT STIERR_READONLY = static_cast<HRESULT>(0x80070005);
constexpr HRESULT STIERR_INVALID_HW_TYPE = static_cast<HRESULT>(0x8007000D);
constexpr HRESULT STIERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT STIERR_NOT_INITIALIZED = static_cast<HRESULT>(0x80070015);
constexpr HRESULT STIERR_SHARING_VIOLATION = static_cast<HRESULT>(0x80070020);
constexpr HRESULT STIERR_DEVICE_LOCKED = static_cast<HRESULT>(0x80070021);
constexpr HRESULT STIERR_INVALID_PARAM = static_cast<HRESULT>(0x80070057);
constexpr HRESULT STIERR_BADDRIVER = static_cast<HRESULT>(0x80070077);
constexpr HRESULT STIERR_INVALID_DEVICE_NAME = static_cast<HRESULT>(0x8007007B);
constexpr HRESULT STIERR_NEEDS_LOCK = static_cast<HRESULT>(0x8007009E);
constexpr HRESULT STIERR_HANDLEEXISTS = static_cast<HRESULT>(0x800700B7);
constexpr HRESULT STIERR_NOEVENTS = static_cast<HRESULT>(0x80070103);
constexpr HRESULT STIERR_OLD_VERSION = static_cast<HRESULT>(0x8007047E);
constexpr HRESULT STIERR_BETA_VERSION = static_cast<HRESULT>(0x80070481);
constexpr HRESULT STIERR_ALREADY_INITIALIZED = static_cast<HRESULT>(0x800704DF);
