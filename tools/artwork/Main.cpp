// ZCArtwork: draws every console bitmap and writes the PNGs.
//   ZCArtwork <output folder> <legend font .ttf> [preview folder]
// With a preview folder it also writes channel and master mock-ups assembled
// from the new images, for checking the artwork by eye.
#include "Artwork.h"
#include "Preview.h"

#include <iostream>

namespace
{
bool writePng(const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: ZCArtwork <output folder> <legend font .ttf> [preview folder]\n";
        return 2;
    }
    const juce::File outDir(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File fontFile(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));

    juce::MemoryBlock fontData;
    if (!fontFile.loadFileAsData(fontData) || fontData.getSize() == 0)
    {
        std::cerr << "ZCArtwork: cannot read font " << fontFile.getFullPathName() << "\n";
        return 1;
    }
    auto typeface = juce::Typeface::createSystemTypefaceFor(fontData.getData(), fontData.getSize());
    if (typeface == nullptr)
    {
        std::cerr << "ZCArtwork: not a usable font " << fontFile.getFullPathName() << "\n";
        return 1;
    }
    artwork::setLegendTypeface(typeface);

    if (!outDir.createDirectory())
    {
        std::cerr << "ZCArtwork: cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    std::vector<artwork::Sheet> sheets;
    for (auto family : { artwork::panelSheets, artwork::silkSheets, artwork::knobSheets, artwork::buttonSheets,
                         artwork::displaySheets })
        for (auto& sheet : family())
            sheets.push_back(std::move(sheet));

    std::map<juce::String, juce::Image> drawn;
    int written = 0;
    for (const auto& sheet : sheets)
    {
        // Each image also at twice the size ("<name>_2x.png") for displays scaled to 150 %
        // and 200 %; the glyph sheet is drawn far larger than it is shown already.
        for (const int scale : { 1, 2 })
        {
            if (scale == 2 && sheet.file == "Big_Font.png")
                continue;
            juce::Image image(juce::Image::ARGB, sheet.width * scale, sheet.height * scale, true);
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(float(scale)));
                sheet.paint(g);
            }
            const juce::String file = scale == 1 ? sheet.file : sheet.file.upToLastOccurrenceOf(".png", false, false) + "_2x.png";
            if (!writePng(outDir.getChildFile(file), image))
            {
                std::cerr << "ZCArtwork: cannot write " << file << "\n";
                return 1;
            }
            if (scale == 1)
                drawn[sheet.file] = image;
            ++written;
        }
    }
    std::cout << "ZCArtwork: wrote " << written << " images to " << outDir.getFullPathName() << "\n";

    if (argc > 3)
    {
        const juce::File previewDir(juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]));
        previewDir.createDirectory();
        for (const auto& [name, image] : artwork::buildPreviews(drawn))
            writePng(previewDir.getChildFile(name), image);
        std::cout << "ZCArtwork: previews in " << previewDir.getFullPathName() << "\n";
    }
    return 0;
}
