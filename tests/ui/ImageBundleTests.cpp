// The embedded image bundle: every image by name and size, the knob and button
// tables, sharing through the image cache, and bad or missing images.
#include "BinaryData.h"
#include "DebugCapture.h"
#include "WidgetTestSupport.h"
#include "ZCWidgets.h"
#include "ZemDefs.h"
#include "ZemDefsDisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace widgetTest;

namespace
{
struct Expected
{
    const char* file;
    int width, height;
};

// Every image of the bundle with its binding size: screens place them at fixed coordinates.
const Expected expectedImages[] = {
    { "Full_Blank_Panel.png", 788, 363 },
    { "Full_Blank_Panel_Black.png", 788, 363 },
    { "Full_Master_Panel_Blue.png", 564, 653 },
    { "Full_Master_Panel_Black.png", 564, 653 },
    { "Silk_Channel.png", 674, 121 },
    { "Silk_Dynamics.png", 674, 121 },
    { "Silk_Ternq.png", 674, 121 },
    { "Silk_Kest.png", 674, 121 },
    { "Silk_Fader.png", 113, 363 },
    { "TernKnob_black.png", 56, 56 },
    { "TernKnob_dark_blue.png", 56, 56 },
    { "TernKnob_medium_blue.png", 56, 56 },
    { "TernKnob_light_blue.png", 56, 56 },
    { "TernKnob_green.png", 56, 56 },
    { "TernKnob_grey.png", 56, 56 },
    { "TernKnob_red.png", 56, 56 },
    { "TernKnob_bright_shadow.png", 56, 56 },
    { "TernKnob_not_focus.png", 56, 56 },
    { "Dual_concenrtric_outer.png", 84, 84 },
    { "Dual_concenrtric_outer_bright_shadow.png", 84, 84 },
    { "Dual_concenrtric_outer_not_focus.png", 84, 84 },
    { "Dual_concenrtric_outer_pointer.png", 84, 84 },
    { "Dual_concenrtric_inner.png", 84, 84 },
    { "Dual_concenrtric_inner_bright_shadow.png", 84, 84 },
    { "Dual_concenrtric_inner_not_focus.png", 84, 84 },
    { "Blue_Trad_Disc.png", 84, 84 },
    { "Blue_Trad_Light_Shade.png", 84, 84 },
    { "Blue_Trad_Knob.png", 84, 84 },
    { "Blue_Trad_extra_shadow.png", 84, 84 },
    { "ZemlarkKnob.png", 84, 84 },
    { "ZemlarkKnobBrightShadow.png", 84, 84 },
    { "Fader_knob.png", 48, 68 },
    { "Button_grey_up.png", 49, 49 },
    { "Button_grey_down.png", 49, 49 },
    { "Button_red_up.png", 49, 49 },
    { "Button_red_down.png", 49, 49 },
    { "Button_green_up.png", 49, 49 },
    { "Button_green_down.png", 49, 49 },
    { "Button_blue_up.png", 49, 49 },
    { "Button_blue_down.png", 49, 49 },
    { "Button_yellow_up.png", 49, 49 },
    { "Button_yellow_down.png", 49, 49 },
    { "Button_aut.png", 49, 49 },
    { "Button_auto_makeup.png", 49, 49 },
    { "Button_aux_1.png", 49, 49 },
    { "Button_aux_2.png", 49, 49 },
    { "Button_aux_3.png", 49, 49 },
    { "Button_aux_4.png", 49, 49 },
    { "Button_aux_5.png", 49, 49 },
    { "Button_aux_6.png", 49, 49 },
    { "Button_aux_5_6.png", 49, 49 },
    { "Button_aux1_2.png", 49, 49 },
    { "Button_aux5_6.png", 49, 49 },
    { "Button_bypass.png", 49, 49 },
    { "Button_cut.png", 49, 49 },
    { "Button_dyn_in.png", 49, 49 },
    { "Button_EQ.png", 49, 49 },
    { "Button_EQ_in.png", 49, 49 },
    { "Button_exp.png", 49, 49 },
    { "Button_fast_attack.png", 49, 49 },
    { "Button_global.png", 49, 49 },
    { "Button_hi_Q.png", 49, 49 },
    { "Button_HP_filter.png", 49, 49 },
    { "Button_HP_shelf.png", 49, 49 },
    { "Button_IMR.png", 49, 49 },
    { "Button_Ins.png", 49, 49 },
    { "Button_Ins_1.png", 49, 49 },
    { "Button_Ins_2.png", 49, 49 },
    { "Button_Key.png", 49, 49 },
    { "Button_Local.png", 49, 49 },
    { "Button_LP_shelf.png", 49, 49 },
    { "Button_on.png", 49, 49 },
    { "Button_Swap.png", 49, 49 },
    { "LED_green.png", 15, 15 },
    { "LED_yellow.png", 15, 15 },
    { "LED_red.png", 15, 15 },
    { "7SegmentGreen.png", 264, 39 },
    { "7SegmentRed.png", 264, 39 },
    { "Big_Font.png", 1536, 1024 },
    { "PellSign.png", 15, 12 },
};

// "7SegmentGreen.png" -> "_7SegmentGreen_png".
std::string identifierOf(const std::string& file)
{
    // Builds the bundle identifier by turning each dot into an underscore and, when the name
    // starts with a digit, prefixing one more underscore, since an identifier cannot begin with a
    // digit; "LED_green.png" gives "LED_green_png". The empty check keeps id[0] from being read on
    // an empty name.
    std::string id = file;
    for (auto& c : id)
        if (c == '.')
            c = '_';
    if (!id.empty() && id[0] >= '0' && id[0] <= '9')
        id = "_" + id;
    return id;
}

// Looks a resource up by identifier and keeps only its address, dropping the size, so the tests
// can compare table entries and generated symbols by pointer identity.
const void* dataOf(const char* identifier)
{
    int size = 0;
    return BinaryData::getNamedResource(identifier, size);
}
} // namespace

