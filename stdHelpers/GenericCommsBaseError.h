// The comms library's one exception type: a code from a fixed table of 24 messages.
#pragma once

#include <exception>

namespace aComms
{
class GenericCommsBaseError : public std::exception
{
public:
    enum ErrorCode : int
    {
        UnknownError = 0,
        NoError = 1,
        ReadBufferedWhenOff = 2,
        ReadUnbufferedWhenOn = 3,
        WriteBufferedWhenOff = 4,
        WriteUnbufferedWhenOn = 5,
        RegistryAccessError = 6,
        UnimplmentedCommand = 7,
        LinkAlreadyUsed = 8,
        LinkNotOpened = 9,
        UnknownFileSystemError = 10,
        ReadTimeout = 11,
        WriteTimeout = 12,
        SocketNotOpen = 13,
        SocketResetError = 14,
        SocketClosedError = 15,
        LinkReadAborted = 16,
        WrongTagIdent = 17,
        SerialPackingError = 18,
        SerialPackingCheckSumFailed = 19,
        DataTooLargeError = 20,
        WrongSizedData = 21,
        DataError = 22,
        DataClosingDown = 23,
        numErrorCodes
    };

    explicit GenericCommsBaseError(ErrorCode codeIn) : code(codeIn) {}

    ErrorCode getCode() const noexcept { return code; }

    // Message of the code; codes outside the table read "Unknown Error".
    const char* what() const noexcept override { return messageFor(code); }

    static const char* messageFor(int code) noexcept;

private:
    ErrorCode code;
};
} // namespace aComms
