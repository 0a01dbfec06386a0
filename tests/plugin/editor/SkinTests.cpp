/*
 * Checks each skin's embedded bytes against its file on disk, requiring the same size and the same
 * bytes. It then decodes the embedded bytes and requires a 1600 by 800 image. Each disc centre
 * must match the skin's disc colour with a tolerance of 0, and the drop-down area must hold only
 * sky-coloured pixels.
 */
#include "EditorTest.h"
#include <thread>

// The skin files themselves, as the build embeds them.
TEST (EditorSkins, EachSkinIsItsFileAndDecodesToA1600By800OpaqueImage)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder { MORVANE_RESOURCES_DIR };

    for (const auto& skin : skins)
    {
        SCOPED_TRACE (skin.file);
        const auto file = folder.getChildFile (skin.file);
        EXPECT_EQ ((juce::int64) skin.size, file.getSize());

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (bytes, juce::MemoryBlock (skin.data, (size_t) skin.size));

        const auto image = juce::ImageCache::getFromMemory (skin.data, skin.size);
        ASSERT_EQ (image.getWidth(), 1600);
        ASSERT_EQ (image.getHeight(), 800);

        // Disc centres and the drop-down area are in window coordinates, so each one is doubled to
        // address the double-size image.
        for (const auto& disc : discs)
            EXPECT_TRUE (coloursMatch (image.getPixelAt (disc.centre.x * 2, disc.centre.y * 2), skin.discColour, 0)) << disc.name;

        // Nothing but sky under the drop-down: no lettering, no artwork.
        auto notSky = 0;

        for (int y = dropdownArea.getY() * 2; y < dropdownArea.getBottom() * 2; ++y)
        {
            for (int x = dropdownArea.getX() * 2; x < dropdownArea.getRight() * 2; ++x)
            {
                const auto c = image.getPixelAt (x, y);

                // A pixel counts against the sky if it is not opaque, if its blue is below its red
                // plus 60 or below its green, or if it is white.
                if (c.getAlpha() != 255 || c.getBlue() < c.getRed() + 60 || c.getBlue() < c.getGreen() || isWhite (c))
                    ++notSky;
            }
        }

        EXPECT_EQ (notSky, 0);
    }
}
