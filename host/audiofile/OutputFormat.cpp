/*
 * Checks a requested bit depth against what the written type can hold, and decides dithering from
 * the depth and the Dither choice.
 */
#include "OutputFormat.h"

juce::Result OutputFormat::checkBitDepth (const AudioFileType& writtenType) const
{
    const auto depths = writtenType.getWritableBitDepths();

    // An unset depth passes, since the output then follows the source. Depths below 16 are left
    // out of the message's list.
    if (! bitDepth || depths.contains (*bitDepth))
        return juce::Result::ok();

    juce::StringArray texts;

    for (const auto depth : depths)
        if (depth >= 16)
            texts.add (juce::String (depth));

    return juce::Result::fail ("--bits " + juce::String (*bitDepth) + ": " + writtenType.getName() + " output takes "
                               + texts.joinIntoString (" or ") + " bits");
}

bool OutputFormat::dithers (int writtenBitDepth) const noexcept
{
    // Floating-point output keeps every value, so it is never dithered.
    return writtenBitDepth != 32 && (dither == Dither::tpdf || (dither == Dither::automatic && writtenBitDepth < 24));
}
