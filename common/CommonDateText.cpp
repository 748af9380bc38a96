// Readers of date and time texts and the arithmetic on them (declared in common/CommonDate.h).
#include "common/CommonDate.h"

#include "platform/TextRead.h"

#include <ctime>

namespace {

// Space and the control characters tab to carriage return (9-13) are the blanks that _wtoi skips
// before a number.
bool IsBlank(WCHAR ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); }

// A number field as _wtoi reads it. FALSE when no digit follows the blanks and the sign: _wtoi
// reads such a field as 0, which would let "ab:cd" pass for midnight.
BOOL ReadField(const CString& szField, int* pnValue) {
    *pnValue = _wtoi(szField);
    const std::u16string& sz = szField.Str();
    size_t i = 0;
    while (i < sz.size() && IsBlank(sz[i])) i++;
    // A single sign may stand before the digits; a field of "+" or "-" alone is refused.
    if (i < sz.size() && (sz[i] == u'+' || sz[i] == u'-')) i++;
    return i < sz.size() && sz[i] >= u'0' && sz[i] <= u'9';
}

BOOL InRange(int nValue, int nLow, int nHigh) { return nValue >= nLow && nValue <= nHigh; }

void SetInt(int* pnOut, int nValue) {
    if (pnOut != nullptr) *pnOut = nValue;
}

// Minutes of the day of an "H:MM" / "HH:MM" text.
BOOL ReadMinutes(const CString& szText, int* pnMinutes) {
    int nHour = 0, nMinute = 0;
    // "7:30" gives 7 * 60 + 30 = 450.
    if (!ParseHourMinute(szText, &nHour, &nMinute)) return FALSE;
    *pnMinutes = nHour * 60 + nMinute;
    return TRUE;
}

// The moment a date-and-time text names, in local time with daylight time decided by the
// system; a day beyond the month's end counts on into the next month.
BOOL ReadMoment(const CString& szDateTime, time_t* pnMoment) {
    CString szDate, szTime;
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    // The split fails when 'T' is not at index 10. The time part is everything from index 11 on,
    // so trailing characters make ParseTimeText refuse it.
    if (!SplitIsoDateTime(szDateTime, &szDate, &szTime, nullptr, nullptr)) return FALSE;
    if (!ParseTimeText(szTime, &nHour, &nMinute, &nSecond, nullptr)) return FALSE;
    // ParseIsoDate accepts any ten characters and reads a field without digits as 0. The range
    // checks below catch that: "abcd" as the year gives 0, which is below 1970.
    if (!ParseIsoDate(szDate, &nDay, &nMonth, &nYear)) return FALSE;
    if (nYear < 1970 || !InRange(nMonth, 1, 12) || !InRange(nDay, 1, 31) || !InRange(nHour, 0, 23) ||
        !InRange(nMinute, 0, 59) || !InRange(nSecond, 0, 59))
        return FALSE;
    struct tm xTm = {};
    xTm.tm_year = nYear - 1900;
    xTm.tm_mon = nMonth - 1;
    xTm.tm_mday = nDay;
    xTm.tm_hour = nHour;
    xTm.tm_min = nMinute;
    xTm.tm_sec = nSecond;
    // tm_isdst of -1 lets mktime decide whether daylight time applied at that moment, so a summer
    // time is not read one hour off.
    xTm.tm_isdst = -1;
    const time_t nMoment = mktime(&xTm);
    // mktime returns -1 for a moment it cannot represent.
    if (nMoment == static_cast<time_t>(-1)) return FALSE;
    *pnMoment = nMoment;
    return TRUE;
}

// Whole hours from the moment to now (toward zero), in days.
double DaysUntilNow(time_t nMoment, CTimeSpan* pSpan) {
    // The span is negative for a moment in the future. GetTotalHours drops the minutes, so 47 h 59
    // min counts as 47 / 24 = 1.958 days.
    const CTimeSpan xSpan = CTime::GetCurrentTime() - CTime(nMoment);
    if (pSpan != nullptr) *pSpan = xSpan;
    return static_cast<double>(xSpan.GetTotalHours()) / 24.0;
}

}  // namespace