TEST(ImageBundle, IdentifiersAreFileNamesWithUnderscoresAndALeadingOneForDigits)
{
    EXPECT_EQ(identifierOf("7SegmentGreen.png"), "_7SegmentGreen_png");
    EXPECT_EQ(identifierOf("Full_Blank_Panel.png"), "Full_Blank_Panel_png");
    // The generated symbol and the named lookup must give the same address; the table tests below
    // rely on this to compare by pointer.
    EXPECT_EQ(BinaryData::_7SegmentGreen_png, dataOf("_7SegmentGreen_png"));
    EXPECT_EQ(BinaryData::Full_Blank_Panel_png, dataOf("Full_Blank_Panel_png"));
    // The lookup in the other direction gives back the file name with its dot.
    EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename("_7SegmentGreen_png"), "7SegmentGreen.png");
}

TEST(ImageBundle, HoldsExactlyTheListedImagesEachAtItsSize)
{
    // Collects every identifier checked, base images and twins alike, so the final set comparison
    // fails on a missing resource and on an extra one.
    std::set<std::string> listed;
    for (const auto& expected : expectedImages)
    {
        const auto id = identifierOf(expected.file);
        listed.insert(id);
        const juce::Image image = zemDefs::getImage(id.c_str());
        // ASSERT ends the test at the first image that does not decode, because the size checks
        // below mean nothing on an invalid image.
        ASSERT_TRUE(image.isValid()) << expected.file;
        EXPECT_EQ(image.getWidth(), expected.width) << expected.file;
        EXPECT_EQ(image.getHeight(), expected.height) << expected.file;
        EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename(id.c_str()), expected.file);

        // Its twin at twice the size, for scaled displays (the glyph sheet is large enough).
        if (std::string(expected.file) == "Big_Font.png")
            continue;
        // Drops the four characters of ".png" and appends "_2x.png": "LED_green.png" becomes
        // "LED_green_2x.png", whose identifier is "LED_green_2x_png".
        const std::string twinFile = std::string(expected.file).substr(0, std::strlen(expected.file) - 4) + "_2x.png";
        const auto twinId = identifierOf(twinFile.c_str());
        listed.insert(twinId);
        const juce::Image twin = zemDefs::getImage(twinId.c_str());
        ASSERT_TRUE(twin.isValid()) << twinFile;
        EXPECT_EQ(twin.getWidth(), 2 * expected.width) << twinFile;
        EXPECT_EQ(twin.getHeight(), 2 * expected.height) << twinFile;
        // getDoubleImage must hand back the same shared bitmap as decoding the twin by name.
        EXPECT_TRUE(zemDefs::getDoubleImage(image) == twin) << twinFile;
    }
    // namedResourceList holds the identifier of everything bundled; comparing sets ignores order,
    // so only the contents must match.
    std::set<std::string> bundled;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        bundled.insert(BinaryData::namedResourceList[i]);
    EXPECT_EQ(bundled, listed);
}

