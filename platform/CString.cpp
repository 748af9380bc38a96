/*
 * Implements a UTF-16 string class over a std::u16string, in the style of the MFC string
 * interface, plus a narrow string that converts from it through the code-page helpers. Null
 * pointers count as empty strings, and out-of-range positions are clamped or give an empty result
 * or -1 instead of throwing. Case mapping works one code unit at a time through WideToLower and
 * WideToUpper. GetBuffer and ReleaseBuffer form a pair: the caller writes into the returned memory
 * and then sets the final length.
 */
#include "platform/CString.h"

#include "platform/CharCase.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

// A null pointer counts as length 0.
size_t WideLength(LPCWSTR sz) { return sz != nullptr ? std::char_traits<char16_t>::length(sz) : 0; }

CString::CString(LPCWSTR sz) : m_str(sz != nullptr ? sz : u"") {}

// nLength counts code units and must not exceed what sz holds; zero or less gives an empty string.
CString::CString(LPCWSTR sz, int nLength) {
    if (sz != nullptr && nLength > 0) m_str.assign(sz, static_cast<size_t>(nLength));
}

CString::CString(WCHAR ch, int nRepeat) {
    if (nRepeat > 0) m_str.assign(static_cast<size_t>(nRepeat), ch);
}

// Each byte becomes one code unit on its own, so multi-byte sequences of the code page are not
// combined.
CString::CString(LPCSTR sz) {
    if (sz == nullptr) return;
    for (const char* p = sz; *p != 0; p++) m_str.push_back(AnsiByteToWide(CP_ACP, static_cast<BYTE>(*p)));
}

CString& CString::operator=(LPCWSTR sz) {
    m_str = sz != nullptr ? sz : u"";
    return *this;
}

CString& CString::operator=(WCHAR ch) {
    m_str.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& sz) {
    m_str += sz.m_str;
    return *this;
}

CString& CString::operator+=(LPCWSTR sz) {
    if (sz != nullptr) m_str += sz;
    return *this;
}

CString& CString::operator+=(WCHAR ch) {
    m_str.push_back(ch);
    return *this;
}

// Out of range, the ASSERT fires, and where it is compiled out the result is 0.
WCHAR CString::GetAt(int nIndex) const {
    ASSERT(nIndex >= 0 && nIndex < GetLength());
    if (nIndex < 0 || nIndex >= GetLength()) return 0;
    return m_str[static_cast<size_t>(nIndex)];
}

// Writes outside the string are ignored.
void CString::SetAt(int nIndex, WCHAR ch) {
    ASSERT(nIndex >= 0 && nIndex < GetLength());
    if (nIndex >= 0 && nIndex < GetLength()) m_str[static_cast<size_t>(nIndex)] = ch;
}

// Grows to nMinLength but never shrinks, and zero-fills the new tail. For example, "ab" with
// GetBuffer(5) holds 'a', 'b', 0, 0, 0. The pointer is valid until the string next changes length.
LPWSTR CString::GetBuffer(int nMinLength) {
    size_t nKeep = m_str.size();
    if (nMinLength > 0 && static_cast<size_t>(nMinLength) > m_str.size()) m_str.resize(static_cast<size_t>(nMinLength));
    // The buffer keeps the old text; the tail is zero so ReleaseBuffer(-1) finds the end.
    std::fill(m_str.begin() + static_cast<std::ptrdiff_t>(nKeep), m_str.end(), u'\0');
    return m_str.data();
}

LPWSTR CString::GetBufferSetLength(int nLength) {
    // Unlike GetBuffer, this also shrinks. Kept units stay, and added ones are zero.
    m_str.resize(nLength > 0 ? static_cast<size_t>(nLength) : 0);
    return m_str.data();
}

// A negative length cuts at the first zero unit, and leaves the string as it is if none exists. A
// length larger than the current size is ignored.
void CString::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0) {
        size_t nEnd = m_str.find(u'\0');
        if (nEnd != std::u16string::npos) m_str.resize(nEnd);
    } else if (static_cast<size_t>(nNewLength) <= m_str.size()) {
        m_str.resize(static_cast<size_t>(nNewLength));
    }
}

