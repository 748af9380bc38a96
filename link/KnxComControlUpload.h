#pragma once
// The firmware upload's reports to the window that started it (the firmware dialog).
//
// The upload worker posts WM_UPLOADFW_MSG to the window given to StartUploadFWThread, never
// sends it, so the worker never waits for the window. wParam holds four bytes, from the
// lowest: 0xFF, 0xFF, the kind, the percentage (0xFF when there is none); the 32-bit value is
// sign-extended to WPARAM's size. Read the kind and the percentage as signed bytes, e.g.
// ByteToSigned(LOBYTE(HIWORD(wParam))) and ByteToSigned(HIBYTE(HIWORD(wParam))).
//
// | kind                | percentage | lParam                               | when                       |
// | UPLOADFW_PROGRESS   | 0-100      | 0                                    | after every accepted row   |
// | UPLOADFW_FINISHED   | 100        | 0                                    | once: every row accepted   |
// | UPLOADFW_FINISHED   | 0xFF       | the error text, owned by the receiver| once: the upload failed    |
// | UPLOADFW_STOPPED    | 0xFF       | 0                                    | once: the run flag stopped |
//
// Every run ends with exactly one FINISHED or STOPPED report, after which the worker no longer
// uses the link, the row list or the error text it was given. STOPPED comes only when clearing
// m_bUploadRun really kept a row or an attempt from being sent; a stop that comes after the
// last row was accepted still ends with FINISHED, and a failure ends with FINISHED and its text.
//
// The error text of a failed end travels by value: lParam points to a CString created with
// new for this message alone. The receiver takes it over with
// CKnxComControl::TakeUploadFWErrorText(lParam), which returns the text and frees the copy
// (for a zero lParam it returns an empty text); a receiver that drops the message should call
// it as well. The text is also copied into the error text given to StartUploadFWThread before
// the report is posted.

#include "platform/Window.h"

#define WM_UPLOADFW_MSG (WM_USER + 34)

enum {
    UPLOADFW_PROGRESS = 0,
    UPLOADFW_FINISHED = 1,
    UPLOADFW_STOPPED = 2,
};

// The wait between the send of a row and its reply read in every attempt of the first row:
// the bootloader erases its flash before it answers.
#define UPLOADFW_ERASE_WAIT_MS 4000

// How long the link's destructor waits for a worker to end after asking it to stop. Every
// wait of the workers is bounded; the longest single step is a network reconnect.
#define KNX_WORKER_END_WAIT_MS 15000
