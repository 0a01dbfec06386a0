/*
 * Draws the VU needles and peak lamps over the window skin. While the bridge is showing, a 50 Hz
 * timer calls update, which reads new segments from the MeterTap from readPosition on. Each
 * segment steps every needle and can light its lamp. If no segments arrive for over 0.1 s, the
 * needles are stepped toward rest. The deflections are then turned into angles through the
 * layout's scale marks, and only faces whose angle or lamp changed are repainted. A plain click
 * toggles between input and output metering; a popup click goes to onPopupMenu.
 */
#include "MeterBridge.h"
#include "WindowLayout.h"

namespace
{
// A sample at -1 dBFS or above lights the lamp for a second.
const auto peakLevel = juce::Decibels::decibelsToGain (-1.0f);
constexpr double lampSeconds = 1.0;

// A host that stops calling the plug-in leaves the needles to fall as in silence.
constexpr double silenceAfterSeconds = 0.1;

// Past +3 VU the needle goes this far beyond the last mark, to its stop.
constexpr double overTravelDegrees = 4.0;

// The ink the skins print the scale in.
const juce::Colour needleInk { 0xff23313f };

// face holds left, top, right and bottom in window coordinates.
juce::Rectangle<int> faceOf (const WindowLayout::Meter& meter)
{
    return juce::Rectangle<int>::leftTopRightBottom (meter.face[0], meter.face[1], meter.face[2], meter.face[3]);
}

juce::Rectangle<int> legendArea()
{
    const auto& l = WindowLayout::vuLegend;
    return juce::Rectangle<int>::leftTopRightBottom (l[0], l[1], l[2], l[3]);
}
}

// Reading starts at the tap's current count so that earlier segments are not replayed; the needles
// start at rest and the bounds cover every face and the legend.
MeterBridge::MeterBridge (MeterTap& tapIn, MeterSettings& settingsIn)
    : tap (tapIn), settings (settingsIn), readPosition (tapIn.getSegmentCount())
{
    angles.fill (WindowLayout::vuRestAngle);
    setBounds (layoutBounds());
    startTimerHz (50);
}

juce::Rectangle<int> MeterBridge::layoutBounds()
{
    auto area = legendArea();

    for (const auto& meter : WindowLayout::meters)
        area = area.getUnion (faceOf (meter));

    return area;
}

// Between marks the angle is linear in decibels. Readings past the last mark extend the last
// interval, because upper stops at the final index, and the result is clamped overTravelDegrees
// beyond the last mark's angle.
double MeterBridge::angleFor (double deflection)
{
    const auto& marks = WindowLayout::vuMarks;
    const auto& markAngles = WindowLayout::vuAngles;
    const auto lowest = juce::Decibels::decibelsToGain (marks.front());

    // Below the scale the needle swings back to rest in proportion to the deflection.
    if (! (deflection > lowest))
        return juce::jmap (juce::jmax (0.0, deflection), 0.0, lowest, WindowLayout::vuRestAngle, markAngles.front());

    const auto reading = juce::Decibels::gainToDecibels (deflection);
    size_t upper = 1;

    while (upper + 1 < marks.size() && reading > marks[upper])
        ++upper;

    const auto angle = juce::jmap (reading, marks[upper - 1], marks[upper], markAngles[upper - 1], markAngles[upper]);
    return juce::jmin (angle, markAngles.back() + overTravelDegrees);
}

void MeterBridge::timerCallback()
{
    if (isShowing())
        update (juce::Time::getMillisecondCounterHiRes() / 1000.0);
}

void MeterBridge::update (double nowSeconds)
{
    const auto stepSeconds = tap.getSegmentSeconds();

    for (auto& needle : needles)
        needle.setStepSeconds (stepSeconds);

    auto arrived = false;
    readPosition = tap.read (readPosition, [&] (const MeterTap::Segment& segment) {
        step (segment, nowSeconds);
        arrived = true;
    });

    // As in the console page, silence steps cover the time since the last update and are capped at
    // 2000; no silence steps are taken before the first update has set lastUpdate.
    if (arrived)
        lastArrival = nowSeconds;
    else if (lastUpdate >= 0.0 && nowSeconds - lastArrival > silenceAfterSeconds)
        for (auto steps = juce::jmin (2000, juce::roundToInt ((nowSeconds - lastUpdate) / stepSeconds)); --steps >= 0;)
            step ({}, nowSeconds);

    lastUpdate = nowSeconds;

    for (int meter = 0; meter < numMeters; ++meter)
    {
        const auto angle = angleFor (needles[(size_t) meter].getDeflection());
        const auto lit = nowSeconds < lampsLitUntil[(size_t) meter];

        // Only faces whose needle moved more than 0.01 degrees or whose lamp changed are
        // repainted.
        if (std::abs (angle - angles[(size_t) meter]) > 0.01 || lit != lampsLit[(size_t) meter])
        {
            angles[(size_t) meter] = angle;
            lampsLit[(size_t) meter] = lit;
            repaint (faceArea (meter));
        }
    }
}

