/*
 * Checks GenericCommsBaseError's message table. Each code's what() reads its table text, and any
 * code outside 0 to numErrorCodes - 1 reads Unknown Error. The test also checks that codes 1 and
 * up have distinct texts and that the error can be caught as std::exception.
 */
#include "GenericCommsBaseError.h"

#include <gtest/gtest.h>

#include <string>

using aComms::GenericCommsBaseError;

namespace
{
struct MessageCase
{
    int code;
    const char* message;
};

// Code 0 shares its text with the fallback for out-of-range codes such as 24, 30 and -1.
const MessageCase messageCases[] = {
    { 0, "Unknown Error" },
    { 1, "No Error" },
    { 4, "Write: Using Bufferred Fucntion when buffering off" },
    { 8, "LinkAlreadyUsed" },
    { 11, "ReadTimeout" },
    { 13, "SocketNotOpen" },
    { 21, "WrongSizedData" },
    { 23, "DataClosingDown" },
    { 24, "Unknown Error" },
    { 30, "Unknown Error" },
    { -1, "Unknown Error" },
};
} // namespace

TEST(CommsErrors, EachCodeReadsItsMessageAndCodesOutsideTheTableReadUnknownError)
{
    for (const auto& c : messageCases)
    {
        const GenericCommsBaseError error(static_cast<GenericCommsBaseError::ErrorCode>(c.code));
        EXPECT_STREQ(error.what(), c.message) << "code " << c.code;
    }
}

TEST(CommsErrors, TheTableHoldsTwentyFourDistinctMessages)
{
    EXPECT_EQ(GenericCommsBaseError::numErrorCodes, 24);
    // The comparison starts at 1, because code 0 reads the same Unknown Error text as the
    // fallback.
    for (int a = 1; a < GenericCommsBaseError::numErrorCodes; ++a)
        for (int b = a + 1; b < GenericCommsBaseError::numErrorCodes; ++b)
            EXPECT_NE(std::string(GenericCommsBaseError::messageFor(a)), GenericCommsBaseError::messageFor(b));
}

TEST(CommsErrors, IsCaughtAsAStandardException)
{
    try
    {
        throw GenericCommsBaseError(GenericCommsBaseError::DataClosingDown);
    }
    catch (const std::exception& e)
    {
        // what() through the std::exception reference gives the same table text as the direct call
        // does.
        EXPECT_STREQ(e.what(), "DataClosingDown");
        return;
    }
    FAIL() << "not caught as std::exception";
}
