/*
 * Turns the images embedded in the bundle into decoded bitmaps that screens share. getImage first
 * looks in juce::ImageCache under the data pointer's key; on a miss it runs PngCheck over the
 * bytes and hands them to the PNG decoder only if the check passes, then caches the result. Each
 * image returned is also recorded in DoubleImages, which maps its pixel data to the bundle name of
 * its "_2x" twin. getDoubleImage and drawImageSharp read that map, so they find a twin only for
 * images that came through getImage.
 */
#include "ZemDefsDisplay.h"

#include "BinaryData.h"
#include "DebugOutput.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zemDefs
{
namespace
{
// Pairs the bundle's generated data symbol with its size symbol, e.g. ZC_IMAGE(ZemlarkKnob) gives
// ZemlarkKnob_png and ZemlarkKnob_pngSize.
#define ZC_IMAGE(name) ImageData { BinaryData::name##_png, BinaryData::name##_pngSize }

// A layer the knob does not have; getImage turns it into an empty image.
constexpr ImageData none {};

// The bundle holds PNG files only. JUCE's PNG reader, built against the system's
// libpng, crashes on a damaged file instead of failing, so an image is checked here
// before it is decoded: chunk layout and checksums, header fields, and an image
// stream that inflates completely to exactly the rows the header promises, each
// with a valid filter byte.
class PngCheck
{
public:
    // Walks the chunks after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type,
    // the body and a 4-byte checksum, which is why 12 bytes are added to every length.
    static bool isDecodable(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const juce::uint8*>(data);
        static const juce::uint8 signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        if (size < 8 || std::memcmp(bytes, signature, 8) != 0)
            return false;

        juce::MemoryBlock imageStream;
        Header header;
        bool sawHeader = false, sawPalette = false, sawEnd = false;
        size_t pos = 8;
        // Stops at IEND, so any bytes after it are ignored; running out of room before IEND leaves
        // sawEnd false and the data is rejected.
        while (pos + 12 <= size && !sawEnd)
        {
            const juce::uint32 length = bigEndian(bytes + pos);
            // Compared against the room that is left rather than summed, so a huge length cannot
            // overflow pos; the loop condition keeps size - pos - 12 from going negative.
            if (length > size - pos - 12)
                return false;
            const juce::uint8* type = bytes + pos + 4;
            const juce::uint8* body = bytes + pos + 8;
            // The checksum covers the type and the body, not the length field.
            if (crc(type, length + 4) != bigEndian(body + length))
                return false;

            const juce::String name(reinterpret_cast<const char*>(type), 4);
            // IHDR must be the first chunk.
            if (!sawHeader && name != "IHDR")
                return false;
            if (name == "IHDR")
            {
                if (sawHeader || length != 13 || !header.read(body))
                    return false;
                sawHeader = true;
            }
            else if (name == "PLTE")
                sawPalette = true;
            else if (name == "IDAT")
                imageStream.append(body, length);
            else if (name == "IEND")
                sawEnd = true;
            // Chunk types not named above are checked for their checksum and then skipped.
            pos += size_t(length) + 12;
        }
        // Colour type 3 takes its colours from a palette, so it also needs a PLTE chunk.
        if (!sawEnd || imageStream.isEmpty() || (header.colourType == 3 && !sawPalette))
            return false;
        return header.rowsAreIntact(imageStream);
    }

private:
    struct Header
    {
        juce::uint32 width = 0, height = 0;
        int bitDepth = 0, colourType = 0;

        bool read(const juce::uint8* body)
        {
            width = bigEndian(body);
            height = bigEndian(body + 4);
            bitDepth = body[8];
            colourType = body[9];
            const bool plain = body[10] == 0 && body[11] == 0 && body[12] == 0; // deflate, filter 0, not interlaced
            constexpr juce::uint32 maxSide = 16384;
            // Depths 8 and 16 suit any colour type that has channels; 1, 2 and 4 suit only grey
            // (0) and palette (3). For example, type 2 at depth 4 is rejected and type 0 at depth
            // 2 is accepted.
            return plain && width > 0 && height > 0 && width <= maxSide && height <= maxSide && channels() > 0
                   && (bitDepth == 8 || bitDepth == 16 || ((colourType == 0 || colourType == 3) && bitDepth < 8
                                                           && (bitDepth == 1 || bitDepth == 2 || bitDepth == 4)));
        }

        int channels() const
        {
            switch (colourType)
            {
            case 0: return 1;
            case 2: return 3;
            // Palette indices go up to 8 bits; at 16 this gives 0 channels, and read rejects that.
            case 3: return bitDepth <= 8 ? 1 : 0;
            case 4: return 2;
            case 6: return 4;
            default: return 0;
            }
        }

        bool rowsAreIntact(const juce::MemoryBlock& compressed) const
        {
            // The bits of one row, rounded up to whole bytes, plus the leading filter byte. Width
            // 10 RGBA at depth 8 gives 320 bits = 40 bytes + 1 = 41; width 3 grey at depth 1 gives
            // (3 + 7) / 8 = 1 + 1 = 2.
            const size_t rowBytes = (size_t(width) * size_t(channels()) * size_t(bitDepth) + 7) / 8 + 1;
            const size_t expected = rowBytes * height;
            juce::MemoryInputStream source(compressed, false);
            juce::GZIPDecompressorInputStream inflater(source);
            // One byte beyond the expected total, so a stream that inflates to too much data shows
            // up as got == expected + 1.
            juce::MemoryBlock rows(expected + 1);
            size_t got = 0;
            // Reads in pieces of at most 1 MiB until the stream stops or one byte too many has
            // arrived.
            while (got <= expected)
            {
                const int n = inflater.read(static_cast<char*>(rows.getData()) + got,
                                            int(juce::jmin<size_t>(expected + 1 - got, 1 << 20)));
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            // A stream that stopped on an error is not exhausted; one that finished is.
            if (got != expected || !inflater.isExhausted())
                return false;
            const auto* data = static_cast<const juce::uint8*>(rows.getData());
            // The first byte of each row is its filter type, and PNG defines only 0 to 4.
            for (size_t row = 0; row < height; ++row)
                if (data[row * rowBytes] > 4)
                    return false;
            return true;
        }
    };

    // Reads a 32-bit big-endian value, the byte order of PNG lengths, checksums and header sizes.
    static juce::uint32 bigEndian(const juce::uint8* p)
    {
        return (juce::uint32(p[0]) << 24) | (juce::uint32(p[1]) << 16) | (juce::uint32(p[2]) << 8) | juce::uint32(p[3]);
    }

    static juce::uint32 crc(const juce::uint8* p, size_t n)
    {
        // The CRC-32 table with the reflected polynomial 0xedb88320, as PNG uses. It is built
        // once, on first use.
        static const auto table = [] {
            std::array<juce::uint32, 256> t {};
            for (juce::uint32 i = 0; i < 256; ++i)
            {
                juce::uint32 c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
                t[i] = c;
            }
            return t;
        }();
        // Starts from all ones and inverts the result, as CRC-32 requires.
        juce::uint32 c = 0xffffffffu;
        for (size_t i = 0; i < n; ++i)
            c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
        return c ^ 0xffffffffu;
    }
};

// Tern knobs differ only in their face. They share one highlight and one dimmed face and have
// neither pointer nor extra shadow.
KnobData ternKnob(ImageData face)
{
    return { face, ZC_IMAGE(TernKnob_bright_shadow), ZC_IMAGE(TernKnob_not_focus), none, none };
}
} // namespace

// Entries follow the index list in the header: seven Tern colours, then the concentric outer ring
// and inner cap, the traditional blue knob and the large knob.
const std::array<KnobData, numKnobTypes> knobImagesData { {
    ternKnob(ZC_IMAGE(TernKnob_black)),
    ternKnob(ZC_IMAGE(TernKnob_dark_blue)),
    ternKnob(ZC_IMAGE(TernKnob_medium_blue)),
    ternKnob(ZC_IMAGE(TernKnob_light_blue)),
    ternKnob(ZC_IMAGE(TernKnob_green)),
    ternKnob(ZC_IMAGE(TernKnob_grey)),
    ternKnob(ZC_IMAGE(TernKnob_red)),
    { ZC_IMAGE(Dual_concenrtric_outer), ZC_IMAGE(Dual_concenrtric_outer_bright_shadow),
      ZC_IMAGE(Dual_concenrtric_outer_not_focus), ZC_IMAGE(Dual_concenrtric_outer_pointer), none },
    { ZC_IMAGE(Dual_concenrtric_inner), ZC_IMAGE(Dual_concenrtric_inner_bright_shadow),
      ZC_IMAGE(Dual_concenrtric_inner_not_focus), none, none },
    { ZC_IMAGE(Blue_Trad_Disc), ZC_IMAGE(Blue_Trad_Light_Shade), none, ZC_IMAGE(Blue_Trad_Knob),
      ZC_IMAGE(Blue_Trad_extra_shadow) },
    { ZC_IMAGE(ZemlarkKnob), ZC_IMAGE(ZemlarkKnobBrightShadow), none, none, none },
} };

const std::array<ButtonData, numButtonTypes> buttonImagesData { {
    { ZC_IMAGE(Button_grey_up), ZC_IMAGE(Button_grey_down) },
    { ZC_IMAGE(Button_red_up), ZC_IMAGE(Button_red_down) },
    { ZC_IMAGE(Button_green_up), ZC_IMAGE(Button_green_down) },
    { ZC_IMAGE(Button_blue_up), ZC_IMAGE(Button_blue_down) },
    { ZC_IMAGE(Button_yellow_up), ZC_IMAGE(Button_yellow_down) },
} };

#undef ZC_IMAGE

// Looks up a resource by identifier. A null name or a missing entry gives debug output, a debug
// assertion and an empty ImageData.
ImageData getImageData(const char* resourceName)
{
    int size = 0;
    const char* data = resourceName != nullptr ? BinaryData::getNamedResource(resourceName, size) : nullptr;
    if (data == nullptr || size <= 0)
    {
        korDebug::output(std::string("no embedded image ") + (resourceName != nullptr ? resourceName : "(null)"));
        KOR_DEBUG_ASSERT_FALSE();
        return {};
    }
    return { data, size };
}

namespace
{
// Bundle name of each image's data, and for every decoded image the name of its twin.
// Decoded images are kept with their entry, so a key is never a freed bitmap's address.
class DoubleImages
{
public:
    // Keyed by pixel data, so a second call for the same bitmap returns at once. The twin name
    // swaps the trailing "_png" for "_2x_png", e.g. "Button_grey_up_png" gives
    // "Button_grey_up_2x_png". It is cleared when the bundle has no such entry, so the map still
    // records that there is no twin.
    void noteDecoded(const juce::Image& decoded, const char* data)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (twins.count(decoded.getPixelData()) != 0)
            return;
        const auto name = nameOf(data);
        if (name.find("_2x_png") != std::string::npos)
            return; // a twin itself: not kept, the image cache holds it while it is used
        const std::string suffix = "_png";
        std::string twin;
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        {
            twin = name.substr(0, name.size() - suffix.size()) + "_2x_png";
            int size = 0;
            if (BinaryData::getNamedResource(twin.c_str(), size) == nullptr)
                twin.clear();
        }
        twins[decoded.getPixelData()] = { decoded, twin };
    }

    // Empty for an image that was never noted, or that has no twin.
    std::string twinOf(const juce::Image& image)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = twins.find(image.getPixelData());
        return it == twins.end() ? std::string() : it->second.twin;
    }

private:
    // Builds the reverse map from data pointer to resource name on the first call, under the
    // caller's lock; data that is not in the bundle gives an empty name.
    std::string nameOf(const char* data)
    {
        if (names.empty())
            for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            {
                int size = 0;
                if (const char* bytes = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size))
                    names[bytes] = BinaryData::namedResourceList[i];
            }
        const auto it = names.find(data);
        return it == names.end() ? std::string() : it->second;
    }

    struct Entry
    {
        juce::Image image;
        std::string twin;
    };
    std::mutex lock;
    std::unordered_map<const char*, std::string> names;
    // Each entry holds a copy of the image, which keeps its pixel data alive so the key's address
    // cannot be reused.
    std::map<const juce::ImagePixelData*, Entry> twins;
};

