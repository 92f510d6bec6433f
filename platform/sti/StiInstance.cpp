/*
 * Implements the service instance. It lists the attached devices into one LocalAlloc block that
 * the caller frees, opens device interfaces by internal name and switches a device's hardware
 * notifications. Each call checks its pointers first and then the result injected through
 * StiService, so an argument error is reported before an injected failure. Construction and
 * destruction register the instance with StiService, and that is how tests see live instances.
 */
#include "StiInstance.h"

#include "StiDevice.h"
#include "StiService.h"
#include "WinKernel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace sti {

namespace {

// Copies text with its terminator to out and returns where the next text goes.
WCHAR* PlaceText(const std::u16string& text, WCHAR*& out)
{
    // out must have room for size()+1 units; for example "ab" copies 3 units, terminator included,
    // and moves out on by 3.
    WCHAR* placed = out;
    std::memcpy(placed, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    out += text.size() + 1;
    return placed;
}

} // namespace

StiInstance::StiInstance()
{
    StiService::Instance().InstanceCreated(this);
}

StiInstance::~StiInstance()
{
    StiService::Instance().InstanceDestroyed(this);
}

ULONG StiInstance::AddRef()
{
    return ++m_references;
}

ULONG StiInstance::Release()
{
    ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT StiInstance::GetDeviceList(DWORD type, DWORD, DWORD* count, void** list)
{
    if (count == nullptr || list == nullptr)
        return STIERR_INVALID_PARAM;
    HRESULT injected = StiService::Instance().Result(StiCall::GetDeviceList);
    if (injected != STI_OK)
        return injected;

    std::vector<StiDeviceEntry> devices = StiService::Instance().Devices();
    std::erase_if(devices, [type](const StiDeviceEntry& device) {
        // The default type keeps every device; any other type keeps only exact matches.
        return type != StiDeviceTypeDefault && device.type != type;
    });

    // One block: the entries, then the texts they point to.
    size_t textUnits = 0;
    for (const StiDeviceEntry& device : devices) {
        for (const std::u16string* text : {&device.vendor, &device.description, &device.portName,
                                           &device.propProvider, &device.localName})
            textUnits += text->size() + 1;
    }
    // The texts start right after the entries. When no device matches, the requested size is 0,
    // and Allocate still returns a distinct block, so the call succeeds with a count of 0 and a
    // block to free.
    size_t entryBytes = devices.size() * sizeof(STI_DEVICE_INFORMATIONW);
    void* block = LocalAlloc(LMEM_ZEROINIT, entryBytes + textUnits * sizeof(WCHAR));
    if (block == nullptr)
        return STIERR_OUTOFMEMORY;

    auto* entries = static_cast<STI_DEVICE_INFORMATIONW*>(block);
    auto* text = reinterpret_cast<WCHAR*>(static_cast<char*>(block) + entryBytes);
    for (size_t i = 0; i < devices.size(); ++i) {
        const StiDeviceEntry& device = devices[i];
        // Placement new applies the record's default member values (null pointers, a zeroed name
        // array) before the fields are filled in.
        STI_DEVICE_INFORMATIONW& entry = *new (&entries[i]) STI_DEVICE_INFORMATIONW;
        entry.dwSize = sizeof(STI_DEVICE_INFORMATIONW);
        entry.DeviceType = device.type;
        // At most 127 units are copied, so the last element of the zeroed array stays as the
        // terminator; a longer name is cut short.
        size_t nameUnits = std::min(device.internalName.size(), STI_MAX_INTERNAL_NAME_LENGTH - 1);
        std::copy_n(device.internalName.begin(), nameUnits, entry.szDeviceInternalName);
        entry.pszVendorDescription = PlaceText(device.vendor, text);
        entry.pszDeviceDescription = PlaceText(device.description, text);
        entry.pszPortName = PlaceText(device.portName, text);
        entry.pszPropProvider = PlaceText(device.propProvider, text);
        entry.pszLocalName = PlaceText(device.localName, text);
    }
    *count = static_cast<DWORD>(devices.size());
    *list = block;
    return STI_OK;
}

HRESULT StiInstance::CreateDevice(const WCHAR* internalName, DWORD mode, IStiDevice** device,
                                  void*)
{
    // Only modes 1 to 3 are accepted; 0 or anything above 3 is refused before any injected failure
    // is looked at.
    if (device == nullptr || internalName == nullptr || mode < STI_DEVICE_CREATE_STATUS ||
        mode > STI_DEVICE_CREATE_BOTH)
        return STIERR_INVALID_PARAM;
    HRESULT injected = StiService::Instance().Result(StiCall::CreateDevice);
    if (injected != STI_OK)
        return injected;
    // Find compares whole names exactly, so a prefix or a name in different case gives
    // STIERR_INVALID_DEVICE_NAME.
    std::shared_ptr<AttachedDevice> attached = StiService::Instance().Find(internalName);
    if (!attached)
        return STIERR_INVALID_DEVICE_NAME;
    *device = new StiDevice(std::move(attached));
    return STI_OK;
}

HRESULT StiInstance::EnableHwNotifications(const WCHAR* internalName, BOOL enable)
{
    if (internalName == nullptr)
        return STIERR_INVALID_PARAM;
    HRESULT injected = StiService::Instance().Result(StiCall::EnableHwNotifications);
    if (injected != STI_OK)
        return injected;
    std::shared_ptr<AttachedDevice> attached = StiService::Instance().Find(internalName);
    if (!attached)
        return STIERR_INVALID_DEVICE_NAME;
    // The BOOL is turned into a bool, so any nonzero value enables.
    attached->SetHwNotifications(enable != 0);
    return STI_OK;
}

} // namespace sti
