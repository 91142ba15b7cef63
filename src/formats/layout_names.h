// The layout's vocabulary as the plug-in reads it: the child elements, the attributes of each and
// of the node itself, the kind of value each takes and the PersistBlock field it is kept in.
// Names are case-sensitive.
#pragma once

#include "formats/persist_block_format.h"
#include "platform.h"

enum LayoutValueKind : unsigned char {
  kLayoutNumber,      // digits as _wtol reads them: "12px" is 12, "abc" is 0
  kLayoutPath,        // a picture's path, kept whole or refused when too long for its field
  kLayoutStyleCode,   // one of the twelve duration style codes, kept whole or refused likewise
  kLayoutWeight,      // only the exact word "bold" sets the weight, to 700
  kLayoutAccessCode,  // the build's diagnostic access code sets the byte field to 1
  kLayoutUnused,      // read and put aside
  kLayoutEstimator,   // the word kBandedEstimatorWord switches the banded estimator on, any other value off
};

static const WCHAR kBandedEstimatorWord[] = TEXT("banded");

enum : unsigned { kNoBlockField = 0xFFFFFFFFu };

// A child element; any attribute of it, read or not, sets its show flag.
struct LayoutElementName {
  const WCHAR* name;
  unsigned showField;
};

static const LayoutElementName kLayoutElements[] = {
    {TEXT("skin"), kBlockShowSkin},
    {TEXT("state"), kBlockShowState},
    {TEXT("percent"), kBlockShowPercent},
    {TEXT("time"), kBlockShowTime},
};

struct LayoutAttributeName {
  const WCHAR* element;  // null for an attribute of the layout node itself
  const WCHAR* name;
  LayoutValueKind kind;
  unsigned field;      // where the value is kept, or kNoBlockField
  unsigned capacity;   // units of a text value, terminator included; 0 for other kinds
  unsigned copyField;  // a second field that takes the same text, or kNoBlockField
  unsigned showField;  // a flag set to 1 once the value is read, or kNoBlockField
};

static const LayoutAttributeName kLayoutAttributes[] = {
    {TEXT("skin"), TEXT("selected"), kLayoutPath, kBlockSkinSelectedPath, kPathCapacity, kNoBlockField, kNoBlockField},
    {TEXT("skin"), TEXT("unselected"), kLayoutPath, kBlockSkinUnselectedPath, kPathCapacity, kNoBlockField,
     kNoBlockField},
    {TEXT("skin"), TEXT("x"), kLayoutNumber, kBlockSkinX, 0, kNoBlockField, kNoBlockField},
    {TEXT("skin"), TEXT("y"), kLayoutNumber, kBlockSkinY, 0, kNoBlockField, kNoBlockField},
    {TEXT("state"), TEXT("selected"), kLayoutPath, kBlockStateSelectedPath, kPathCapacity, kNoBlockField,
     kNoBlockField},
    {TEXT("state"), TEXT("unselected"), kLayoutPath, kBlockStateUnselectedPath, kPathCapacity, kNoBlockField,
     kNoBlockField},
    {TEXT("state"), TEXT("x"), kLayoutNumber, kBlockStateX, 0, kNoBlockField, kNoBlockField},
    {TEXT("state"), TEXT("y"), kLayoutNumber, kBlockStateY, 0, kNoBlockField, kNoBlockField},
    {TEXT("percent"), TEXT("x"), kLayoutNumber, kBlockPercentX, 0, kNoBlockField, kNoBlockField},
    {TEXT("percent"), TEXT("y"), kLayoutNumber, kBlockPercentY, 0, kNoBlockField, kNoBlockField},
    {TEXT("percent"), TEXT("font-size"), kLayoutNumber, kBlockPercentFontSize, 0, kNoBlockField, kNoBlockField},
    {TEXT("percent"), TEXT("font-weight"), kLayoutWeight, kBlockPercentFontWeight, 0, kNoBlockField, kNoBlockField},
    {TEXT("time"), TEXT("x"), kLayoutNumber, kBlockTimeX, 0, kNoBlockField, kNoBlockField},
    {TEXT("time"), TEXT("y"), kLayoutNumber, kBlockTimeY, 0, kNoBlockField, kNoBlockField},
    {TEXT("time"), TEXT("font-size"), kLayoutNumber, kBlockTimeFontSize, 0, kNoBlockField, kNoBlockField},
    {TEXT("time"), TEXT("font-weight"), kLayoutWeight, kBlockTimeFontWeight, 0, kNoBlockField, kNoBlockField},
    {TEXT("time"), TEXT("format"), kLayoutStyleCode, kBlockFormat, kFormatCapacity, kNoBlockField, kNoBlockField},
    {nullptr, TEXT("titre"), kLayoutUnused, kNoBlockField, 0, kNoBlockField, kNoBlockField},
    {nullptr, TEXT("debug"), kLayoutAccessCode, kBlockDebug, 0, kNoBlockField, kNoBlockField},
    {nullptr, TEXT("refresh"), kLayoutNumber, kBlockRefreshSeconds, 0, kNoBlockField, kNoBlockField},
    {nullptr, TEXT("height"), kLayoutNumber, kBlockHeight, 0, kNoBlockField, kNoBlockField},
    // Both copies take the value or neither does, so they never name different pictures.
    {nullptr, TEXT("bgimage"), kLayoutPath, kBlockBackgroundPath, kPathCapacity, kBlockBackgroundPathCopy,
     kBlockShowBackground},
    {nullptr, TEXT("marge_left"), kLayoutNumber, kBlockMarginLeft, 0, kNoBlockField, kNoBlockField},
    {nullptr, TEXT("marge_right"), kLayoutNumber, kBlockMarginRight, 0, kNoBlockField, kNoBlockField},
    {nullptr, TEXT("format"), kLayoutStyleCode, kBlockFormat, kFormatCapacity, kNoBlockField, kNoBlockField},
    // Kept outside the PersistBlock: only an Initialize sets the mode.
    {nullptr, TEXT("estimator"), kLayoutEstimator, kNoBlockField, 0, kNoBlockField, kNoBlockField},
};

enum : unsigned { kLayoutAttributeCount = sizeof kLayoutAttributes / sizeof kLayoutAttributes[0] };
enum : unsigned { kLayoutElementCount = sizeof kLayoutElements / sizeof kLayoutElements[0] };