BOOL ParseHourMinute(CString szText, int* pnHour, int* pnMinute) {
    const int nLength = szText.GetLength();
    // The accepted forms are "7:05", "07:05" and "12:5"; "123:4" has the right length but its
    // colon at index 3.
    if (nLength != 4 && nLength != 5) return FALSE;
    const int nColon = szText.Find(u':');
    if (nColon != 1 && nColon != 2) return FALSE;
    int nHour = 0, nMinute = 0;
    // Find gives the first colon, so a second colon stays in the minute field, where _wtoi stops
    // at it: "1:2:" reads as 01:02.
    if (!ReadField(szText.Left(nColon), &nHour) || !ReadField(szText.Mid(nColon + 1), &nMinute)) return FALSE;
    if (!InRange(nHour, 0, 23) || !InRange(nMinute, 0, 59)) return FALSE;
    SetInt(pnHour, nHour);
    SetInt(pnMinute, nMinute);
    return TRUE;
}

BOOL ParseTimeText(CString szText, int* pnHour, int* pnMinute, int* pnSecond, int* pnSecondsOfDay) {
    szText.Trim();
    int nHour = 0, nMinute = 0, nSecond = 0;
    BOOL bOk = TRUE;
    // Texts longer than five characters are the form with seconds. Five or fewer go to
    // ParseHourMinute, which refuses the empty text.
    if (szText.GetLength() > 5) {
        if (szText.GetLength() != 7 && szText.GetLength() != 8) return FALSE;
        // A seven-character text gets a leading zero, so "7:05:09" is read as "07:05:09" at fixed
        // places.
        if (szText.GetLength() == 7) szText.Insert(0, u'0');
        // Each ReadField runs before && looks at bOk, so all three numbers are read, and later
        // written out, even after the colon check failed.
        bOk = szText.Find(u':') == 2 && szText.Find(u':', 3) == 5;
        bOk = ReadField(szText.Mid(0, 2), &nHour) && bOk;
        bOk = ReadField(szText.Mid(3, 2), &nMinute) && bOk;
        bOk = ReadField(szText.Mid(6, 2), &nSecond) && bOk;
        bOk = bOk && InRange(nHour, 0, 23) && InRange(nMinute, 0, 59) && InRange(nSecond, 0, 59);
    } else if (!ParseHourMinute(szText, &nHour, &nMinute)) {
        return FALSE;
    }
    SetInt(pnHour, nHour);
    SetInt(pnMinute, nMinute);
    SetInt(pnSecond, nSecond);
    // 01:02:03 gives 3600 + 120 + 3 = 3723 seconds.
    SetInt(pnSecondsOfDay, nHour * 3600 + nMinute * 60 + nSecond);
    return bOk;
}

BOOL ParseDateText(CString szText, int* pnDay, int* pnMonth, int* pnYear) {
    szText.Trim();
    if (szText.GetLength() < 6) return FALSE;
    // The day runs up to the first dot and the month up to the second. The second dot must stand
    // at index 3 or later, so "1..2024" is refused.
    const int nFirst = szText.Find(u'.');
    if (nFirst < 1) return FALSE;
    const int nSecond = szText.Find(u'.', nFirst + 1);
    if (nSecond < 3) return FALSE;
    int nDay = 0, nMonth = 0, nYear = 0;
    // Here too each field is read before the earlier result is tested, so all three numbers are
    // filled in.
    BOOL bOk = ReadField(szText.Left(nFirst), &nDay) && InRange(nDay, 0, 31);
    bOk = ReadField(szText.Mid(nFirst + 1, nSecond - nFirst - 1), &nMonth) && InRange(nMonth, 0, 12) && bOk;
    bOk = ReadField(szText.Mid(nSecond + 1), &nYear) && InRange(nYear, 0, 2999) && bOk;
    // This is applied even when a check failed: "1.2.24" gives 2024, while 99 stays the year 99.
    if (nYear < 99) nYear += 2000;
    SetInt(pnDay, nDay);
    SetInt(pnMonth, nMonth);
    SetInt(pnYear, nYear);
    return bOk;
}

