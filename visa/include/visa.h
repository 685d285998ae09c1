// The VISA I/O library's C interface: status codes, attribute codes,
// constants and the exported functions of libqevisa32.so.
#ifndef QEVISA_VISA_H
#define QEVISA_VISA_H

#include "visatype.h"

#define VI_STATUS_CODE(v) ((ViStatus)(ViUInt32)(v))
#define VI_ATTR_CODE(v) ((ViAttr)(v))

/* Success and warning codes */
#define VI_SUCCESS VI_STATUS_CODE(0x00000000u)
#define VI_SUCCESS_TERM_CHAR VI_STATUS_CODE(0x3FFF0005u)
#define VI_SUCCESS_MAX_CNT VI_STATUS_CODE(0x3FFF0006u)
#define VI_WARN_NSUP_BUF VI_STATUS_CODE(0x3FFF0088u)

/* Error codes */
#define VI_ERROR_SYSTEM_ERROR VI_STATUS_CODE(0xBFFF0000u)
#define VI_ERROR_INV_OBJECT VI_STATUS_CODE(0xBFFF000Eu)
#define VI_ERROR_ALLOC VI_STATUS_CODE(0xBFFF003Cu)
#define VI_ERROR_INV_EXPR VI_STATUS_CODE(0xBFFF0010u)
#define VI_ERROR_RSRC_NFOUND VI_STATUS_CODE(0xBFFF0011u)
#define VI_ERROR_INV_RSRC_NAME VI_STATUS_CODE(0xBFFF0012u)
#define VI_ERROR_TMO VI_STATUS_CODE(0xBFFF0015u)
#define VI_ERROR_CLOSING_FAILED VI_STATUS_CODE(0xBFFF0016u)
#define VI_ERROR_NSUP_ATTR VI_STATUS_CODE(0xBFFF001Du)
#define VI_ERROR_NSUP_ATTR_STATE VI_STATUS_CODE(0xBFFF001Eu)
#define VI_ERROR_ABORT VI_STATUS_CODE(0xBFFF0030u)
#define VI_ERROR_INP_PROT_VIOL VI_STATUS_CODE(0xBFFF0037u)
#define VI_ERROR_ASRL_PARITY VI_STATUS_CODE(0xBFFF0038u)
#define VI_ERROR_ASRL_FRAMING VI_STATUS_CODE(0xBFFF0039u)
#define VI_ERROR_ASRL_OVERRUN VI_STATUS_CODE(0xBFFF003Au)
#define VI_ERROR_IO VI_STATUS_CODE(0xBFFF003Eu)
#define VI_ERROR_INV_FMT VI_STATUS_CODE(0xBFFF003Fu)
#define VI_ERROR_NSUP_FMT VI_STATUS_CODE(0xBFFF0041u)
#define VI_ERROR_RESP_PENDING VI_STATUS_CODE(0xBFFF0059u)
#define VI_ERROR_NSUP_OPER VI_STATUS_CODE(0xBFFF0067u)
#define VI_ERROR_USER_BUF VI_STATUS_CODE(0xBFFF0071u)
#define VI_ERROR_RSRC_BUSY VI_STATUS_CODE(0xBFFF0072u)
#define VI_ERROR_NIMPL_OPER VI_STATUS_CODE(0xBFFF0081u)
#define VI_ERROR_LIBRARY_NFOUND VI_STATUS_CODE(0xBFFF009Eu)
#define VI_ERROR_INTF_NUM_NCONFIG VI_STATUS_CODE(0xBFFF00A5u)
#define VI_ERROR_CONN_LOST VI_STATUS_CODE(0xBFFF00A6u)

