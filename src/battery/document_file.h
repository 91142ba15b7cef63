// Files of the plug-in in the documents folder, each replaced whole: the new bytes are written
// beside the file under a second name and moved into place, so a write that fails at any point
// leaves the old file or its whole successor.
#pragma once

#include "platform.h"

// MAX_PATH, as every documents folder the platform reports fits in it.
enum : unsigned { kDocumentPathCapacity = MAX_PATH };

// Builds "<folder>\<name>" into path. Answers false, with path empty, when the folder is empty or
// the whole path would not fit kDocumentPathCapacity units; nothing is written past it.
bool BuildDocumentsFilePath(LPCWSTR folder, LPCWSTR name, WCHAR path[kDocumentPathCapacity]);
// The same in the documents folder as the platform reports it; false when it cannot be found.
bool DocumentsFilePath(LPCWSTR name, WCHAR path[kDocumentPathCapacity]);

// Opens the file to read it. The file is missing only while a write moves its successor into
// place (the device's move never replaces a file): a successor standing beside it is moved in
// first, so a write interrupted there loses nothing. `disposition` applies to that second open.
HANDLE OpenDocumentForReading(LPCWSTR path, LPCWSTR pending, DWORD disposition);
// Writes the bytes to `pending`, then replaces `path` with it; true when `path` holds them. False
// when the successor could not be written whole (the old file left) or could not be moved in (it
// waits beside the file for the next read).
bool ReplaceDocument(LPCWSTR path, LPCWSTR pending, const BYTE* bytes, DWORD size);
