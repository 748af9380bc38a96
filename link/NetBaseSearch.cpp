// The network-converter discovery: a worker broadcasts a request to UDP port 20034, listens there
// for a few seconds and keeps every answer of the converters' network module; texts and counts
// of the records found.

#include "link/NetBaseSearch.h"

#include "link/NetBase.h"
#include "common/CommonHex.h"
#include "common/CommonMath.h"
#include "common/CommonNet.h"
#include "common/CommonSystem.h"
#include "common/SysOut.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace {

typedef CList<OrvNetInfo, OrvNetInfo&> COrvNetList;

const BYTE g_xRequest[ORVNET_REQUEST_LENGTH] = {
    0x42, 0x55, 0x52, 0x4E, 0x52, 0xE3, 0x12, 0x00, 0xC8, 0xE5, 0x12, 0x00, 0x57, 0x04, 0x39, 0x7E,  //
    0xD0, 0xB4, 0x36, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0xCB, 0xB4, 0x36, 0x7E, 0x0C, 0xB5, 0x36, 0x7E,  //
    0x60, 0xBC, 0x68, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0xB5, 0x36, 0x7E,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x64, 0xE4, 0x12, 0x00, 0x73, 0xE4, 0x90, 0x7C, 0x38, 0xE4, 0x12, 0x00, 0x18, 0x00, 0x00, 0x00,  //
    0x60, 0xBC, 0x68, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x9C, 0x9A, 0x40, 0x00, 0x73, 0xB4, 0x36, 0x7E, 0x69, 0xBE, 0x36, 0x7E, 0x83, 0xBE, 0x36, 0x7E,  //
    0x8C, 0x03, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x74, 0xE4, 0x12, 0x00,  //
    0x64, 0xCE, 0x40, 0x00, 0x8C, 0x03, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x94, 0xE4, 0x12, 0x00,  //
    0x3A, 0x26, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11,
};

// The parts of an answer that identify the network module; no other byte is examined.
struct CAnswerPart {
    int m_nOffset;
    int m_nLength;
    const char* m_pBytes;
};
const CAnswerPart g_xAnswerParts[] = {
    {0, 5, "NETBR"},
    {153, 5, "SBL2E"},
    {158, 1, "\0"},
    {159, 29, "SBL2E Dual Serial-to-Ethernet"},
};

void SleepMs(int nMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds)); }

// Runs fn on the owner under the link's lock, unless the owner has let the run go; FALSE then.
template <typename Fn>
BOOL WithOwner(COrvNetSearchLink& xLink, Fn fn) {
    std::lock_guard<std::mutex> xGuard(xLink.m_xLock);
    if (xLink.m_pOwner == nullptr) return FALSE;
    fn(*xLink.m_pOwner);
    return TRUE;
}

// TRUE when the owner has let the run go or asked it to stop by its flag.
BOOL StopAsked(COrvNetSearchLink& xLink) {
    BOOL bStop = FALSE;
    return !WithOwner(xLink, [&](CNetBase& xOwner) { bStop = xOwner.m_bStopSearch; }) || bStop;
}

// Up to ORVNET_ROUND_WAIT_MS for a datagram, in short steps, so that a run that has been let go
// or asked to stop ends well within the time its stop waits for it.
BOOL WaitForDatagram(SOCKET hSocket, COrvNetSearchLink& xLink, int* pnReadable) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    auto tEnd = steady_clock::now() + milliseconds(ORVNET_ROUND_WAIT_MS);
    for (;;) {
        auto nLeft = std::chrono::duration_cast<milliseconds>(tEnd - steady_clock::now()).count();
        UINT nStep = nLeft <= 0 ? 0u : static_cast<UINT>(nLeft < 100 ? nLeft : 100);
        int nReadable = 0;
        if (!CNetBase::IsReadible(hSocket, &nReadable, nStep)) return FALSE;
        if (nReadable || nStep == 0 || static_cast<long long>(nStep) >= nLeft || StopAsked(xLink)) {
            *pnReadable = nReadable;
            return TRUE;
        }
    }
}

