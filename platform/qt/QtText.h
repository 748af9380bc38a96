#pragma once
// Wide text across the window edge: CString is UTF-16 like QString, so nothing is lost.

#include "platform/CString.h"
#include "platform/Types.h"

#include <QString>

inline QString ToQString(const CString& sz) { return QString::fromUtf16(sz.GetString(), sz.GetLength()); }
inline QString ToQString(LPCWSTR sz) { return sz != nullptr ? QString::fromUtf16(sz) : QString(); }
inline CString FromQString(const QString& sz) {
    return CString(
        std::u16string_view(reinterpret_cast<const char16_t*>(sz.constData()), static_cast<size_t>(sz.size())));
}