/* Attribute codes */
#define VI_ATTR_TERMCHAR VI_ATTR_CODE(0x3FFF0018u)
#define VI_ATTR_TMO_VALUE VI_ATTR_CODE(0x3FFF001Au)
#define VI_ATTR_ASRL_BAUD VI_ATTR_CODE(0x3FFF0021u)
#define VI_ATTR_ASRL_DATA_BITS VI_ATTR_CODE(0x3FFF0022u)
#define VI_ATTR_ASRL_PARITY VI_ATTR_CODE(0x3FFF0023u)
#define VI_ATTR_ASRL_STOP_BITS VI_ATTR_CODE(0x3FFF0024u)
#define VI_ATTR_ASRL_FLOW_CNTRL VI_ATTR_CODE(0x3FFF0025u)
#define VI_ATTR_RD_BUF_SIZE VI_ATTR_CODE(0x3FFF002Bu)
#define VI_ATTR_WR_BUF_SIZE VI_ATTR_CODE(0x3FFF002Eu)
#define VI_ATTR_TERMCHAR_EN VI_ATTR_CODE(0x3FFF0038u)
#define VI_ATTR_ASRL_END_IN VI_ATTR_CODE(0x3FFF00B3u)
#define VI_ATTR_ASRL_END_OUT VI_ATTR_CODE(0x3FFF00B4u)
#define VI_ATTR_ASRL_XON_CHAR VI_ATTR_CODE(0x3FFF00C1u)
#define VI_ATTR_ASRL_XOFF_CHAR VI_ATTR_CODE(0x3FFF00C2u)
#define VI_ATTR_MONITOR_DIRECTION VI_ATTR_CODE(0x3FFF00E8u)
#define VI_ATTR_INTF_TYPE VI_ATTR_CODE(0x3FFF0171u)
#define VI_ATTR_KELS_SPLIT_WRITE VI_ATTR_CODE(0x3FFF0246u)
#define VI_ATTR_KELS_SHOW_ALL VI_ATTR_CODE(0x3FFF0247u)
#define VI_ATTR_KELS_BODY_MODE VI_ATTR_CODE(0x3FFF0248u)
#define VI_ATTR_KELS_RAW VI_ATTR_CODE(0x3FFF0249u)
#define VI_ATTR_FIND_STATE VI_ATTR_CODE(0x3FFF024Au)
#define VI_ATTR_MANF_NAME VI_ATTR_CODE(0xBFFF0072u)
#define VI_ATTR_MODEL_NAME VI_ATTR_CODE(0xBFFF0077u)
#define VI_ATTR_TCPIP_ADDR VI_ATTR_CODE(0xBFFF0195u)
#define VI_ATTR_USB_SERIAL_NUM VI_ATTR_CODE(0xBFFF01A0u)

/* Interface types */
#define VI_INTF_GPIB 1
#define VI_INTF_ASRL 4
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

/* Buffer masks of viSetBuf and viFlush */
#define VI_READ_BUF 1
#define VI_WRITE_BUF 2
#define VI_READ_BUF_DISCARD 4
#define VI_WRITE_BUF_DISCARD 8

/* Access modes, time-outs, event mechanisms, buffer sizes */
#define VI_NO_LOCK 0
#define VI_EXCLUSIVE_LOCK 1
#define VI_TMO_IMMEDIATE 0u
#define VI_TMO_INFINITE 0xFFFFFFFFu
#define VI_QUEUE 1
#define VI_HNDLR 2
#define VI_SUSPEND_HNDLR 4
#define VI_ALL_MECH 0xFFFF
#define VI_FIND_BUFLEN 256

#ifdef __cplusplus
extern "C" {
#endif

/* Resource manager and sessions */
ViStatus viOpenDefaultRM(ViPSession vi);
ViStatus viGetDefaultRM(ViPSession vi);
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt, ViChar desc[]);
ViStatus viFindNext(ViFindList vi, ViChar desc[]);
ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum);
ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType, ViPUInt16 intfNum,
                       ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[]);
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi);
ViStatus viClose(ViObject vi);
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId);
ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViKeyId requestedKey,
                ViChar accessKey[]);
ViStatus viUnlock(ViSession vi);

/* Events */
ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter context);
ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout, ViPEventType outEventType,
                       ViPEvent outContext);
ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);
ViStatus viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle);

/* Basic I/O */
ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viReadAsync(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPJobId jobId);
ViStatus viReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viWriteAsync(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPJobId jobId);
ViStatus viWriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viAssertTrigger(ViSession vi, ViUInt16 protocol);
ViStatus viReadSTB(ViSession vi, ViPUInt16 status);
ViStatus viClear(ViSession vi);

/* Formatted and buffered I/O */
ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
ViStatus viFlush(ViSession vi, ViUInt16 mask);
ViStatus viBufWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viBufRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...);
ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params);
ViStatus viSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ...);
ViStatus viVSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ViVAList params);
ViStatus viScanf(ViSession vi, ViConstString readFmt, ...);
ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params);
ViStatus viSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ...);
ViStatus viVSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ViVAList params);
ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...);
ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params);

/* Register access */
ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt8 val8);
ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 val8);
ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt16 val16);
ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 val16);
ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt32 val32);
ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 val32);
ViStatus viIn64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt64 val64);
ViStatus viOut64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt64 val64);
ViStatus viIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt8 val8);
ViStatus viOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt8 val8);
ViStatus viIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt16 val16);
ViStatus viOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt16 val16);
ViStatus viIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt32 val32);
ViStatus viOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt32 val32);
ViStatus viIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViPUInt64 val64);
ViStatus viOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViUInt64 val64);