TEST(ImageTables, KnobRowsHoldTheirLayersAndTheTraditionalAndLargeKnobsLackSome)
{
    using zemDefs::knobImagesData;
    // Face identifiers of rows 0 to 6 of knobImagesData, in row order.
    const char* faces[] = { "TernKnob_black_png", "TernKnob_dark_blue_png", "TernKnob_medium_blue_png",
                            "TernKnob_light_blue_png", "TernKnob_green_png", "TernKnob_grey_png",
                            "TernKnob_red_png" };
    // These seven rows share one bright shadow and one not-in-focus layer and have no pointer or
    // extra shadow; only the face differs.
    for (int row = 0; row < 7; ++row)
    {
        EXPECT_EQ(knobImagesData[size_t(row)].face.data, dataOf(faces[row])) << row;
        EXPECT_EQ(knobImagesData[size_t(row)].shadow.data, dataOf("TernKnob_bright_shadow_png"));
        EXPECT_EQ(knobImagesData[size_t(row)].notInFocus.data, dataOf("TernKnob_not_focus_png"));
        EXPECT_EQ(knobImagesData[size_t(row)].pointer.data, nullptr);
        EXPECT_EQ(knobImagesData[size_t(row)].extraShadow.data, nullptr);
    }
    // Row 7 carries the outer concentric pointer layer, while row 8 has its own not-in-focus layer
    // but no pointer.
    EXPECT_EQ(knobImagesData[7].pointer.data, dataOf("Dual_concenrtric_outer_pointer_png"));
    EXPECT_EQ(knobImagesData[8].notInFocus.data, dataOf("Dual_concenrtric_inner_not_focus_png"));
    EXPECT_EQ(knobImagesData[8].pointer.data, nullptr);

    // The traditional knob fills the pointer and extra shadow slots but leaves not-in-focus empty,
    // checked as null data and zero size.
    const auto& trad = knobImagesData[9];
    EXPECT_EQ(trad.face.data, dataOf("Blue_Trad_Disc_png"));
    EXPECT_EQ(trad.shadow.data, dataOf("Blue_Trad_Light_Shade_png"));
    EXPECT_EQ(trad.notInFocus.data, nullptr);
    EXPECT_EQ(trad.notInFocus.size, 0);
    EXPECT_EQ(trad.pointer.data, dataOf("Blue_Trad_Knob_png"));
    EXPECT_EQ(trad.extraShadow.data, dataOf("Blue_Trad_extra_shadow_png"));

    // The large knob has only a face and a shadow; the three other slots must be empty in both
    // fields.
    const auto& large = knobImagesData[10];
    EXPECT_EQ(large.face.data, dataOf("ZemlarkKnob_png"));
    EXPECT_EQ(large.shadow.data, dataOf("ZemlarkKnobBrightShadow_png"));
    for (const auto* absent : { &large.notInFocus, &large.pointer, &large.extraShadow })
    {
        EXPECT_EQ(absent->data, nullptr);
        EXPECT_EQ(absent->size, 0);
    }
}