// One shared instance, created on first use.
DoubleImages& doubleImages()
{
    static DoubleImages images;
    return images;
}
} // namespace

juce::Image getImage(const ImageData& image)
{
    if (image.data == nullptr || image.size <= 0)
        return {};
    // Same key as ImageCache::getFromMemory: the data pointer.
    const auto key = juce::int64(reinterpret_cast<juce::pointer_sized_int>(image.data));
    juce::Image decoded = juce::ImageCache::getFromHashCode(key);
    // A cache hit is noted too; noteDecoded ignores an image it already holds.
    if (decoded.isValid())
    {
        doubleImages().noteDecoded(decoded, image.data);
        return decoded;
    }

    // Data that fails the check never reaches the decoder, so decoded stays invalid and the
    // failure branch below runs.
    if (PngCheck::isDecodable(image.data, size_t(image.size)))
    {
        juce::MemoryInputStream in(image.data, size_t(image.size), false);
        decoded = juce::PNGImageFormat().decodeImage(in);
    }
    if (!decoded.isValid())
    {
        korDebug::output("embedded image does not decode (" + std::to_string(image.size) + " bytes)");
        KOR_DEBUG_ASSERT_FALSE();
        return {};
    }
    // Stored under the same key the lookup used, so later calls for this data get this bitmap
    // back.
    juce::ImageCache::addImageToCache(decoded, key);
    doubleImages().noteDecoded(decoded, image.data);
    return decoded;
}

juce::Image getDoubleImage(const juce::Image& image)
{
    if (!image.isValid())
        return {};
    const std::string twin = doubleImages().twinOf(image);
    // The twin is decoded through getImage by name, so it is cached like any other image;
    // noteDecoded skips "_2x" names and keeps no entry for it.
    return twin.empty() ? juce::Image() : getImage(twin.c_str());
}

void drawImageSharp(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform)
{
    if (!image.isValid())
        return;
    // True on displays scaled above 100 %. The twin is twice the size, so scaling it by 0.5 first
    // makes an 80 x 80 twin cover the 40 x 40 area the original would fill under the same
    // transform.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f)
        if (const juce::Image twin = getDoubleImage(image); twin.isValid())
        {
            g.drawImageTransformed(twin, juce::AffineTransform::scale(0.5f).followedBy(transform));
            return;
        }
    g.drawImageTransformed(image, transform);
}

// Name lookup, then the same cached decode as for ImageData.
juce::Image getImage(const char* resourceName)
{
    return getImage(getImageData(resourceName));
}
} // namespace zemDefs
