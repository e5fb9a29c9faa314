// Placeholder bodies; the working library replaces them.
#include "platform/orvantis/OrvantisApi.h"

extern "C" {
int ORVANTIS_SetSearchCallbak(SearchDataCallback) { return 1; }
int ORVANTIS_Init(int, DeviceStatusCallback, DeviceEventCallback, const char*) { return 2; }
int ORVANTIS_UnInit(void) { return 1; }
int ORVANTIS_SearchAllServer(int, DiscoveryCallback) { return 1; }
int ORVANTIS_LogonServer(const char*, int, const char*, const char*, void**) { return 105; }
int ORVANTIS_LogoffServer(void*) { return 2; }
int ORVANTIS_GetServerConfig(void*, int, void*, int*) { return 84; }
int ORVANTIS_SetServerConfig(void*, int, const void*, int) { return 84; }
int ORVANTIS_AddPerson(void*, const void*, const char*) { return 84; }
int ORVANTIS_EditPerson(void*, const void*, const char*) { return 84; }
int ORVANTIS_DelPerson(void*, unsigned int, int) { return 84; }
int ORVANTIS_BatchDelPerson(void*, const char*, int, int) { return 84; }
int ORVANTIS_ImportReqCount(void*, unsigned int*) { return 84; }
int ORVANTIS_ImportPerson(void*, const void*, const char*) { return 84; }
int ORVANTIS_ImportEnd(void*) { return 84; }
int ORVANTIS_SearchAll(void*, const void*, void*) { return 84; }
int ORVANTIS_ReadDataItem(void*, const void*) { return 84; }
int ORVANTIS_FileMsgCallback(UpgradeMessageCallback) { return 1; }
int ORVANTIS_FileUpGrade(void*, int, const char*) { return 502; }
int ORVANTIS_SetRecFilehDataCallbak(RecordedFrameCallback) { return 1; }
int ORVANTIS_SetRecFilehSeacrhCallbak(RecordedFileListCallback) { return 1; }
int ORVANTIS_SearchRecFile(void*, const void*, int) { return 84; }
int ORVANTIS_PlayBackByTime(void*, const void*, int) { return 84; }
int ORVANTIS_PlayBackControl(void*, int, int) { return 84; }
int ORVANTIS_PlayBackStop(void*) { return 84; }
int ORVANTIS_ext_GetListenPort(void) { return 0; }
int ORVANTIS_ext_SetOptions(const char*) { return 2; }
}
