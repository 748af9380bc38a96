#pragma once
// Wide text as the program knows it: UTF-16 in a std::u16string, with the members the
// program calls. Format follows the Windows C run time's printf conventions (see
// platform/Format.h); a CString passed to Format or to a logging call goes in as its text.

#include "platform/Format.h"
#include "platform/Types.h"

#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCWSTR sz);
    CString(LPCWSTR sz, int nLength);
    CString(WCHAR ch, int nRepeat = 1);
    CString(std::u16string_view sz) : m_str(sz) {}
    explicit CString(std::u16string&& sz) : m_str(std::move(sz)) {}
    // Bytes in the ANSI code page, as the Unicode framework converts them.
    explicit CString(LPCSTR sz);

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCWSTR sz);
    CString& operator=(WCHAR ch);

    CString& operator+=(const CString& sz);
    CString& operator+=(LPCWSTR sz);
    CString& operator+=(WCHAR ch);

    operator LPCWSTR() const { return m_str.c_str(); }
    LPCWSTR GetString() const { return m_str.c_str(); }
    const std::u16string& Str() const { return m_str; }
    std::u16string& Str() { return m_str; }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    WCHAR GetAt(int nIndex) const;
    void SetAt(int nIndex, WCHAR ch);
    WCHAR operator[](int nIndex) const { return GetAt(nIndex); }

    // Writable buffer of at least nMinLength units; ReleaseBuffer(-1) takes the length up
    // to the first zero.
    LPWSTR GetBuffer(int nMinLength = 0);
    LPWSTR GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);

    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString SpanIncluding(LPCWSTR szCharSet) const;
    CString SpanExcluding(LPCWSTR szCharSet) const;
    CString Tokenize(LPCWSTR szTokens, int& nStart) const;

    int Find(WCHAR ch, int nStart = 0) const;
    int Find(LPCWSTR sz, int nStart = 0) const;
    int ReverseFind(WCHAR ch) const;
    int FindOneOf(LPCWSTR szCharSet) const;

    int Compare(LPCWSTR sz) const;
    int CompareNoCase(LPCWSTR sz) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(WCHAR ch);
    CString& Trim(LPCWSTR szChars);
    CString& TrimLeft();
    CString& TrimLeft(WCHAR ch);
    CString& TrimLeft(LPCWSTR szChars);
    CString& TrimRight();
    CString& TrimRight(WCHAR ch);
    CString& TrimRight(LPCWSTR szChars);
    int Replace(WCHAR chOld, WCHAR chNew);
    int Replace(LPCWSTR szOld, LPCWSTR szNew);
    int Remove(WCHAR ch);
    int Insert(int nIndex, WCHAR ch);
    int Insert(int nIndex, LPCWSTR sz);
    int Delete(int nIndex, int nCount = 1);
    void Append(LPCWSTR sz) { *this += sz; }
    void AppendChar(WCHAR ch) { *this += ch; }

    // printf-style formatting; CString arguments are passed as their text.
    template <typename... Args>
    void Format(LPCWSTR szFormat, const Args&... args) {
        m_str.clear();
        FormatAppendW(m_str, szFormat, FormatArg(args)...);
    }
    template <typename... Args>
    void AppendFormat(LPCWSTR szFormat, const Args&... args) {
        FormatAppendW(m_str, szFormat, FormatArg(args)...);
    }
    void FormatV(LPCWSTR szFormat, va_list args);
    void AppendFormatV(LPCWSTR szFormat, va_list args);

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.Compare(b) == 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCWSTR b);
    friend CString operator+(LPCWSTR a, const CString& b);
    friend CString operator+(const CString& a, WCHAR b);
    friend CString operator+(WCHAR a, const CString& b);

private:
    std::u16string m_str;
};

// What a CString becomes when it is passed to a printf-style call.
inline LPCWSTR FormatArg(const CString& sz) { return sz.GetString(); }

// Bytes, as the framework's narrow string.
class CStringA {
public:
    CStringA() = default;
    CStringA(const char* sz) : m_str(sz != nullptr ? sz : "") {}
    CStringA(const char* sz, int nLength) : m_str(sz, static_cast<size_t>(nLength)) {}
    CStringA(std::string_view sz) : m_str(sz) {}
    // Wide text through the ANSI code page.
    explicit CStringA(const CString& sz);

    operator const char*() const { return m_str.c_str(); }
    const char* GetString() const { return m_str.c_str(); }
    const std::string& Str() const { return m_str; }
    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    char GetAt(int nIndex) const { return m_str.at(static_cast<size_t>(nIndex)); }
    char* GetBuffer(int nMinLength = 0);
    void ReleaseBuffer(int nNewLength = -1);
    CStringA& operator+=(const char* sz) {
        m_str += sz != nullptr ? sz : "";
        return *this;
    }
    CStringA& operator+=(char ch) {
        m_str.push_back(ch);
        return *this;
    }
    template <typename... Args>
    void Format(const char* szFormat, const Args&... args) {
        m_str.clear();
        FormatAppendA(m_str, szFormat, FormatArg(args)...);
    }
    friend bool operator==(const CStringA& a, const CStringA& b) { return a.m_str == b.m_str; }

private:
    std::string m_str;
};

inline const char* FormatArg(const CStringA& sz) { return sz.GetString(); }

// Length of a zero-terminated wide text (0 for null).
size_t WideLength(LPCWSTR sz);