void CopyList(const COrvNetList& xFrom, COrvNetList* pTo) {
    pTo->RemoveAll();
    for (POSITION pos = xFrom.GetHeadPosition(); pos != nullptr;) {
        OrvNetInfo xInfo = xFrom.GetNext(pos);
        pTo->AddTail(xInfo);
    }
}

// Broadcasts the request and learns the computer's own address; FALSE (logged) when a step failed.
BOOL BroadcastRequest(CString* pszMyIp) {
    SOCKET hBcast = INVALID_SOCKET;
    BOOL bOpenOk = CNetBase::OpenClientBcastSocket(ORVNET_SEARCH_PORT, &hBcast, FALSE);
    BOOL bSendOk =
        CNetBase::SendMsgToNet(&hBcast, u"255.255.255.255", ORVNET_SEARCH_PORT,
                               reinterpret_cast<const char*>(g_xRequest), ORVNET_REQUEST_LENGTH, nullptr, -1);
    BOOL bCloseOk = CNetBase::CloseSocket(&hBcast);
    BOOL bMyIpOk = GetLocalHostNameAndIp(pszMyIp, nullptr);
    if (bOpenOk && bSendOk && bCloseOk && bMyIpOk) return TRUE;
    WriteLnErrToLog(
        u"CNetBase::SearchOrvNetThread() - nepodarilo se odeslat broadcast "
        u"(bOpenSockOk=%i,bSendOk=%i,bCloseSockOk=%i,bGetMyIPOk=%i)!",
        bOpenOk ? 1 : 0, bSendOk ? 1 : 0, bCloseOk ? 1 : 0, bMyIpOk ? 1 : 0);
    return FALSE;
}

// One datagram from another computer: checked, and kept when it is an answer.
void TakeAnswer(const char* pData, int nLength, const CString& szSender, COrvNetList* pFound) {
    int nPosition = 0;
    int nExpected = 0;
    int nReceived = 0;
    if (!CheckOrvNetAnswer(pData, nLength, &nPosition, &nExpected, &nReceived)) {
        WriteLnWarnToLog(
            u"CNetBase::SearchOrvNetThread() - prisla odpoved z IP adresy %s, ale na pozici c. %i doslo k rozdilu mezi "
            u"ocekavanym znakem (%i) a prijatym (%i)!",
            szSender, nPosition, nExpected, nReceived);
        return;
    }
    if (pFound->GetCount() >= ORVNET_MAX_FOUND) return;
    WriteLnToLog(u"CNetBase::SearchOrvNetThread() - prisla ok odpoved delky %iB z IP adresy %s:\n%s", nLength, szSender,
                 BytesToHexText(reinterpret_cast<const BYTE*>(pData), nLength, FALSE));
    OrvNetInfo xInfo;
    xInfo.m_szIP = szSender;
    xInfo.m_szInfo = u"-";
    xInfo.m_nType = -1;
    xInfo.m_bLine1 = FALSE;
    xInfo.m_bLine2 = FALSE;
    xInfo.m_bSecondGen = FALSE;
    xInfo.m_nPort1 = -1;
    xInfo.m_nPort2 = -1;
    pFound->AddTail(xInfo);
}

// The rounds of listening, until no datagram came for the round limit or the stop flag is set;
// what was found up to then stays. FALSE when the run was let go meanwhile.
BOOL ListenForAnswers(SOCKET hSocket, COrvNetSearchLink& xLink, const CString& szMyIp, COrvNetList* pFound) {
    const int nRoundLimit = DivCeil(ORVNET_SEARCH_TIME_MS, ORVNET_ROUND_MS);
    char szBuffer[ORVNET_ANSWER_BUFFER_SIZE];
    for (int nRound = 0; nRound <= nRoundLimit;) {
        if (StopAsked(xLink)) return !xLink.m_bReleased;
        int nReadable = 0;
        if (!WaitForDatagram(hSocket, xLink, &nReadable)) {
            WriteErrToLog(u"CNetBase::SearchOrvNetThread() - nastala nejaka chyba v met. IsReadible()! Error kod: %i\n",
                          WSAGetLastError());
        }
        CString szSender;
        int nLength = -1;
        if (nReadable && CNetBase::ReadDatagram(&hSocket, szBuffer, sizeof(szBuffer), &szSender, &nLength) &&
            szSender != szMyIp) {
            nRound = 0;
            TakeAnswer(szBuffer, nLength, szSender, pFound);
        }
        SleepMs(ORVNET_ROUND_PAUSE_MS);
        nRound++;
    }
    return TRUE;
}