TEST(ImageTables, ButtonRowsAreGreyRedGreenBlueYellow)
{
    // Row order the button table must follow; row 1, for example, must point at
    // "Button_red_up_png" and "Button_red_down_png".
    const char* colours[] = { "grey", "red", "green", "blue", "yellow" };
    for (size_t row = 0; row < zemDefs::buttonImagesData.size(); ++row)
    {
        const std::string base = std::string("Button_") + colours[row];
        EXPECT_EQ(zemDefs::buttonImagesData[row].up.data, dataOf((base + "_up_png").c_str())) << base;
        EXPECT_EQ(zemDefs::buttonImagesData[row].down.data, dataOf((base + "_down_png").c_str())) << base;
        // A non-zero size shows the row carries the byte count as well as the address.
        EXPECT_GT(zemDefs::buttonImagesData[row].up.size, 0);
    }
}

TEST(ImageCacheSharing, EveryDecodeOfAnImageSharesOneBitmap)
{
    // Row 3's face is TernKnob_light_blue, so decoding it from the table entry and by name must
    // reach the same cached image.
    const juce::Image first = zemDefs::getImage(zemDefs::knobImagesData[3].face);
    const juce::Image second = zemDefs::getImage("TernKnob_light_blue_png");
    ASSERT_TRUE(first.isValid());
    EXPECT_TRUE(first == second); // same pixel data, not a copy
}

TEST(BadImages, AnAbsentLayerDecodesToAnEmptyImageWithoutComplaint)
{
    // DebugCapture counts assertions raised while it lives; zero here means an empty slot is
    // treated as a normal case.
    const DebugCapture capture;
    EXPECT_FALSE(zemDefs::getImage(zemDefs::knobImagesData[10].pointer).isValid());
    // A default ImageData counts as absent just like the table's empty slot.
    EXPECT_FALSE(zemDefs::getImage(zemDefs::ImageData {}).isValid());
    EXPECT_EQ(capture.assertions(), 0);
}

TEST(BadImages, UndecodableDataOrAnUnknownNameGivesAnEmptyImageAndAnAssertion)
{
    // Data that is not a decodable image.
    static const char garbage[] = "\x89PNG but not really an image at all";
    {
        const DebugCapture capture;
        // The size includes the array's terminating zero.
        EXPECT_FALSE(zemDefs::getImage(zemDefs::ImageData { garbage, int32_t(sizeof garbage) }).isValid());
        EXPECT_EQ(capture.assertions(), 1);
    }
    {
        const DebugCapture capture;
        // The two lookups of an unknown name together raise two assertions in this block.
        EXPECT_FALSE(zemDefs::getImage("No_Such_Image_png").isValid());
        EXPECT_EQ(zemDefs::getImageData("No_Such_Image_png").data, nullptr);
        EXPECT_EQ(capture.assertions(), 2);
    }
}

