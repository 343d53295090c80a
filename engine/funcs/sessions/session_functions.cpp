#include "engine/funcs/sessions/session_functions.h"

#include "engine/funcs/sessions/session_handlers.h"

const FuncTableEntry kSessionFunctions[] = {
    {"session_curid", sessions::SessionCurId, 0, {}},
    {"session_curid", sessions::SessionCurId, 1, {ZEN_BOOL}},
    {"session_create", sessions::SessionCreate, 1, {ZEN_STRING}},
    {"session_create", sessions::SessionCreate, 2, {ZEN_STRING, ZEN_NUMBER}},
    {"session_create", sessions::SessionCreate, 3, {ZEN_STRING, ZEN_NUMBER, ZEN_BOOL}},
    {"session_attach", sessions::SessionAttach, 1, {ZEN_STRING}},
    {"session_attach", sessions::SessionAttach, 2, {ZEN_STRING, ZEN_BOOL}},
    {"session_attach", sessions::SessionAttach, 3, {ZEN_STRING, ZEN_BOOL, ZEN_BOOL}},
    {"session_attach", sessions::SessionAttach, 4, {ZEN_STRING, ZEN_BOOL, ZEN_BOOL, ZEN_BOOL}},
    {"session_destroy", sessions::SessionDestroy, 1, {ZEN_STRING}},
    {"session_destroy", sessions::SessionDestroy, 2, {ZEN_STRING, ZEN_BOOL}},
    {"session_destroy", sessions::SessionDestroyList, 1, {ZEN_LIST}},
    {"session_info", sessions::SessionInfo, 0, {}},
    {"session_info", sessions::SessionInfo, 1, {ZEN_STRING}},
    {"session_requests", sessions::SessionRequests, 0, {}},
    {"session_requests", sessions::SessionRequests, 1, {ZEN_STRING}},
    {"session_listall", sessions::SessionListAll, 0, {}},
    {"session_listbyuser", sessions::SessionListByUser, 1, {ZEN_STRING}},
    {"session_expire", sessions::SessionExpire, 1, {ZEN_NUMBER}},
    {nullptr, nullptr, 0, {}},
};
