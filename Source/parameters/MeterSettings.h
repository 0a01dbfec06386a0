#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>

/** What this instance's VU meters show: the output (after mix and output level) or the
    input (before drive), and the sine level in dBFS that reads 0 VU. They belong to the
    instance, not to its group, and a state keeps them only when they are not the
    defaults, so that a state with the defaults stays what it always was.
*/
class MeterSettings
{
public:
    static constexpr std::array<int, 4> alignments { -24, -20, -18, -14 };
    static constexpr int defaultAlignment = -18;
    static constexpr const char* sourceAttribute = "meterSource";
    static constexpr const char* alignmentAttribute = "meterAlignment";
    static constexpr const char* inputSource = "input";

    bool showsInput() const noexcept { return input.load(); }
    void showInput (bool shouldShowInput) noexcept { input.store (shouldShowInput); }

    int getAlignment() const noexcept { return alignment.load(); }

    /** Takes one of the alignments; anything else leaves it as it is. */
    void setAlignment (int dBFS) noexcept
    {
        if (std::find (alignments.begin(), alignments.end(), dBFS) != alignments.end())
            alignment.store (dBFS);
    }

    /** Adds the attributes that differ from the defaults to a state's root. */
    void writeTo (juce::XmlElement& root) const
    {
        if (showsInput())
            root.setAttribute (sourceAttribute, inputSource);

        if (getAlignment() != defaultAlignment)
            root.setAttribute (alignmentAttribute, getAlignment());
    }

    /** As a state's attributes say; missing or unknown values mean the defaults. */
    void restore (const juce::String& source, const juce::String& alignmentText)
    {
        showInput (source == inputSource);
        alignment.store (defaultAlignment);

        for (const auto choice : alignments)
            if (alignmentText == juce::String (choice))
                alignment.store (choice);
    }

private:
    std::atomic<bool> input { false };
    std::atomic<int> alignment { defaultAlignment };
};