namespace
{
// Bitwise CRC-32 as PNG uses it: the register starts at all ones, each byte is folded in low bit
// first and the result is inverted. The caller passes chunk type plus data, which is the range a
// PNG chunk CRC covers.
juce::uint32 pngCrc(const juce::uint8* p, size_t n)
{
    juce::uint32 c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i)
    {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

// A copy of a bundled PNG with its first image-data chunk changed at `offset`;
// with `fixChecksum` the chunk's CRC is recomputed so only the compressed stream is bad.
juce::MemoryBlock damagedPng(const char* identifier, size_t offset, bool fixChecksum)
{
    int size = 0;
    // Works on a copy so the embedded resource itself stays unchanged.
    const char* data = BinaryData::getNamedResource(identifier, size);
    juce::MemoryBlock copy(data, size_t(size));
    auto* bytes = static_cast<juce::uint8*>(copy.getData());
    // Starts past the 8-byte PNG signature, at the first chunk.
    size_t pos = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC; the loop goes on
    // while the length and type fields lie within the copy.
    while (pos + 8 < copy.getSize())
    {
        // The length field is big-endian.
        const juce::uint32 length = (juce::uint32(bytes[pos]) << 24) | (juce::uint32(bytes[pos + 1]) << 16)
                                    | (juce::uint32(bytes[pos + 2]) << 8) | bytes[pos + 3];
        if (std::memcmp(bytes + pos + 4, "IDAT", 4) == 0)
        {
            // Chunk data starts 8 bytes into the chunk; the XOR changes several bits of the byte
            // at `offset`.
            bytes[pos + 8 + offset] ^= 0x5a;
            if (fixChecksum)
            {
                // The CRC spans type and data, length + 4 bytes, and is stored big-endian right
                // after the data, so the altered chunk passes its checksum.
                const juce::uint32 c = pngCrc(bytes + pos + 4, length + 4);
                for (int i = 0; i < 4; ++i)
                    bytes[pos + 8 + length + size_t(i)] = juce::uint8(c >> (24 - 8 * i));
            }
            // Only the first IDAT chunk is altered.
            break;
        }
        // 12 bytes of length, type and CRC surround each chunk's data.
        pos += length + 12;
    }
    return copy;
}
} // namespace

TEST(BadImages, DamagedOrTruncatedPngDataIsRefusedBeforeDecodingNotCrashedOn)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource("LED_green_png", size);
    const juce::MemoryBlock truncated(data, size_t(size) / 2); // own copy: the cache knows the original's address
    // Offset 10 lands inside the compressed data and the CRC is left stale; the next case fixes
    // the CRC, and offset 0 alters the first byte of the compressed stream.
    const auto flipped = damagedPng("LED_green_png", 10, false);
    const auto flippedWithChecksum = damagedPng("LED_green_png", 10, true);
    const auto headerFlipped = damagedPng("LED_green_png", 0, true);
    // Views into the blocks above, which live until the end of the test.
    struct Case
    {
        const char* what;
        const void* bytes;
        size_t size;
    };
    for (const auto& c : { Case { "truncated", truncated.getData(), truncated.getSize() },
                           Case { "bit flip", flipped.getData(), flipped.getSize() },
                           Case { "bit flip, checksum fixed", flippedWithChecksum.getData(), flippedWithChecksum.getSize() },
                           Case { "stream header, checksum fixed", headerFlipped.getData(), headerFlipped.getSize() } })
    {
        // A fresh capture per case, so each refusal must raise exactly one assertion.
        const DebugCapture capture;
        EXPECT_FALSE(zemDefs::getImage(zemDefs::ImageData { static_cast<const char*>(c.bytes), int32_t(c.size) })
                         .isValid())
            << c.what;
        EXPECT_EQ(capture.assertions(), 1) << c.what;
    }
}

TEST(BadImages, WidgetsWithEmptyImagesDrawNothingAndDoNotCrash)
{
    // A default image is invalid and is passed for every layer.
    juce::Image none;
    KnobTern knob(0, LoLevelTn, "knob", none, none, none, none, none);
    knob.setSize(56, 56);
    knob.setDimmed(true);
    // Even with nothing to draw, the first call reports a redraw and leaves the cache fully
    // transparent.
    EXPECT_TRUE(knob.drawKnobToImage());
    EXPECT_TRUE(isTransparent(knob.getCachedImage()));

    Fader fader(0, ChFader, "fader", none, none, none);
    fader.setSize(84, 298);
    // With an empty cap the fader reports a height of 0.
    EXPECT_EQ(fader.getFaderHeight(), 0);
    EXPECT_TRUE(fader.drawKnobToImage());
    EXPECT_TRUE(isTransparent(fader.getCachedImage()));

    ButtonLit button(0, ChCut, "Cut", none, none, none, none, none);
    button.setSize(49, 49);
    // Rendered in the on state too, which must still show nothing.
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(isTransparent(render(button)));

    // A meter with no owner and two empty images must render nothing even after setPos(2, true).
    ledMeter meter(nullptr, { none, none });
    meter.setSize(15, 60);
    meter.setPos(2, true);
    EXPECT_TRUE(isTransparent(render(meter)));
}