BOOL ParseIsoDate(CString szText, int* pnDay, int* pnMonth, int* pnYear) {
    if (szText.GetLength() != 10) return FALSE;
    // The fields sit at fixed places: year 0-3, month 5-6, day 8-9. The separators are not looked
    // at.
    SetInt(pnDay, _wtoi(szText.Mid(8, 2)));
    SetInt(pnMonth, _wtoi(szText.Mid(5, 2)));
    SetInt(pnYear, _wtoi(szText.Mid(0, 4)));
    return TRUE;
}

BOOL RoundTimeToMinute(CString szText, BOOL bFromDateTime, CString* pszResult) {
    // In a date-and-time text the time is the eight characters after the 'T' at index 10.
    CString szTime = bFromDateTime ? szText.Mid(11, 8) : szText;
    if (szTime.GetLength() != 7 && szTime.GetLength() != 8) return FALSE;
    if (szTime.GetLength() == 7) szTime.Insert(0, u'0');
    int nHour = 0, nMinute = 0, nSecond = 0;
    if (!ReadField(szTime.Mid(6, 2), &nSecond) || !InRange(nSecond, 0, 59)) return FALSE;
    if (szTime.Find(u':') != 2) return FALSE;
    if (!ReadField(szTime.Mid(0, 2), &nHour) || !InRange(nHour, 0, 23)) return FALSE;
    if (!ReadField(szTime.Mid(3, 2), &nMinute) || !InRange(nMinute, 0, 59)) return FALSE;
    // 30 seconds or more rounds up, carrying into the hour and past midnight: 23:59:30 gives
    // "00:00", and 12:34:29 gives "12:34".
    if (nSecond >= 30 && ++nMinute == 60) {
        nMinute = 0;
        if (++nHour == 24) nHour = 0;
    }
    if (pszResult != nullptr) pszResult->Format(u"%02i:%02i", nHour, nMinute);
    return TRUE;
}

BOOL SplitIsoDateTime(CString szText, CString* pszDatePart, CString* pszTimePart, CString* pszDateText,
                      CString* pszHourMinute) {
    szText.Trim();
    // The 'T' is only tested at the end, so the parts below are written even for a text that then
    // fails.
    const int nT = szText.Find(u'T');
    const CString szDate = szText.Left(10);
    if (pszDatePart != nullptr) *pszDatePart = szDate;
    int nDay = 0, nMonth = 0, nYear = 0;
    if (!ParseIsoDate(szDate, &nDay, &nMonth, &nYear)) return FALSE;
    if (pszDateText != nullptr) pszDateText->Format(u"%02i.%02i.%4i", nDay, nMonth, nYear);
    if (pszTimePart != nullptr) *pszTimePart = szText.Mid(11);
    BOOL bRounded = TRUE;
    // The time part is everything from index 11 on. A text with characters after the seconds
    // therefore fails here, but only when the rounded time is asked for.
    if (pszHourMinute != nullptr) bRounded = RoundTimeToMinute(szText.Mid(11), FALSE, pszHourMinute);
    return nT == 10 && bRounded;
}

BOOL MakeIsoDateTime(CString szTime, CString szDate, CString* pszResult) {
    int nDay = 0, nMonth = 0, nYear = 0, nHour = 0, nMinute = 0, nSecond = 0;
    // The date is read first; a failing date leaves the time unread.
    if (!ParseDateText(szDate, &nDay, &nMonth, &nYear)) return FALSE;
    if (!ParseTimeText(szTime, &nHour, &nMinute, &nSecond, nullptr)) return FALSE;
    if (pszResult != nullptr)
        pszResult->Format(u"%4i-%02i-%02iT%02i:%02i:%02i", nYear, nMonth, nDay, nHour, nMinute, nSecond);
    return TRUE;
}

