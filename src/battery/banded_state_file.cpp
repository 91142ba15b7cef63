#include "battery/banded_state_file.h"

#include "battery/document_file.h"
#include "formats/little_endian.h"

namespace {

static_assert(sizeof kBandedStatePendingFileName / sizeof(WCHAR) <= kDocumentNameCapacity, "the name fits the path");
static_assert((unsigned)kBandedStateSize <= (unsigned)kDocumentMaxSize, "the file fits the reader's buffer");

// Low byte first: the factor 256 is stored as the bytes 0 and 1.
void PutWord(BYTE* at, WORD value) {
  at[0] = (BYTE)(value & 0xFF);
  at[1] = (BYTE)((value >> 8) & 0xFF);
}

WORD GetWord(const BYTE* at) { return (WORD)(at[0] | (at[1] << 8)); }

// A mean is 0 (nothing learned) or within what normalised steps make.
bool LearnedMean(LONG mean) { return mean == 0 || (mean >= kBandedMeanMin && mean <= kBandedMeanMax); }

// Only what learning steps make: both means of a battery record learned together with its first
// step, no fast mean on external power, and no shape below the charger's taper.
bool DecodeRecord(const BYTE* at, LONG mode, BandedLearned& m) {
  m.slow = (LONG)GetLittleEndian32(at + kBandedRecordSlow);
  m.fast = (LONG)GetLittleEndian32(at + kBandedRecordFast);
  m.count = at[kBandedRecordCount];
  if (!LearnedMean(m.slow) || !LearnedMean(m.fast) || m.count > kBandedCountMax) return false;
  if ((m.slow == 0) != (m.count == 0)) return false;
  if (mode == kBandedBattery ? (m.fast == 0) != (m.slow == 0) : m.fast != 0) return false;
  for (unsigned band = 0; band < kBandedBandCount; ++band) {
    m.factor[band] = GetWord(at + kBandedRecordFactors + 2 * band);
    if (m.factor[band] < kBandedFactorMin || m.factor[band] > kBandedFactorMax) return false;
    if (mode == kBandedExternal && band < kBandedFirstChargeBand && m.factor[band] != kBandedFactorOne) return false;
  }
  return true;
}

// The state file and its successor; a folder that cannot be found skips the file.
bool StateFilePaths(WCHAR path[kDocumentPathCapacity], WCHAR pending[kDocumentPathCapacity]) {
  // The && skips the second lookup when the first fails, so pending is made an empty string
  // beforehand.
  pending[0] = 0;
  return DocumentsFilePath(kBandedStateFileName, path) && DocumentsFilePath(kBandedStatePendingFileName, pending);
}

}  // namespace

void EncodeBandedState(const BandedEstimator& b, BYTE image[kBandedStateSize]) {
  PutLittleEndian32(image + kBandedStateVersionOffset, kBandedStateVersion);
  for (unsigned mode = 0; mode < 2; ++mode) {
    const BandedLearned& m = b.learned[mode];
    BYTE* at = image + kBandedStateRecordsOffset + mode * kBandedRecordSize;
    PutLittleEndian32(at + kBandedRecordSlow, (DWORD)m.slow);
    PutLittleEndian32(at + kBandedRecordFast, (DWORD)m.fast);
    at[kBandedRecordCount] = m.count;
    for (unsigned band = 0; band < kBandedBandCount; ++band) PutWord(at + kBandedRecordFactors + 2 * band, m.factor[band]);
  }
}

bool DecodeBandedState(const BYTE image[kBandedStateSize], BandedEstimator& b) {
  if (GetLittleEndian32(image + kBandedStateVersionOffset) != kBandedStateVersion) return false;
  BandedLearned learned[2];
  for (unsigned mode = 0; mode < 2; ++mode) {
    if (!DecodeRecord(image + kBandedStateRecordsOffset + mode * kBandedRecordSize, (LONG)mode, learned[mode]))
      return false;
  }
  b.learned[0] = learned[0];
  b.learned[1] = learned[1];
  return true;
}

bool ReadBandedState(BandedEstimator& b) {
  ResetBandedLearned(b);
  WCHAR path[kDocumentPathCapacity];
  WCHAR pending[kDocumentPathCapacity];
  // Without a folder there is no file to read, nor one to write over.
  if (!StateFilePaths(path, pending)) return true;
  BYTE image[kBandedStateSize];
  DWORD length = 0;
  if (ReadDocument(path, pending, image, kBandedStateSize, &length, false) == kDocumentUnreadable) return false;
  if (length == kBandedStateSize) DecodeBandedState(image, b);
  return true;
}

void WriteBandedState(const BandedEstimator& b) {
  WCHAR path[kDocumentPathCapacity];
  WCHAR pending[kDocumentPathCapacity];
  if (!StateFilePaths(path, pending)) return;
  // Read first, so a successor that stands for a missing file is moved in, or kept until the
  // file is written.
  BYTE stored[kBandedStateSize];
  DWORD length = 0;
  const DocumentRead found = ReadDocument(path, pending, stored, kBandedStateSize, &length, false);
  BYTE image[kBandedStateSize];
  EncodeBandedState(b, image);
  ReplaceDocument(path, pending, image, kBandedStateSize, found == kDocumentInSuccessor);
}
