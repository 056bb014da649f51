#pragma once
// Integer types of every TBNet signature and message, and the method and
// handle numbers that every object understands.

#include <cstdint>

typedef uint8_t UBYTE;
typedef int8_t SBYTE;
typedef uint16_t UWORD;
typedef int16_t SWORD;
typedef uint32_t ULONG;
typedef int32_t SLONG;
typedef unsigned int UINT;

// A level in 1/256 dB; GAIN_OFF means off.
typedef int16_t GAIN;
constexpr GAIN GAIN_OFF = -32767;

// Handles: 0 is the registry, 1..MAX_HANDLE objects, INVALID_HANDLE none.
constexpr UWORD REGISTRY_HANDLE = 0;
constexpr UWORD MAX_HANDLE = 60000;
constexpr UWORD INVALID_HANDLE = 0xFFFF;

// Connection ids: 0 is this process, 0xFFFF none or failure.
constexpr UWORD LOCAL_CONNECTION = 0;
constexpr UWORD INVALID_CONNECTION = 0xFFFF;

// Longest registered object name, without its NUL.
constexpr int MAX_OBJECT_NAME_LENGTH = 63;

enum eSystemMethods : UWORD {
    M_INVALID_MESSAGE = 0,
    M_REG_TICK = 1,
    M_REPLY_OK = 2,
    M_REPLY_FAIL = 3,
    M_REG_FIND_OBJECT = 4,
    M_TEST_PRINT_REGISTRY = 5,
    M_OBJECT_ADD_TO_INFORM_LIST = 6,
    M_OBJECT_REMOVE_FROM_INFORM_LIST = 7,
    M_OBJECT_ADD_TO_DELETE_LIST = 8,
    M_OBJECT_DELETED = 9,
    M_ALL_SET_CURRENT_STORE = 10,
    M_ALL_GET_CURRENT_STORE = 11,
    M_ALL_COPY_DEFAULT_TO_CURRENT_STORE = 12,
    M_OBJECT_REMOVE_FROM_DELETE_LIST = 13,
    M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED = 14,
    M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE = 15,
    M_REG_TOCK = 16,
    M_TEST_PRINT_MESS_POOLS = 17,
    M_CURRENT_STORE_TRACKING_CHANGES = 18,
    M_ALL_RELATIVE_UPDATE_CURRENT_STORE = 19,
    NUMBER_OF_SYSTEM_METHODS = 20
};

// Commands of an object are NON_PARAMETER_BASE + n; parameter n of an
// object is addressed by PARAMETER_BASE + n.
constexpr UWORD NON_PARAMETER_BASE = 0x100;
constexpr UWORD PARAMETER_BASE = 0x1000;
constexpr UWORD MAX_NUMBER_OF_PARAMETERS = 0xF000;

// Length of a link payload (methods 6 and 7).
constexpr UWORD LINK_PAYLOAD_LENGTH = 10;

// Name of a system method, or null above 19.
const char* SystemMethodName(UWORD method);
