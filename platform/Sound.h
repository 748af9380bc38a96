#pragma once
// Beeps through a replaceable handler: no sound device is needed. MessageBeep asks for the
// system sound of a message-box type; Beep for a tone, and like Windows it returns after the
// tone's duration. Without a handler a terminal on standard error gets its bell character.

#include "platform/Types.h"

#include <functional>

struct SoundSignal {
    BOOL bTone;         // TRUE: Beep; FALSE: MessageBeep
    UINT nType;         // MessageBeep's type (MB_OK, MB_ICONWARNING ..., 0xFFFFFFFF the simple beep)
    DWORD dwFrequency;  // Beep's tone, Hz
    DWORD dwDuration;   // Beep's duration, ms
};

typedef std::function<void(const SoundSignal& xSignal)> SoundHandler;
// Installs a handler (an empty one restores the default); returns the one it replaces.
SoundHandler SetSoundHandler(SoundHandler fnHandler);

BOOL MessageBeep(UINT uType);
// FALSE for a frequency outside 37-32767 Hz, as on Windows.
BOOL Beep(DWORD dwFrequency, DWORD dwDuration);
