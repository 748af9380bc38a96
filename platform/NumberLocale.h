#pragma once
// Numbers in the program's texts are written and read with '.' as the decimal point, whatever
// the process's LC_NUMERIC says: a window system sets the C library's locale from the desktop's
// language when it starts. The formatters and readers use the "C" locale through these.

#include <locale.h>

// The "C" locale as an object (never freed).
locale_t GetClassicLocale();

// The calling thread uses the "C" locale while this object lives.
class CClassicLocaleScope {
public:
    CClassicLocaleScope();
    ~CClassicLocaleScope();
    CClassicLocaleScope(const CClassicLocaleScope&) = delete;
    CClassicLocaleScope& operator=(const CClassicLocaleScope&) = delete;

private:
    locale_t m_hPrevious;
};