// Marks addresses that answered more than once. The second list receives every record, so that
// it holds all that were found; a record whose address answered once carries the remark that
// its detection is not supported.
void CheckFound(COrvNetList* pFound, COrvNetList* pChecked) {
    int nFound = static_cast<int>(pFound->GetCount());
    int nIndex = 0;
    for (POSITION pos = pFound->GetHeadPosition(); pos != nullptr;) {
        OrvNetInfo& xInfo = pFound->GetNext(pos);
        nIndex++;
        WriteLnToLog(u"CNetBase::SearchOrvNetThread() - nacitam web. stranku Tovanau IP %s (%i z %i)", xInfo.m_szIP,
                     nIndex, nFound);
        if (CNetBase::CountOrvNetIP(xInfo.m_szIP, pFound) >= 2) {
            xInfo.m_szInfo = u"duplicit IP!";
            xInfo.m_nType = 1;
            xInfo.m_bSecondGen = FALSE;
            xInfo.m_bLine1 = TRUE;
            xInfo.m_nPort1 = 23;
            pChecked->AddTail(xInfo);
        } else {
            OrvNetInfo xCopy = xInfo;
            xCopy.m_szInfo = u"detection not supported!";
            pChecked->AddTail(xCopy);
        }
    }
}

// One run for the link's owner. The owner is touched only through WithOwner; the sockets and
// the records found stay with the run until they are handed over at its end.
void RunOrvNetSearch(COrvNetSearchLink& xLink) {
    BOOL bOptA = FALSE;
    BOOL bOptB = FALSE;
    BOOL bGoOn = WithOwner(xLink, [&](CNetBase& xOwner) {
        xOwner.m_xOrvNetList.RemoveAll();
        xOwner.m_xOrvNetList2.RemoveAll();
        bOptA = xOwner.m_bSearchOptA;
        bOptB = xOwner.m_bSearchOptB;
    });
    COrvNetList xFound;
    COrvNetList xChecked;
    BOOL bListened = FALSE;
    CString szMyIp;
    SOCKET hSocket = INVALID_SOCKET;
    if (!bGoOn) {
        // Let go before it began.
    } else if (!CNetBase::CreateSocket(&hSocket, TRUE, 5000)) {
        WriteErrToLog(u"CNetBase::SearchOrvNetThread() - nelze vytvorit socket pro server! Error kod: %i\n",
                      WSAGetLastError());
    } else if (!WithOwner(xLink, [&](CNetBase& xOwner) { xOwner.m_hServerSocket = hSocket; })) {
        // Let go meanwhile.
    } else if (!CNetBase::ConnectForServer(hSocket, ORVNET_SEARCH_PORT, FALSE, 0)) {
        WriteErrToLog(
            u"CNetBase::SearchOrvNetThread() - nelze provest otevreni portu %i pro naslouchani! Error kod: %i\n",
            ORVNET_SEARCH_PORT, WSAGetLastError());
    } else if (BroadcastRequest(&szMyIp)) {
        bListened = ListenForAnswers(hSocket, xLink, szMyIp, &xFound);
    }
    CNetBase::CloseSocket(&hSocket);
    int nFound = bListened ? static_cast<int>(xFound.GetCount()) : 0;
    BOOL bChecked = FALSE;
    if (bListened && (bOptA || bOptB)) {
        CheckFound(&xFound, &xChecked);
        bChecked = TRUE;
    }
    if (bListened) {
        CNetBase::SortOrvNetList(&xFound);
        CNetBase::SortOrvNetList(&xChecked);
    }
    WithOwner(xLink, [&](CNetBase& xOwner) {
        if (bListened) {
            CopyList(xFound, &xOwner.m_xOrvNetList);
            CopyList(xChecked, &xOwner.m_xOrvNetList2);
            xOwner.m_nOrvNetFound = nFound;
            // Without the checking pass the second list stays empty: the result is the first.
            xOwner.m_pOrvNetResult = bChecked ? &xOwner.m_xOrvNetList2 : &xOwner.m_xOrvNetList;
        }
        xOwner.m_hServerSocket = INVALID_SOCKET;
        xOwner.m_bStopSearch = FALSE;
        xOwner.m_xSearchDone.SetEvent();
    });
    WriteLnToLog(u"CNetBase::SearchOrvNetThread() - nalezeno %i Tovanau", nFound);
}