// A sine whose peak sits at the alignment level reads deflection 1, that is 0 VU. With an
// alignment of -18, the peak is 0.126 and the mean magnitude is 0.080, giving 1.
double MeterBridge::deflectionFor (float meanMagnitude, int alignment)
{
    // A sine's rectified average is 2 / pi of its peak.
    return meanMagnitude / (2.0 / juce::MathConstants<double>::pi * juce::Decibels::decibelsToGain ((double) alignment));
}

void MeterBridge::step (const MeterTap::Segment& segment, double nowSeconds)
{
    const auto alignment = settings.getAlignment();

    for (size_t meter = 0; meter < (size_t) numMeters; ++meter)
    {
        needles[meter].step (deflectionFor (segment.meanMagnitude[meter], alignment));

        // A peak at -1 dBFS or above, or a NaN peak, keeps the lamp lit until one second after
        // this step.
        if (segment.peak[meter] >= peakLevel || std::isnan (segment.peak[meter]))
            lampsLitUntil[meter] = nowSeconds + lampSeconds;
    }
}

juce::Rectangle<int> MeterBridge::faceArea (int meter) const
{
    // Converts layout coordinates into this component's coordinates.
    return faceOf (WindowLayout::meters[(size_t) meter]) - getPosition();
}

void MeterBridge::paint (juce::Graphics& g)
{
    const auto origin = getPosition().toDouble();

    for (int index = 0; index < numMeters; ++index)
    {
        const auto& meter = WindowLayout::meters[(size_t) index];
        const auto face = faceArea (index).toFloat();
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (face.toNearestIntEdges());

        // The skin prints a cap over the pivot: the needle shows from its edge on.
        const auto pivot = juce::Point<double> (meter.pivotX, meter.pivotY) - origin;
        const auto radians = juce::degreesToRadians (angles[(size_t) index]);
        // Angle 0 points straight up, and positive angles turn clockwise.
        const auto direction = juce::Point<double> (std::sin (radians), -std::cos (radians));
        const auto tip = pivot + direction * meter.needleLength;
        // The visible needle starts this far from the pivot: for an upright needle, 5 px above the
        // face's bottom edge.
        const auto base = pivot + direction * (meter.pivotY - meter.face[3] + 5.0);
        g.setColour (needleInk);
        g.drawLine (juce::Line<double> (base, tip).toFloat(), 0.75f);

        const auto lamp = juce::Rectangle<double> (meter.lampDiameter, meter.lampDiameter)
                              .withCentre (juce::Point<double> (meter.lampX, meter.lampY) - origin)
                              .toFloat();

        if (lampsLit[(size_t) index])
        {
            // A lit lamp gets a translucent halo 1.2 px wider before its bright core; an unlit
            // lamp is only a dark disc.
            g.setColour (juce::Colour (0x66ff3b2f));
            g.fillEllipse (lamp.expanded (1.2f));
            g.setColour (juce::Colour (0xffff3b2f));
        }
        else
        {
            g.setColour (juce::Colour (0xff6b2620));
        }

        g.fillEllipse (lamp);
    }

    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.setFont (juce::FontOptions (6.5f, juce::Font::bold));
    g.drawText (settings.showsInput() ? "IN" : "OUT", legendArea() - getPosition(), juce::Justification::centred, false);
}

void MeterBridge::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        if (onPopupMenu != nullptr)
            onPopupMenu (event);

        return;
    }

    // Only the legend names the source, so only it is repainted; the needles follow the new source
    // through later segments.
    settings.showInput (! settings.showsInput());
    repaint (legendArea() - getPosition());
}