// A count past the end is clamped, so "abc".Left(5) gives "abc".
CString CString::Left(int nCount) const {
    if (nCount <= 0) return CString();
    return CString(std::u16string_view(m_str).substr(0, static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const {
    if (nCount <= 0) return CString();
    size_t n = std::min(m_str.size(), static_cast<size_t>(nCount));
    return CString(std::u16string_view(m_str).substr(m_str.size() - n));
}

CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

// A negative start counts as 0, and a count reaching past the end takes the rest. The one-argument
// Mid passes the full length as the count for that reason.
CString CString::Mid(int nFirst, int nCount) const {
    if (nFirst < 0) nFirst = 0;
    if (nCount <= 0 || nFirst >= GetLength()) return CString();
    return CString(std::u16string_view(m_str).substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

// Takes the leading run of characters found in the set, or the whole string when every character
// is in it. A null set gives an empty result.
CString CString::SpanIncluding(LPCWSTR szCharSet) const {
    size_t n = m_str.find_first_not_of(szCharSet != nullptr ? szCharSet : u"");
    return CString(std::u16string_view(m_str).substr(0, n));
}

CString CString::SpanExcluding(LPCWSTR szCharSet) const {
    // Takes everything before the first character found in the set. A null set matches nothing, so
    // the whole string is returned.
    size_t n = m_str.find_first_of(szCharSet != nullptr ? szCharSet : u"");
    return CString(std::u16string_view(m_str).substr(0, n));
}

// Skips leading delimiters, returns the next token and moves nStart past the delimiter that ended
// it; -1 means no token was left. For example, "a,,b" with "," gives "a" (nStart 2), then "b"
// (nStart 4), then an empty string with nStart -1.
CString CString::Tokenize(LPCWSTR szTokens, int& nStart) const {
    if (nStart < 0 || nStart > GetLength()) {
        nStart = -1;
        return CString();
    }
    std::u16string_view szSet = szTokens != nullptr ? szTokens : u"";
    size_t nFrom = m_str.find_first_not_of(szSet, static_cast<size_t>(nStart));
    if (nFrom == std::u16string::npos) {
        nStart = -1;
        return CString();
    }
    size_t nTo = m_str.find_first_of(szSet, nFrom);
    if (nTo == std::u16string::npos) nTo = m_str.size();
    nStart = static_cast<int>(nTo < m_str.size() ? nTo + 1 : nTo);
    return CString(std::u16string_view(m_str).substr(nFrom, nTo - nFrom));
}

int CString::Find(WCHAR ch, int nStart) const {
    // A start equal to the length is allowed and simply finds nothing.
    if (nStart < 0 || nStart > GetLength()) return -1;
    size_t n = m_str.find(ch, static_cast<size_t>(nStart));
    return n == std::u16string::npos ? -1 : static_cast<int>(n);
}

int CString::Find(LPCWSTR sz, int nStart) const {
    if (sz == nullptr || nStart < 0 || nStart > GetLength()) return -1;
    size_t n = m_str.find(sz, static_cast<size_t>(nStart));
    return n == std::u16string::npos ? -1 : static_cast<int>(n);
}

int CString::ReverseFind(WCHAR ch) const {
    size_t n = m_str.rfind(ch);
    return n == std::u16string::npos ? -1 : static_cast<int>(n);
}

int CString::FindOneOf(LPCWSTR szCharSet) const {
    size_t n = m_str.find_first_of(szCharSet != nullptr ? szCharSet : u"");
    return n == std::u16string::npos ? -1 : static_cast<int>(n);
}

int CString::Compare(LPCWSTR sz) const {
    // Compares code units in order; the result is reduced to -1, 0 or 1.
    int n = m_str.compare(sz != nullptr ? sz : u"");
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

// Compares code units after lowercasing each one. When one string is a prefix of the other, the
// shorter sorts first, so "ab" against "ABC" gives -1.
int CString::CompareNoCase(LPCWSTR sz) const {
    std::u16string_view szOther = sz != nullptr ? sz : u"";
    size_t nLen = std::min(m_str.size(), szOther.size());
    for (size_t i = 0; i < nLen; i++) {
        WCHAR a = WideToLower(m_str[i]);
        WCHAR b = WideToLower(szOther[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (m_str.size() == szOther.size()) return 0;
    return m_str.size() < szOther.size() ? -1 : 1;
}

CString& CString::MakeUpper() {
    for (auto& ch : m_str) ch = WideToUpper(ch);
    return *this;
}

CString& CString::MakeLower() {
    for (auto& ch : m_str) ch = WideToLower(ch);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

namespace {
// The set that the trims without arguments remove.
const char16_t* const s_szWhite = u" \t\r\n\v\f";
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(WCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(LPCWSTR szChars) { return TrimRight(szChars).TrimLeft(szChars); }
CString& CString::TrimLeft() { return TrimLeft(s_szWhite); }
CString& CString::TrimRight() { return TrimRight(s_szWhite); }

CString& CString::TrimLeft(WCHAR ch) {
    WCHAR sz[2] = {ch, 0};
    return TrimLeft(sz);
}

CString& CString::TrimRight(WCHAR ch) {
    WCHAR sz[2] = {ch, 0};
    return TrimRight(sz);
}

// A string made up only of set characters becomes empty. A null set trims nothing.
CString& CString::TrimLeft(LPCWSTR szChars) {
    size_t n = m_str.find_first_not_of(szChars != nullptr ? szChars : u"");
    m_str.erase(0, n == std::u16string::npos ? m_str.size() : n);
    return *this;
}

CString& CString::TrimRight(LPCWSTR szChars) {
    size_t n = m_str.find_last_not_of(szChars != nullptr ? szChars : u"");
    // With no character outside the set, the whole string is erased.
    m_str.erase(n == std::u16string::npos ? 0 : n + 1);
    return *this;
}

int CString::Replace(WCHAR chOld, WCHAR chNew) {
    int nCount = 0;
    for (auto& ch : m_str) {
        if (ch == chOld) ch = chNew, nCount++;
    }
    return nCount;
}

// Replaces matches from left to right without overlap, and searching resumes after each match in
// the source, so replacement text is never searched again. For example, "aaa" with "aa" replaced
// by "b" gives "ba" and returns 1. An empty or null pattern changes nothing and returns 0.
int CString::Replace(LPCWSTR szOld, LPCWSTR szNew) {
    std::u16string_view szFrom = szOld != nullptr ? szOld : u"";
    std::u16string_view szTo = szNew != nullptr ? szNew : u"";
    if (szFrom.empty()) return 0;
    int nCount = 0;
    std::u16string szOut;
    size_t nPos = 0;
    for (size_t nHit; (nHit = m_str.find(szFrom, nPos)) != std::u16string::npos; nPos = nHit + szFrom.size()) {
        szOut.append(m_str, nPos, nHit - nPos);
        szOut.append(szTo);
        nCount++;
    }
    szOut.append(m_str, nPos, std::u16string::npos);
    m_str.swap(szOut);
    return nCount;
}

int CString::Remove(WCHAR ch) {
    size_t nOld = m_str.size();
    // Returns how many units were removed.
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(nOld - m_str.size());
}

int CString::Insert(int nIndex, WCHAR ch) {
    WCHAR sz[2] = {ch, 0};
    return Insert(nIndex, sz);
}

// The index is clamped to 0..length. The result is the new length.
int CString::Insert(int nIndex, LPCWSTR sz) {
    if (nIndex < 0) nIndex = 0;
    if (nIndex > GetLength()) nIndex = GetLength();
    m_str.insert(static_cast<size_t>(nIndex), sz != nullptr ? sz : u"");
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    if (nIndex < 0) nIndex = 0;
    // A count past the end is cut to the end, and an index at or past the end deletes nothing.
    if (nCount > 0 && nIndex < GetLength()) m_str.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
    return GetLength();
}

// FormatV clears the string first; AppendFormatV keeps the text already there.
void CString::FormatV(LPCWSTR szFormat, va_list args) {
    m_str.clear();
    FormatAppendVW(m_str, szFormat, args);
}

void CString::AppendFormatV(LPCWSTR szFormat, va_list args) { FormatAppendVW(m_str, szFormat, args); }

CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
CString operator+(const CString& a, LPCWSTR b) {
    CString x(a);
    x += b;
    return x;
}
CString operator+(LPCWSTR a, const CString& b) {
    CString x(a);
    x += b;
    return x;
}
CString operator+(const CString& a, WCHAR b) {
    CString x(a);
    x += b;
    return x;
}
CString operator+(WCHAR a, const CString& b) {
    CString x(a);
    x += b;
    return x;
}

// Each code unit becomes exactly one byte. nByte starts as '?' and keeps that value unless
// WideToAnsiByte writes another byte.
CStringA::CStringA(const CString& sz) {
    for (WCHAR ch : sz.Str()) {
        BYTE nByte = '?';
        WideToAnsiByte(CP_ACP, ch, &nByte);
        m_str.push_back(static_cast<char>(nByte));
    }
}

// Works like the wide GetBuffer: it grows only, and zero-fills the new tail.
char* CStringA::GetBuffer(int nMinLength) {
    size_t nKeep = m_str.size();
    if (nMinLength > 0 && static_cast<size_t>(nMinLength) > m_str.size()) m_str.resize(static_cast<size_t>(nMinLength));
    std::fill(m_str.begin() + static_cast<std::ptrdiff_t>(nKeep), m_str.end(), '\0');
    return m_str.data();
}

// Works like the wide ReleaseBuffer: a negative length cuts at the first zero byte, and an
// oversized length is ignored.
void CStringA::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0) {
        size_t nEnd = m_str.find('\0');
        if (nEnd != std::string::npos) m_str.resize(nEnd);
    } else if (static_cast<size_t>(nNewLength) <= m_str.size()) {
        m_str.resize(static_cast<size_t>(nNewLength));
    }
}