BOOL ShiftTimeText(CString szTime, CString szShift, CString* pszResult) {
    ASSERT(pszResult != nullptr);
    if (pszResult == nullptr) return FALSE;
    int nSign = 1;
    CString szAmount;
    // Six characters must begin with a sign. Five characters are a shift forward without a sign.
    if (szShift.GetLength() == 6) {
        if (szShift[0] == u'+')
            nSign = 1;
        else if (szShift[0] == u'-')
            nSign = -1;
        else
            return FALSE;
        szAmount = szShift.Right(5);
    } else if (szShift.GetLength() == 5) {
        szAmount = szShift;
    } else {
        return FALSE;
    }
    int nTime = 0, nAmount = 0;
    // Both texts go through ParseHourMinute, so the shift is at most 23:59.
    if (!ReadMinutes(szTime, &nTime) || !ReadMinutes(szAmount, &nAmount)) return FALSE;
    int nTotal = nTime + nSign * nAmount;
    // The sum lies between -1439 and 2878, so one addition of 1440 lifts any negative total and %
    // 24 folds totals past midnight. "00:30" shifted by "-01:00" gives -30 + 1440 = 1410, "23:30";
    // "23:30" shifted by "+01:00" gives 1470, "00:30".
    if (nTotal < 0) nTotal += 1440;
    pszResult->Format(u"%02i:%02i", (nTotal / 60) % 24, nTotal % 60);
    return TRUE;
}

int IsTimeInInterval(CString szTime, CString szFrom, CString szTo) {
    int nTime = 0, nFrom = 0, nTo = 0;
    if (!ReadMinutes(szTime, &nTime) || !ReadMinutes(szFrom, &nFrom) || !ReadMinutes(szTo, &nTo)) return -1;
    // From 22:00 to 06:00 runs over midnight: 23:00 gives 1 and 12:00 gives 0. Equal ends admit
    // only that one minute.
    if (nFrom <= nTo) return nFrom <= nTime && nTime <= nTo ? 1 : 0;
    return nFrom <= nTime || nTime <= nTo ? 1 : 0;  // over midnight
}

double GetDaysSinceIsoDateTime(CString szDateTime, CTimeSpan* pElapsed) {
    time_t nMoment = 0;
    if (!ReadMoment(szDateTime, &nMoment)) return -1.0;
    // A moment in the future gives a negative count of days.
    return DaysUntilNow(nMoment, pElapsed);
}

CString AddDaysToIsoDateTime(int nDays, CString szDateTime, BOOL* pbReached, CString* pszDateText, BOOL* pbOk) {
    // Both flags start FALSE, so every early return leaves them FALSE.
    if (pbReached != nullptr) *pbReached = FALSE;
    if (pbOk != nullptr) *pbOk = FALSE;
    time_t nMoment = 0;
    // The day count stays within what a 32-bit count of seconds can carry.
    if (nDays < -24855 || nDays > 24855 || !ReadMoment(szDateTime, &nMoment)) return CString();
    // Each day adds 86400 seconds. Across a change of daylight time, the local clock hour of the
    // result therefore moves by that change.
    const time_t nNew = nMoment + static_cast<time_t>(nDays) * 86400;
    struct tm xTm = {};
    if (!GetLocalTm(nNew, &xTm)) return CString();
    CString szTime, szDate, szResult;
    szTime.Format(u"%02i:%02i:%02i", xTm.tm_hour, xTm.tm_min, xTm.tm_sec);
    szDate.Format(u"%02i.%02i.%4i", xTm.tm_mday, xTm.tm_mon + 1, xTm.tm_year + 1900);
    // The new moment is written as date and time texts and read back through MakeIsoDateTime to
    // give the date-and-time form.
    if (!MakeIsoDateTime(szTime, szDate, &szResult)) return CString();
    // DaysUntilNow truncates to whole hours, so a moment less than an hour ahead gives 0 and
    // counts as reached.
    if (pbReached != nullptr) *pbReached = DaysUntilNow(nNew, nullptr) >= 0 ? TRUE : FALSE;
    if (pszDateText != nullptr) *pszDateText = szDate;
    if (pbOk != nullptr) *pbOk = TRUE;
    return szResult;
}
