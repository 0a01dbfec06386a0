#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "MeterSettings.h"
#include "MeterTap.h"
#include "VuNeedle.h"

/** The desk's two VU meters, live over the faces the skin prints: a needle and a peak
    lamp on each, and a legend naming what they show. A click switches them between the
    output and the input. The needles move only while the window shows, and only the
    faces that changed are repainted.
*/
class MeterBridge : public juce::Component,
                    private juce::Timer
{
public:
    MeterBridge (MeterTap& tap, MeterSettings& settings);

    /** The right-click on the meters, which belongs to the window's own menu. */
    std::function<void (const juce::MouseEvent&)> onPopupMenu;

    /** Where it sits in the window's layout. */
    static juce::Rectangle<int> layoutBounds();

    /** Takes what the audio thread published since the last call and moves the needles;
        nowSeconds is a steady clock, for the lamps and for a host that stops processing. */
    void update (double nowSeconds);

    /** A needle's angle in degrees from upright, clockwise; meter 0 is the left. */
    double getNeedleAngle (int meter) const { return angles[(size_t) meter]; }
    bool isLampLit (int meter) const { return lampsLit[(size_t) meter]; }

    /** The deflection a rectified average drives the needle to: a sine at the alignment
        level (dBFS) gives 1, which reads 0 VU. */
    static double deflectionFor (float meanMagnitude, int alignment);

    /** The angle the printed scale gives a deflection (1 reads 0 VU). */
    static double angleFor (double deflection);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    static constexpr int numMeters = MeterTap::numChannels;

    void timerCallback() override;
    void step (const MeterTap::Segment& segment, double nowSeconds);
    juce::Rectangle<int> faceArea (int meter) const;

    MeterTap& tap;
    MeterSettings& settings;
    std::uint64_t readPosition;
    std::array<VuNeedle, numMeters> needles;
    std::array<double, numMeters> angles;
    std::array<double, numMeters> lampsLitUntil {};
    std::array<bool, numMeters> lampsLit {};
    double lastUpdate = -1.0, lastArrival = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBridge)
};
