#include "platform/NumberLocale.h"

locale_t GetClassicLocale() {
    static const locale_t s_hClassic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_hClassic;
}

// A locale that could not be made is (locale_t)0, with which uselocale changes nothing.
CClassicLocaleScope::CClassicLocaleScope() : m_hPrevious(uselocale(GetClassicLocale())) {}

CClassicLocaleScope::~CClassicLocaleScope() {
    if (m_hPrevious != static_cast<locale_t>(nullptr)) uselocale(m_hPrevious);
}
