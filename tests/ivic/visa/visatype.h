/* A stand-in for VISA's visatype.h, written for the header tests: no VISA is installed here. It
 * declares the standard VISA type names and constants with the types and spellings that VISA's
 * published definitions give them on a 64-bit Linux system (ViInt32 an int, ViStatus a ViInt32,
 * VI_NULL spelled (0), ...), under VISA's include guard, so that ZELKScanner.h can be compiled
 * beside it in either order. */
#ifndef __VISATYPE_HEADER__
#define __VISATYPE_HEADER__

#define _VI_FAR
#define _VI_FUNC
#define _VI_FUNCC
#define _VI_FUNCH
#define _VI_SIGNED signed
#define _VI_ERROR (-2147483647L-1)
#define _VI_PTR _VI_FAR *

typedef unsigned int ViUInt32;
typedef _VI_SIGNED int ViInt32;
typedef unsigned short ViUInt16;
typedef _VI_SIGNED short ViInt16;
typedef unsigned char ViUInt8;
typedef _VI_SIGNED char ViInt8;
typedef char ViChar;
typedef unsigned char ViByte;
typedef void _VI_PTR ViAddr;
typedef float ViReal32;
typedef double ViReal64;

typedef ViUInt32 _VI_PTR ViPUInt32;
typedef ViInt32 _VI_PTR ViPInt32;
typedef ViUInt16 _VI_PTR ViPUInt16;
typedef ViInt16 _VI_PTR ViPInt16;
typedef ViReal64 _VI_PTR ViPReal64;
typedef ViByte _VI_PTR ViBuf;
typedef const ViByte _VI_PTR ViConstBuf;
typedef ViChar _VI_PTR ViString;
typedef const ViChar _VI_PTR ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViUInt16 ViBoolean;
typedef ViBoolean _VI_PTR ViPBoolean;
typedef ViInt32 ViStatus;
typedef ViStatus _VI_PTR ViPStatus;
typedef ViUInt32 ViVersion;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViSession _VI_PTR ViPSession;
typedef ViUInt32 ViAttr;
typedef ViConstString ViKeyId;

#define VI_SUCCESS (0L)
#define VI_NULL (0)
#define VI_TRUE (1)
#define VI_FALSE (0)

#endif
