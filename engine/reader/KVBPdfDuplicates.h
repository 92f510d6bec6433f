// Removal of the results that a PDF page gives twice: once from an image
// embedded in the page and once from the rendered page.
#pragma once

#include <cstdint>

#include "CQVXBarcodeResultAPI.h"
#include "CWObjArray.h"

// The results at indices below embeddedCount came from the page's embedded
// images, those from embeddedCount on from the rendered page. For each
// result of the rendered page, the first earlier one of the same type with
// the same non-empty text (UTF-16, unit by unit) is removed and deleted, so
// that the page's own result stays. Returns the number of results that
// still count as the embedded images'.
int32_t RemovePdfPageDuplicates(CWObjArray<CQVXBarcodeResultAPI>& results, int32_t embeddedCount);
