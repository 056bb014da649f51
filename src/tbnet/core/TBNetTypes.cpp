/*
 * Looks up the printable name of a system method by using its number as an array index.
 */
#include "TBNetTypes.h"

const char* SystemMethodName(UWORD method)
{
    // The order must follow eSystemMethods: M_REG_TOCK is entry 16 because its value is 16. An
    // extra name fails to compile, but a missing one leaves a null at the end.
    static const char* const NAMES[NUMBER_OF_SYSTEM_METHODS] = {
        "M_INVALID_MESSAGE",
        "M_REG_TICK",
        "M_REPLY_OK",
        "M_REPLY_FAIL",
        "M_REG_FIND_OBJECT",
        "M_TEST_PRINT_REGISTRY",
        "M_OBJECT_ADD_TO_INFORM_LIST",
        "M_OBJECT_REMOVE_FROM_INFORM_LIST",
        "M_OBJECT_ADD_TO_DELETE_LIST",
        "M_OBJECT_DELETED",
        "M_ALL_SET_CURRENT_STORE",
        "M_ALL_GET_CURRENT_STORE",
        "M_ALL_COPY_DEFAULT_TO_CURRENT_STORE",
        "M_OBJECT_REMOVE_FROM_DELETE_LIST",
        "M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED",
        "M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE",
        "M_REG_TOCK",
        "M_TEST_PRINT_MESS_POOLS",
        "M_CURRENT_STORE_TRACKING_CHANGES",
        "M_ALL_RELATIVE_UPDATE_CURRENT_STORE",
    };
    return method < NUMBER_OF_SYSTEM_METHODS ? NAMES[method] : nullptr;
}
