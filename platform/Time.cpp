/*
 * Renders calendar times as UTF-16 text with the Windows strftime codes and CTimeSpan's own codes,
 * and supplies CTime's local-time conversions. The current time comes from GetTimeNow, which reads
 * a replaceable clock pointer, while local broken-down time always comes from localtime_r through
 * GetLocalTm. FormatTimeW hands the format to FormatInto, which turns each code into text from the
 * tm fields. For composite codes such as %c and %D, FormatInto re-enters itself with a fixed ASCII
 * format. CTime keeps only seconds and converts them to local time anew on each getter call.
 */
#include "platform/Time.h"

#include <atomic>
#include <string>

namespace {

// Atomic so that a store by SetTimeSource and loads by GetTimeNow on other threads never tear;
// null means the system clock.
std::atomic<PFN_TIME_SOURCE> s_pfnTimeSource{nullptr};

// Indexed through Name by tm_wday, with Sunday at 0.
const char* const s_aszDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const s_aszDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Indexed through Name by tm_mon, with January at 0.
const char* const s_aszMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const s_aszMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

// Widens byte by byte, so only ASCII comes out as the same characters; the fixed names and formats
// here are ASCII.
void AppendAscii(std::u16string& szOut, const char* sz) {
    while (*sz != 0) szOut.push_back(static_cast<char16_t>(static_cast<unsigned char>(*sz++)));
}

// An out-of-range field, such as tm_wday 7 or tm_mon -1, yields "?" instead of reading past the
// table.
const char* Name(const char* const* aszNames, int nCount, int nIndex) {
    return nIndex >= 0 && nIndex < nCount ? aszNames[nIndex] : "?";
}

// A number with at least nDigits digits, or without leading zeros when bNoPad.
void AppendNumber(std::u16string& szOut, long long nValue, int nDigits, bool bNoPad, char chPad = '0') {
    // The sign goes before the padding, so -3 with two digits gives "-03". The value 7 gives "07",
    // or "7" with bNoPad, or " 7" with chPad ' ' as %e passes it.
    std::string szNum = std::to_string(nValue < 0 ? -nValue : nValue);
    if (nValue < 0) szOut.push_back(u'-');
    if (!bNoPad) {
        for (int i = static_cast<int>(szNum.size()); i < nDigits; i++) szOut.push_back(static_cast<char16_t>(chPad));
    }
    AppendAscii(szOut, szNum.c_str());
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeapYear(long long nYear) { return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0; }

// ISO 8601 week number and its year: weeks begin on Monday, week 1 holds the year's first Thursday.
void IsoWeek(const struct tm& xTm, long long& nIsoYear, int& nWeek) {
    long long nYear = 1900LL + xTm.tm_year;
    int nWeekday = (xTm.tm_wday + 6) % 7;  // Monday 0
    // tm_yday and this Monday-based weekday are both zero-based, so the usual (ordinal - weekday +
    // 10) / 7 keeps its form. Example: 1 January 2021 is a Friday, so weekday is 4 and (0 - 4 +
    // 10) / 7 = 0, which places the day in the previous year's last week.
    int nWeekNo = (xTm.tm_yday - nWeekday + 10) / 7;
    if (nWeekNo < 1) {
        nYear--;
        int nDaysPrev = IsLeapYear(nYear) ? 366 : 365;
        // Counts the day from the start of the previous year. For that example 2020 has 366 days,
        // and (0 + 366 - 4 + 10) / 7 = 53 gives week 53 of 2020.
        nWeekNo = (xTm.tm_yday + nDaysPrev - nWeekday + 10) / 7;
    } else {
        int nDays = IsLeapYear(nYear) ? 366 : 365;
        // Example: 31 December 2024 is a Tuesday with yday 365 and weekday 1. Since 365 - 1 + 3 =
        // 367 >= 366, the day is week 1 of 2025.
        if (xTm.tm_yday - nWeekday + 3 >= nDays) {  // its Thursday lies in the next year
            nYear++;
            nWeekNo = 1;
        }
    }
    nIsoYear = nYear;
    nWeek = nWeekNo;
}

// Declared ahead because FormatAscii and FormatInto call each other.
void FormatInto(std::u16string& szOut, const char16_t* p, const struct tm& xTm, int nDepth);

// Widens a fixed composite format and formats it one level deeper, so %c, %D, %x and the like
// reuse the single-code cases.
void FormatAscii(std::u16string& szOut, const char* sz, const struct tm& xTm, int nDepth) {
    std::u16string szFormat;
    AppendAscii(szFormat, sz);
    FormatInto(szOut, szFormat.c_str(), xTm, nDepth + 1);
}

void FormatInto(std::u16string& szOut, const char16_t* p, const struct tm& xTm, int nDepth) {
    if (nDepth > 2) return;  // only the fixed composite codes nest, and never deeper
    const long long nYear = 1900LL + xTm.tm_year;
    while (*p != 0) {
        if (*p != u'%') {
            szOut.push_back(*p++);
            continue;
        }
        // pStart keeps the '%' so that an unknown code, or a format that ends right after '%' or a
        // flag, is copied as written with its flags: "%#" at the end stays "%#".
        const char16_t* pStart = p++;
        bool bAlt = false;
        // '#' drops the padding of numbers and selects the long forms of %c and %x.
        if (*p == u'#') bAlt = true, p++;
        if (*p == u'E' || *p == u'O') p++;  // locale modifiers: same as without in the C locale
        const char16_t ch = *p;
        if (ch == 0) {
            szOut.append(pStart, p);
            break;
        }
        p++;
        switch (ch) {
            case u'a':
                AppendAscii(szOut, Name(s_aszDayShort, 7, xTm.tm_wday));
                break;
            case u'A':
                AppendAscii(szOut, Name(s_aszDayLong, 7, xTm.tm_wday));
                break;
            case u'b':
            case u'h':
                AppendAscii(szOut, Name(s_aszMonthShort, 12, xTm.tm_mon));
                break;
            case u'B':
                AppendAscii(szOut, Name(s_aszMonthLong, 12, xTm.tm_mon));
                break;
            case u'c':
                // The long form uses %#d, so the day appears without a leading zero.
                FormatAscii(szOut, bAlt ? "%A, %B %#d, %Y, %H:%M:%S" : "%m/%d/%y %H:%M:%S", xTm, nDepth);
                break;
            case u'C':
                // Truncating division: 2024 gives 20.
                AppendNumber(szOut, nYear / 100, 2, bAlt);
                break;
            case u'd':
                AppendNumber(szOut, xTm.tm_mday, 2, bAlt);
                break;
            case u'D':
                FormatAscii(szOut, "%m/%d/%y", xTm, nDepth);
                break;
            case u'e':
                AppendNumber(szOut, xTm.tm_mday, 2, bAlt, ' ');
                break;
            case u'F':
                FormatAscii(szOut, "%Y-%m-%d", xTm, nDepth);
                break;
            case u'g':
            case u'G':
            case u'V': {
                long long nIsoYear = 0;
                int nWeek = 0;
                IsoWeek(xTm, nIsoYear, nWeek);
                if (ch == u'V')
                    AppendNumber(szOut, nWeek, 2, bAlt);
                else if (ch == u'g')
                    AppendNumber(szOut, nIsoYear % 100, 2, bAlt);
                else
                    AppendNumber(szOut, nIsoYear, 4, bAlt);
                break;
            }
            case u'H':
                AppendNumber(szOut, xTm.tm_hour, 2, bAlt);
                break;
            case u'I':
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                AppendNumber(szOut, xTm.tm_hour % 12 == 0 ? 12 : xTm.tm_hour % 12, 2, bAlt);
                break;
            case u'j':
                AppendNumber(szOut, xTm.tm_yday + 1, 3, bAlt);
                break;
            case u'm':
                AppendNumber(szOut, xTm.tm_mon + 1, 2, bAlt);
                break;
            case u'M':
                AppendNumber(szOut, xTm.tm_min, 2, bAlt);
                break;
            case u'n':
                szOut.push_back(u'\n');
                break;
            case u'p':
                AppendAscii(szOut, xTm.tm_hour < 12 ? "AM" : "PM");
                break;
            case u'r':
                FormatAscii(szOut, "%I:%M:%S %p", xTm, nDepth);
                break;
            case u'R':
                FormatAscii(szOut, "%H:%M", xTm, nDepth);
                break;
            case u'S':
                AppendNumber(szOut, xTm.tm_sec, 2, bAlt);
                break;
            case u't':
                szOut.push_back(u'\t');
                break;
            case u'T':
            case u'X':
                FormatAscii(szOut, "%H:%M:%S", xTm, nDepth);
                break;
            case u'u':
                // ISO weekday numbering runs from Monday 1 to Sunday 7.
                AppendNumber(szOut, xTm.tm_wday == 0 ? 7 : xTm.tm_wday, 1, bAlt);
                break;
            case u'U':
                // Weeks start on Sunday, and days before the year's first Sunday form week 0.
                // Example: 1 January on a Saturday (yday 0, wday 6) gives (0 + 7 - 6) / 7 = 0, and
                // the Sunday after it gives (1 + 7 - 0) / 7 = 1.
                AppendNumber(szOut, (xTm.tm_yday + 7 - xTm.tm_wday) / 7, 2, bAlt);
                break;
            case u'w':
                AppendNumber(szOut, xTm.tm_wday, 1, bAlt);
                break;
            case u'W':
                // The same count with weeks starting on Monday, where (wday + 6) % 7 makes Monday
                // 0.
                AppendNumber(szOut, (xTm.tm_yday + 7 - (xTm.tm_wday + 6) % 7) / 7, 2, bAlt);
                break;
            case u'x':
                FormatAscii(szOut, bAlt ? "%A, %B %#d, %Y" : "%m/%d/%y", xTm, nDepth);
                break;
            case u'y':
                // Adding 100 before the second modulo keeps the result in 0..99 for years before
                // 0: year -5 gives 95.
                AppendNumber(szOut, ((nYear % 100) + 100) % 100, 2, bAlt);
                break;
            case u'Y':
                AppendNumber(szOut, nYear, 4, bAlt);
                break;
            case u'z': {
                // tm_gmtoff is the glibc and BSD field for seconds east of UTC. Example: -19800
                // writes '-', then 5 hours and 30 minutes, giving "-0530"; leftover seconds of an
                // offset are dropped.
                long nOffset = xTm.tm_gmtoff;
                szOut.push_back(nOffset < 0 ? u'-' : u'+');
                if (nOffset < 0) nOffset = -nOffset;
                AppendNumber(szOut, nOffset / 3600, 2, false);
                AppendNumber(szOut, nOffset / 60 % 60, 2, false);
                break;
            }
            case u'Z':
                // When tm_zone is null, nothing is written.
                if (xTm.tm_zone != nullptr) AppendAscii(szOut, xTm.tm_zone);
                break;
            case u'%':
                szOut.push_back(u'%');
                break;
            default:
                szOut.append(pStart, p);
                break;
        }
    }
}

}  // namespace

void SetTimeSource(PFN_TIME_SOURCE pfnSource) { s_pfnTimeSource.store(pfnSource); }

time_t GetTimeNow() {
    PFN_TIME_SOURCE pfn = s_pfnTimeSource.load();
    return pfn != nullptr ? pfn() : time(nullptr);
}

BOOL GetLocalTm(time_t nTime, struct tm* pTm) {
    if (pTm == nullptr) return FALSE;
    // localtime_r fills the caller's struct instead of a shared one, so threads may call this at
    // the same time; it returns null when the time cannot be represented.
    return localtime_r(&nTime, pTm) != nullptr;
}

CString FormatTimeW(LPCWSTR szFormat, const struct tm& xTm) {
    std::u16string szOut;
    if (szFormat != nullptr) FormatInto(szOut, szFormat, xTm, 0);
    return CString(std::move(szOut));
}

CString CTimeSpan::Format(LPCWSTR szFormat) const {
    std::u16string szOut;
    if (szFormat == nullptr) return CString();
    for (const char16_t* p = szFormat; *p != 0; p++) {
        // A '%' as the last character is copied as it stands instead of being paired with the
        // terminator.
        if (*p != u'%' || p[1] == 0) {
            szOut.push_back(*p);
            continue;
        }
        switch (*++p) {
            case u'D':
                // Days get no padding, and the other fields are taken modulo their unit. Example:
                // 93784 seconds with "%D %H:%M:%S" gives "1 02:03:04".
                AppendNumber(szOut, GetDays(), 1, false);
                break;
            case u'H':
                AppendNumber(szOut, GetHours(), 2, false);
                break;
            case u'M':
                AppendNumber(szOut, GetMinutes(), 2, false);
                break;
            case u'S':
                AppendNumber(szOut, GetSeconds(), 2, false);
                break;
            case u'%':
                szOut.push_back(u'%');
                break;
            default:
                szOut.push_back(u'%');
                szOut.push_back(*p);
                break;
        }
    }
    return CString(std::move(szOut));
}

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
    struct tm xTm = {};
    xTm.tm_year = nYear - 1900;
    xTm.tm_mon = nMonth - 1;
    xTm.tm_mday = nDay;
    xTm.tm_hour = nHour;
    xTm.tm_min = nMin;
    xTm.tm_sec = nSec;
    // Any positive nDST means daylight time, following tm_isdst's three states.
    xTm.tm_isdst = nDST < 0 ? -1 : (nDST > 0 ? 1 : 0);
    // mktime reads the fields as local time and normalizes ones out of range, so a 32nd day rolls
    // into the next month. Its -1 failure result is stored as 0.
    time_t nTime = mktime(&xTm);
    m_nTime = nTime == static_cast<time_t>(-1) ? 0 : nTime;
}

