// Files of the plug-in in the documents folder, each replaced whole: the new bytes are written
// beside the file under a second name (its successor) and moved into place, so a write that
// fails at any point leaves the old file or its whole successor. While the file is missing or
// short, a successor of exactly the file's size holds what was stored.
#pragma once

#include "platform.h"

enum : unsigned {
  // Room for a backslash and a file name of the plug-in (terminator included) after any whole
  // folder path the platform reports (MAX_PATH units with its terminator).
  kDocumentNameCapacity = 24,
  // ...and for the form the platform's file calls take such a long path in.
  kDocumentPathCapacity = MAX_PATH + kDocumentNameCapacity + kLongFilePathPrefix,
  // The largest file replaced this way (each caller asserts its size against it).
  kDocumentMaxSize = 128,
};

// Builds "<folder>\<name>" into path. Answers false, with path empty, when the folder is empty or
// the whole path would not fit kDocumentPathCapacity units; nothing is written past it.
bool BuildDocumentsFilePath(LPCWSTR folder, LPCWSTR name, WCHAR path[kDocumentPathCapacity]);
// The same in the documents folder as the platform reports it, in the form the file calls take at
// any length; false when it cannot be found.
bool DocumentsFilePath(LPCWSTR name, WCHAR path[kDocumentPathCapacity]);

enum DocumentRead {
  // The file, or the successor it needed, could not be opened or read: what it holds is not known.
  kDocumentUnreadable,
  // `bytes` hold what the file holds, zeros past its end (all zeros for an absent file).
  kDocumentInFile,
  // The file is missing or short and its whole successor could not be moved in: `bytes` are the
  // successor's, which is the one whole copy until the file is written again.
  kDocumentInSuccessor,
};

// Reads the first `size` bytes of the file into `bytes` and its length into `length`. A missing
// or short file with a whole successor beside it gets the successor moved in first (the device's
// move never replaces, so a short file is deleted before). With createAbsent, a file absent with
// no successor is created empty, as the rate file's first reader does.
DocumentRead ReadDocument(LPCWSTR path, LPCWSTR pending, BYTE* bytes, DWORD size, DWORD* length, bool createAbsent);
// Replaces the file with the bytes; true when the file holds them. The successor is written whole
// and moved in; when the old file cannot be deleted or the move fails, the file is written in
// place while the whole successor beside it stands for it. With successorHolds (the last read
// found the stored bytes only in the successor), the file is written in place first, so that one
// whole copy stays at every moment.
bool ReplaceDocument(LPCWSTR path, LPCWSTR pending, const BYTE* bytes, DWORD size, bool successorHolds);
