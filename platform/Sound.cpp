/*
 * Sends MessageBeep and Beep to one process-wide handler. Play copies the handler out under the
 * mutex and calls the copy unlocked, so a handler may replace itself without deadlock.
 */
#include "platform/Sound.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

std::mutex g_xLock;
SoundHandler g_fnHandler;

void Play(const SoundSignal& xSignal) {
    SoundHandler fnHandler;
    {
        std::lock_guard<std::mutex> xGuard(g_xLock);
        fnHandler = g_fnHandler;
    }
    if (fnHandler) {
        fnHandler(xSignal);
    } else if (isatty(STDERR_FILENO)) {
        fputc('\a', stderr);
        fflush(stderr);
    }
}

}  // namespace

SoundHandler SetSoundHandler(SoundHandler fnHandler) {
    std::lock_guard<std::mutex> xGuard(g_xLock);
    SoundHandler fnPrevious = std::move(g_fnHandler);
    g_fnHandler = std::move(fnHandler);
    return fnPrevious;
}

BOOL MessageBeep(UINT uType) {
    Play(SoundSignal{FALSE, uType, 0, 0});
    return TRUE;
}

BOOL Beep(DWORD dwFrequency, DWORD dwDuration) {
    if (dwFrequency < 37 || dwFrequency > 32767) return FALSE;
    Play(SoundSignal{TRUE, 0, dwFrequency, dwDuration});
    std::this_thread::sleep_for(std::chrono::milliseconds(dwDuration));
    return TRUE;
}
