#pragma once
// A reversible scrambler: the UTF-8 bytes of a text rotated right by one bit, written as
// hexadecimal pairs with a complement checksum ("A" gives "A0-5F", the empty text "FF").
// Obfuscation only: there is no key, so it must never be used to protect a secret.

#include "platform/CString.h"

CString ScrambleText(CString szText);
// The scrambled text back; when it cannot be read, the input as far as it was taken apart.
CString UnscrambleText(CString szText);
