/*
 * Maps one symbology type bit to the name that the results of that type carry.
 */
#include "KVBSymbology.h"

const char16_t* KVBSymbologyName(uint32_t type) {
  switch (type) {
    case KVB_TYPE_CODABAR: return u"CODABAR";
    case KVB_TYPE_CODE128: return u"CODE128";
    case KVB_TYPE_CODE39: return u"CODE39";
    case KVB_TYPE_CODE93: return u"CODE93";
    case KVB_TYPE_CODE11: return u"CODE11";
    case KVB_TYPE_EAN13: return u"EAN13";
    case KVB_TYPE_EAN8: return u"EAN8";
    case KVB_TYPE_CODE25: return u"CODE25";
    case KVB_TYPE_EAN2: return u"+2";
    case KVB_TYPE_EAN5: return u"+5";
    case KVB_TYPE_INTELLIMAIL: return u"INTELLIMAIL";
    case KVB_TYPE_DATAMATRIX: return u"DATAMATRIX";
    case KVB_TYPE_PDF417: return u"PDF417";
    case KVB_TYPE_QRCODE: return u"QRCODE";
    case KVB_TYPE_MSI: return u"MSI";
    case KVB_TYPE_UPCE: return u"UPC-E";
    // A value with several bits set matches no case either, so a whole enable mask such as
    // KVB_DEFAULT_TYPES also yields null.
    default: return nullptr;
  }
}