BOOL CTime::GetLocalTm(struct tm* pTm) const { return ::GetLocalTm(m_nTime, pTm); }

namespace {
struct tm LocalOf(time_t nTime) {
    struct tm xTm = {};
    // If the conversion fails, xTm stays zeroed, so GetYear then reports 1900, GetMonth 1 and
    // GetDay 0.
    GetLocalTm(nTime, &xTm);
    return xTm;
}
}  // namespace

// Each getter converts the whole time again; reading several fields from one tm filled by
// GetLocalTm needs only one conversion.
int CTime::GetYear() const { return LocalOf(m_nTime).tm_year + 1900; }
int CTime::GetMonth() const { return LocalOf(m_nTime).tm_mon + 1; }
int CTime::GetDay() const { return LocalOf(m_nTime).tm_mday; }
int CTime::GetHour() const { return LocalOf(m_nTime).tm_hour; }
int CTime::GetMinute() const { return LocalOf(m_nTime).tm_min; }
int CTime::GetSecond() const { return LocalOf(m_nTime).tm_sec; }
// Adding 1 gives Sunday 1 through Saturday 7.
int CTime::GetDayOfWeek() const { return LocalOf(m_nTime).tm_wday + 1; }

CString CTime::Format(LPCWSTR szFormat) const {
    struct tm xTm = {};
    // Converting first means a time that cannot be represented gives an empty string, not text
    // filled in from a zeroed tm.
    if (!GetLocalTm(&xTm)) return CString();
    return FormatTimeW(szFormat, xTm);
}
