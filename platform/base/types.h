// SPDX-License-Identifier: GPL-3.0-or-later
// The scalar, handle and geometry types the program is written in. Sizes are those the program
// was designed for: DWORD and LONG are 32 bits, WPARAM/LPARAM/LRESULT are as wide as a pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

// Gives the program's scalar, handle and geometry names fixed meanings on this platform, and
// macros that pack small fields into wider integers and take them out again. Packing and unpacking
// must agree on the order: the first argument goes in the lowest bits.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
// Not the built-in long, which is 64 bits on 64-bit Linux.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int INT;
typedef unsigned int UINT;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
// A 16-bit unit, unlike Linux's 32-bit wchar_t, so L"..." literals do not fit it.
typedef char16_t WCHAR;
typedef WCHAR TCHAR;
typedef void VOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPTSTR;
typedef const WCHAR* LPCTSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef LONG HRESULT;

#ifndef TRUE
// BOOL is an int and any nonzero value counts as true, so test against FALSE rather than for
// equality with TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260

// Each handle kind is its own pointer type, so that a window cannot be passed where a font is
// expected. The pointed-to structs are never defined for the program.
#define ALVORA_DECLARE_HANDLE(name) \
  struct name##__;                  \
  typedef struct name##__* name

// Typed handles convert to void* implicitly, but coming back takes a cast.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
ALVORA_DECLARE_HANDLE(HWND);
ALVORA_DECLARE_HANDLE(HINSTANCE);
ALVORA_DECLARE_HANDLE(HMENU);
ALVORA_DECLARE_HANDLE(HICON);
ALVORA_DECLARE_HANDLE(HFONT);
ALVORA_DECLARE_HANDLE(HBRUSH);
ALVORA_DECLARE_HANDLE(HPEN);
ALVORA_DECLARE_HANDLE(HBITMAP);
ALVORA_DECLARE_HANDLE(HDC);
ALVORA_DECLARE_HANDLE(HRGN);
ALVORA_DECLARE_HANDLE(HKEY);
ALVORA_DECLARE_HANDLE(HRSRC);
ALVORA_DECLARE_HANDLE(HWAVEOUT);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef void* HGDIOBJ;
typedef void* HGLOBAL;
typedef HKEY* PHKEY;

// All bits set, so a null test does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// The result is unsigned: a packed -5 comes back as 65531 and needs a cast to SHORT to regain its
// sign.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
// Each half is cut to 16 bits first, so a negative low half cannot spill into the high one:
// MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(a, b)                                            \
  (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | \
                     (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// Passing through DWORD stops sign extension: with a high half of 0x8000 and a low half of 0, the
// 64-bit result is 0x80000000, not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// Red is the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. Components are cut to 8 bits, so
// 256 becomes 0.
#define RGB(r, g, b)                                                                               \
  (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xff))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xff))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xff))

struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;

struct SIZE {
  LONG cx;
  LONG cy;
};
typedef SIZE* LPSIZE;

// Holds edges, not a size: the width is right - left. Coordinates are signed and may be negative.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
