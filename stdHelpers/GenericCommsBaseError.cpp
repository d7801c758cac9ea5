/*
 * Maps an error code to its fixed message through a table indexed by code. The table's order must
 * match the ErrorCode enum, from UnknownError at 0 to DataClosingDown at 23, and its size is
 * numErrorCodes.
 */
#include "GenericCommsBaseError.h"

namespace aComms
{
namespace
{
// The texts are the system's own, spelling included.
const char* const errorMessages[GenericCommsBaseError::numErrorCodes] = {
    "Unknown Error",
    "No Error",
    "Read: Using Bufferred Fucntion when buffering off",
    "Read: Using None Bufferred Fucntion when buffering on",
    "Write: Using Bufferred Fucntion when buffering off",
    "Write: Using None Bufferred Fucntion when buffering on",
    "RegistryAccessError",
    "UnimplmentedCommand",
    "LinkAlreadyUsed",
    "LinkNotOpened",
    "UnknownFileSystemError",
    "ReadTimeout",
    "WriteTimeout",
    "SocketNotOpen",
    "SocketResetError",
    "SocketClosedError",
    "LinkReadAborted",
    "WrongTagIdent",
    "SerialPackingError",
    "SerialPackingCheckSumFailed",
    "DataTooLargeError",
    "WrongSizedData",
    "DataError",
    "DataClosingDown",
};
} // namespace

const char* GenericCommsBaseError::messageFor(int code) noexcept
{
    // A code outside 0..23, such as -1 or numErrorCodes itself, reads the UnknownError text
    // instead of indexing past the table.
    if (code < 0 || code >= numErrorCodes)
        return errorMessages[UnknownError];
    return errorMessages[code];
}
} // namespace aComms