CString LinePart(BOOL bPresent, int nPort, int nUsualPort, LPCWSTR szUsualName, BOOL bSpaced) {
    if (!bPresent) return CString();
    CString szPart = bSpaced ? u" :" : u":";
    if (nPort == nUsualPort) {
        szPart += szUsualName;
    } else if (nPort >= 0) {
        CString szPort;
        szPort.Format(u"%i", nPort);
        szPart += szPort;
    } else {
        szPart += u"?";
    }
    return szPart;
}

}  // namespace

const BYTE* GetOrvNetRequest() { return g_xRequest; }

BOOL CheckOrvNetAnswer(const char* pData, int nLength, int* pnPosition, int* pnExpected, int* pnReceived) {
    if (pData == nullptr || nLength < ORVNET_ANSWER_MIN_LENGTH) {
        if (pnPosition != nullptr) *pnPosition = -1;
        if (pnExpected != nullptr) *pnExpected = ORVNET_ANSWER_MIN_LENGTH;
        if (pnReceived != nullptr) *pnReceived = pData != nullptr && nLength > 0 ? nLength : 0;
        return FALSE;
    }
    const BYTE* pBytes = reinterpret_cast<const BYTE*>(pData);
    for (const CAnswerPart& xPart : g_xAnswerParts) {
        for (int i = 0; i < xPart.m_nLength; i++) {
            BYTE nExpected = static_cast<BYTE>(xPart.m_pBytes[i]);
            BYTE nReceived = pBytes[xPart.m_nOffset + i];
            if (nExpected == nReceived) continue;
            if (pnPosition != nullptr) *pnPosition = xPart.m_nOffset + i;
            if (pnExpected != nullptr) *pnExpected = nExpected;
            if (pnReceived != nullptr) *pnReceived = nReceived;
            return FALSE;
        }
    }
    return TRUE;
}

