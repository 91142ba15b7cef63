// OLE Automation: BSTR, VARIANT and the date services, for the en-US user locale.
#pragma once

#include "../sim_types.h"

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef double DATE;
typedef short VARIANT_BOOL;
typedef unsigned short VARTYPE;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// A BSTR points just past a 32-bit byte-length prefix and ends with a NUL unit.
STDAPI_(BSTR) SysAllocString(const OLECHAR* psz);
STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui);
STDAPI_(void) SysFreeString(BSTR bstrString);
STDAPI_(UINT) SysStringLen(BSTR pbstr);
STDAPI_(UINT) SysStringByteLen(BSTR bstr);

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
};

struct IUnknown;
typedef struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    SHORT iVal;
    double dblVal;
    DATE date;
    BSTR bstrVal;
    VARIANT_BOOL boolVal;
    IUnknown* punkVal;
  };
} VARIANT, *LPVARIANT;
#define V_VT(v) ((v)->vt)
#define V_BSTR(v) ((v)->bstrVal)

#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)

STDAPI_(void) VariantInit(VARIANT* pvarg);
STDAPI VariantClear(VARIANT* pvarg);

// Flags of VarDateFromStr / VarBstrFromDate.
#define VAR_TIMEVALUEONLY 0x00000001
#define VAR_DATEVALUEONLY 0x00000002
#define LOCALE_NOUSEROVERRIDE 0x80000000

// Dates: days since 30 December 1899, the fraction the time of day; before 1899-12-30 the day part
// is negative while the time fraction still counts forward (-1.25 is 29 December 1899, 06:00).
STDAPI VarDateFromStr(const OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut);
STDAPI VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
STDAPI_(INT) VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME lpSystemTime);
STDAPI_(INT) SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DATE* pvtime);
