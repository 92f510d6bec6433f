/*
 * Checks the out pointer and any injected CreateInstance failure, then creates the instance; the
 * module, version and outer arguments are ignored.
 */
#include "Sti.h"

#include "StiInstance.h"
#include "StiService.h"

HRESULT StiCreateInstanceW(HINSTANCE, DWORD, IStillImageW** stillImage, void*)
{
    if (stillImage == nullptr)
        return STIERR_INVALID_PARAM;
    *stillImage = nullptr;
    HRESULT injected = sti::StiService::Instance().Result(sti::StiCall::CreateInstance);
    if (injected != STI_OK)
        return injected;
    *stillImage = new sti::StiInstance;
    return STI_OK;
}