void CNetBase::StartOrvNetSearching(BOOL bOptA, BOOL bOptB) {
    // A run still going is stopped and let go first: its thread object is never deleted under it.
    if (m_pSearchThread != nullptr) KillOrvNetSearchThread();
    m_bSearchOptA = bOptA;
    m_bSearchOptB = bOptB;
    auto pLink = std::make_shared<COrvNetSearchLink>(this);
    auto* pRun = new COrvNetSearchRun{pLink};
    CWinThread* pThread = AfxBeginThread(SearchOrvNetThreadProc, pRun, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (pThread == nullptr) {
        delete pRun;
        WriteLnErrToLog(
            u"CNetBase::StartOrvNetSearching() - nepodarilo se vytvorit vlakno serveru pro hledani sitovych Tovana "
            u"prevodniku!");
        return;
    }
    pThread->m_bAutoDelete = FALSE;
    m_pSearchThread = pThread;
    m_pSearchLink = pLink;
    m_bStopSearch = FALSE;
    m_xSearchDone.ResetEvent();
    pThread->ResumeThread();
}

UINT CNetBase::SearchOrvNetThreadProc(LPVOID pParam) {
    std::unique_ptr<COrvNetSearchRun> pRun(static_cast<COrvNetSearchRun*>(pParam));
    if (!pRun || !pRun->m_pLink) return 0;
    RunOrvNetSearch(*pRun->m_pLink);
    return 1;
}

void CNetBase::SearchOrvNetThread() {
    if (!m_pSearchLink || m_pSearchLink->m_bReleased) m_pSearchLink = std::make_shared<COrvNetSearchLink>(this);
    std::shared_ptr<COrvNetSearchLink> pLink = m_pSearchLink;
    RunOrvNetSearch(*pLink);
}

void CNetBase::KillOrvNetSearchThread() {
    m_bStopSearch = TRUE;
    // A run sees the flag within a short step and ends as after its last round, its results and
    // its end signal included. Bounded wait; a thread that has not ended by then runs on
    // without the object.
    if (m_pSearchThread != nullptr) {
        StopThread(&m_pSearchThread, u"CNetBase::KillOrvNetSearchThread()", u"SearchOrvNetThread", 1200, FALSE);
    }
    if (m_pSearchLink) {
        std::lock_guard<std::mutex> xGuard(m_pSearchLink->m_xLock);
        m_pSearchLink->m_pOwner = nullptr;
        m_pSearchLink->m_bReleased = true;
        // A run still going closes its own socket.
        m_hServerSocket = INVALID_SOCKET;
    }
    m_pSearchLink.reset();
}

void CNetBase::SortOrvNetList(CList<OrvNetInfo, OrvNetInfo&>* pList) {
    if (pList == nullptr) return;
    BOOL bSwapped = TRUE;
    while (bSwapped) {
        bSwapped = FALSE;
        for (POSITION pos = pList->GetHeadPosition(); pos != nullptr;) {
            POSITION posNext = pos;
            OrvNetInfo& xFirst = pList->GetNext(posNext);
            if (posNext == nullptr) break;
            OrvNetInfo& xSecond = pList->GetAt(posNext);
            if (GetOrvNetInfoText(&xFirst, FALSE).Compare(GetOrvNetInfoText(&xSecond, FALSE)) > 0) {
                std::swap(xFirst, xSecond);
                bSwapped = TRUE;
            }
            pos = posNext;
        }
    }
}

int CNetBase::CountOrvNetIP(CString szAddress, CList<OrvNetInfo, OrvNetInfo&>* pList) {
    if (pList == nullptr) return -1;
    if (szAddress.IsEmpty()) return 0;
    int nCount = 0;
    for (POSITION pos = pList->GetHeadPosition(); pos != nullptr;) {
        if (pList->GetNext(pos).m_szIP == szAddress) nCount++;
    }
    return nCount;
}

CString CNetBase::GetOrvNetInfoText(const OrvNetInfo* pInfo, BOOL bSpaced) {
    if (pInfo == nullptr) return CString(u"?");
    CString szText = pInfo->m_szIP;
    if (pInfo->m_nType != 1) {
        if (bSpaced) szText += u" ";
        return szText;
    }
    if (!pInfo->m_bSecondGen) {
        if (pInfo->m_nPort1 == 23 || pInfo->m_nPort1 < 0) return szText;
        szText.Format(u"%s:%i", pInfo->m_szIP, pInfo->m_nPort1);
        return szText;
    }
    szText += LinePart(pInfo->m_bLine1, pInfo->m_nPort1, 23, u"DALI1", bSpaced);
    szText += LinePart(pInfo->m_bLine2, pInfo->m_nPort2, 24, u"DALI2", bSpaced);
    return szText;
}

CString CNetBase::GetOrvNetIPList(CList<OrvNetInfo, OrvNetInfo&>* pList) {
    CString szText;
    if (pList == nullptr) return szText;
    for (POSITION pos = pList->GetHeadPosition(); pos != nullptr;) {
        if (pos != pList->GetHeadPosition()) szText += u", ";
        szText += pList->GetNext(pos).m_szIP;
    }
    return szText;
}

CString CNetBase::GetConverterTypeName(int nType, BOOL bSecondGen) {
    switch (nType) {
        case 0:
            return CString(u"Rumbel");
        case 1:
            return CString(bSecondGen ? u"Kestrin" : u"Tovana");
        case 2:
            return CString(u"Ombral");
        default:
            return CString(u"Unknown converter");
    }
}
