// Helpers for building and reading general-command data, and the range and
// tolerance checks shared by the protocol, the instances and the screens.
#pragma once

#include "ZemDefs.h"
#include "ZemlarkPluginComms.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

// A growable byte buffer with a read cursor: command data is built by add() and
// read back, field by field, with getNextData().
class DataQ
{
public:
    static constexpr uint32_t defaultGranule = 128;
    static constexpr uint32_t initialCapacity = 256;

    DataQ();
    DataQ(const uint8_t* src, unsigned len);
    DataQ(const DataQ& other);
    DataQ& operator=(const DataQ& other);
    DataQ(DataQ&& other) noexcept;
    DataQ& operator=(DataQ&& other) noexcept;
    virtual ~DataQ() = default;

    // Appends len bytes, growing by whole granules when they do not fit.
    void add(const uint8_t* src, unsigned len);

    template <typename T>
    void add(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value && !std::is_pointer<T>::value,
                      "command data is a plain image");
        add(reinterpret_cast<const uint8_t*>(&value), unsigned(sizeof(T)));
    }

    // Copies the next len bytes and advances; false (dst untouched) when fewer remain.
    bool getNextData(uint8_t* dst, int len);

    template <typename T>
    bool getNextData(T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value && !std::is_pointer<T>::value,
                      "command data is a plain image");
        return getNextData(reinterpret_cast<uint8_t*>(&value), int(sizeof(T)));
    }

    const uint8_t* getData() const { return data.get(); }
    uint8_t* getData() { return data.get(); }
    unsigned getSize() const { return size; }
    unsigned getCapacity() const { return capacity; }
    unsigned getFreeSpace() const { return freeSpace; }
    unsigned getReadPosition() const { return readPosition; }
    unsigned getRemaining() const { return size - readPosition; }

    // Empties the queue for writing; the read cursor is left where it was.
    void flush();

private:
    uint32_t granule = defaultGranule;
    std::unique_ptr<uint8_t[]> data;
    uint32_t capacity = 0;
    uint32_t freeSpace = 0;
    uint32_t size = 0;
    uint32_t readPosition = 0;
};

namespace ZCP
{
// True when low <= value <= high; otherwise a debug assertion line from this source.
bool rangeCheck(int value, int low, int high);

// True for a control index 0..107.
inline bool validParam(int controlId)
{
    return controlId >= 0 && controlId < getMaxControls();
}

// True when a and b differ by strictly less than tolerance.
inline bool nearTo(double a, double b, double tolerance)
{
    return std::fabs(a - b) < tolerance;
}

// ---- Reading a received general command (tag 3) ----

// Data bytes of a received general command that are really in the frame: the
// data-size field limited to the capacity and to the payload received.
unsigned commandDataSize(const CommsBlock& block);

// Command code of a received general command (0 when the frame is too short to hold one).
int32_t commandCode(const CommsBlock& block);

// A fresh queue holding the command's data (commandDataSize bytes), read cursor at 0.
DataQ commandData(const CommsBlock& block);

// Text of len bytes up to the first NUL (the bytes need no terminator), always valid
// UTF-8: each byte that does not belong to a well-formed sequence becomes '?'. Console
// texts reach the framework's string class, which trusts its UTF-8 and would read past
// the end of a truncated sequence.
std::string textFromData(const uint8_t* bytes, size_t len);

// The bytes as valid UTF-8, with '?' in place of each byte outside a well-formed sequence.
std::string validUtf8(const char* bytes, size_t len);

// Reads one 12-byte channel name; false (name untouched) when fewer bytes remain.
bool readChannelName(DataQ& queue, std::string& name);

// Reads a focus action (uint8 action, int32 value; missing bytes read as 0).
// False, with an assertion line, for an action outside 0-9.
bool readFocusAction(DataQ& queue, FocusAction& focusAction);

// ---- Building outgoing general commands ----

// The 12 name bytes sent for a channel name: at most 12 bytes of UTF-8, cut
// before a character that would not fit whole, zero after the text.
void fillChannelName(const std::string& utf8Name, uint8_t (&out)[channelNameBytes]);

// channelNames out: int32 control, then the 12-byte name.
zemCommand makeChannelNamesCommand(int channel, int control, const std::string& utf8Name);

// loadSetup: channel -1, data = the name with its terminating NUL.
zemCommand makeLoadSetupCommand(const std::string& setupName);
} // namespace ZCP