ViStatus viMoveIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt8 buf8);
ViStatus viMoveOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt8 buf8);
ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt16 buf16);
ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt16 buf16);
ViStatus viMoveIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt32 buf32);
ViStatus viMoveOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt32 buf32);
ViStatus viMoveIn64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt64 buf64);
ViStatus viMoveOut64(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length, ViAUInt64 buf64);
ViStatus viMoveIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt8 buf8);
ViStatus viMoveOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt8 buf8);
ViStatus viMoveIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt16 buf16);
ViStatus viMoveOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                       ViAUInt16 buf16);
ViStatus viMoveIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt32 buf32);
ViStatus viMoveOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                       ViAUInt32 buf32);
ViStatus viMoveIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length, ViAUInt64 buf64);
ViStatus viMoveOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset, ViBusSize length,
                       ViAUInt64 buf64);
ViStatus viMove(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset, ViUInt16 srcWidth,
                ViUInt16 destSpace, ViBusAddress destOffset, ViUInt16 destWidth, ViBusSize srcLength);
ViStatus viMoveAsync(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset, ViUInt16 srcWidth,
                     ViUInt16 destSpace, ViBusAddress destOffset, ViUInt16 destWidth, ViBusSize srcLength,
                     ViPJobId jobId);
ViStatus viMoveEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset, ViUInt16 srcWidth,
                  ViUInt16 destSpace, ViBusAddress64 destOffset, ViUInt16 destWidth, ViBusSize srcLength);
ViStatus viMoveAsyncEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset, ViUInt16 srcWidth,
                       ViUInt16 destSpace, ViBusAddress64 destOffset, ViUInt16 destWidth, ViBusSize srcLength,
                       ViPJobId jobId);

ViStatus viMapAddress(ViSession vi, ViUInt16 mapSpace, ViBusAddress mapOffset, ViBusSize mapSize,
                      ViBoolean access, ViAddr suggested, ViPAddr address);
ViStatus viUnmapAddress(ViSession vi);
ViStatus viMapAddressEx(ViSession vi, ViUInt16 mapSpace, ViBusAddress64 mapOffset, ViBusSize mapSize,
                        ViBoolean access, ViAddr suggested, ViPAddr address);
void viPeek8(ViSession vi, ViAddr address, ViPUInt8 val8);
void viPoke8(ViSession vi, ViAddr address, ViUInt8 val8);
void viPeek16(ViSession vi, ViAddr address, ViPUInt16 val16);
void viPoke16(ViSession vi, ViAddr address, ViUInt16 val16);
void viPeek32(ViSession vi, ViAddr address, ViPUInt32 val32);
void viPoke32(ViSession vi, ViAddr address, ViUInt32 val32);
void viPeek64(ViSession vi, ViAddr address, ViPUInt64 val64);
void viPoke64(ViSession vi, ViAddr address, ViUInt64 val64);

/* Shared memory */
ViStatus viMemAlloc(ViSession vi, ViBusSize size, ViPBusAddress offset);
ViStatus viMemFree(ViSession vi, ViBusAddress offset);
ViStatus viMemAllocEx(ViSession vi, ViBusSize size, ViPBusAddress64 offset);
ViStatus viMemFreeEx(ViSession vi, ViBusAddress64 offset);

/* Interface-specific operations */
ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode);
ViStatus viGpibControlATN(ViSession vi, ViUInt16 mode);
ViStatus viGpibSendIFC(ViSession vi);
ViStatus viGpibCommand(ViSession vi, ViConstBuf cmd, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viGpibPassControl(ViSession vi, ViUInt16 primAddr, ViUInt16 secAddr);
ViStatus viVxiCommandQuery(ViSession vi, ViUInt16 mode, ViUInt32 cmd, ViPUInt32 response);
ViStatus viAssertUtilSignal(ViSession vi, ViUInt16 line);
ViStatus viAssertIntrSignal(ViSession vi, ViInt16 mode, ViUInt32 statusID);
ViStatus viMapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest, ViUInt16 mode);
ViStatus viUnmapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest);
ViStatus viUsbControlOut(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                         ViUInt16 wIndex, ViUInt16 wLength, ViConstBuf buf);
ViStatus viUsbControlIn(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest, ViUInt16 wValue,
                        ViUInt16 wIndex, ViUInt16 wLength, ViPBuf buf, ViPUInt16 retCnt);

#ifdef __cplusplus
}
#endif

#endif
