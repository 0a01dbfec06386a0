/*
 * Checks the processor's seven parameters as a host sees them: their order, IDs, names and default
 * texts, their ranges and defaults in plain units, the text and value mapping of the name-list
 * parameters, and the thirty-six channel choices. Each test works on the ProcessorTest fixture's
 * processor through its helpers parameter, plainValue and nameForValue, so these expectations fix
 * what any change to the parameter layout must keep.
 */
#include "ProcessorTest.h"

using ParameterTests = ProcessorTest;

// The table is in host order, so row i must match getParameters()[i], and moving a parameter
// breaks this test.
TEST_F (ParameterTests, SevenParametersInHostOrderWithIdsNamesAndDefaultTexts)
{
    struct Expected
    {
        const char* id;
        const char* name;
        const char* defaultText;
    };
    const Expected expected[] = {
        { "channel", "Channel", "1 | 2" },
        { "drive", "Drive", "0.00" },
        { "type", "Type", "S" },
        { "noise", "Noise", "0.00" },
        { "output", "Output", "0.00" },
        { "oversample", "Oversample", "OFF" },
        { "mix", "Mix", "100.00" },
    };

    const auto& parameters = processor.getParameters();
    // ASSERT rather than EXPECT: the loop indexes seven entries, and a shorter list would be read
    // past its end.
    ASSERT_EQ (parameters.size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        // Only a ranged parameter has an ID and a text for its current value, so any other kind
        // fails here.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        // The name is asked for with room for 100 characters, so no name is cut short.
        EXPECT_EQ (p->getName (100), expected[i].name);
        // Nothing has been changed yet, so the current value's text is the default text; streaming
        // the ID names the parameter in a failure.
        EXPECT_EQ (p->getCurrentValueAsText(), expected[i].defaultText) << expected[i].id;
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getLabel(), "");
    }
}

TEST_F (ParameterTests, RangesStepsAndDefaults)
{
    struct Expected
    {
        const char* id;
        float start, end, interval, defaultValue;
    };
    const Expected expected[] = {
        { "channel", 0.0f, 35.0f, 1.0f, 0.0f },
        { "drive", 0.0f, 12.0f, 0.01f, 0.0f },
        { "type", 0.0f, 4.0f, 1.0f, 0.0f },
        { "noise", 0.0f, 100.0f, 0.01f, 0.0f },
        { "output", -36.0f, 0.0f, 0.01f, 0.0f },
        { "oversample", 0.0f, 4.0f, 1.0f, 0.0f },
        { "mix", 0.0f, 100.0f, 0.01f, 100.0f },
    };

    // For each parameter the range must be linear (skew 1, not symmetric), and the default must
    // come back both from the normalised default and from plainValue.
    for (const auto& e : expected)
    {
        auto& p = parameter (e.id);
        const auto& range = p.getNormalisableRange();
        EXPECT_EQ (range.start, e.start) << e.id;
        EXPECT_EQ (range.end, e.end) << e.id;
        // The interval gets a float tolerance, since 0.01 has no exact binary form; the other
        // fields must match exactly.
        EXPECT_FLOAT_EQ (range.interval, e.interval) << e.id;
        EXPECT_EQ (range.skew, 1.0f) << e.id;
        EXPECT_FALSE (range.symmetricSkew) << e.id;
        // getDefaultValue is normalised to 0 to 1, and converting it back gives the plain default,
        // 100 for mix.
        EXPECT_EQ (p.convertFrom0to1 (p.getDefaultValue()), e.defaultValue) << e.id;
        EXPECT_EQ (plainValue (e.id), e.defaultValue) << e.id;
    }

    // Type and oversample are float parameters: no step count reaches the host.
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&parameter (typeID)), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&parameter (oversampleID)), nullptr);
    // Channel, unlike those two, is a choice parameter.
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&parameter (channelID)), nullptr);
}

TEST_F (ParameterTests, NameListTextsForTypeAndOversample)
{
    auto& type = parameter (typeID);
    auto& oversample = parameter (oversampleID);

    struct ValueCase
    {
        float value;
        const char* text;
    };
    // nameForValue keeps the whole part of the value: 2.7 gives index 2, "A". The values 5 and -1
    // lie outside the five names and give an empty text.
    for (const auto& c : { ValueCase { 0.0f, "S" }, ValueCase { 1.0f, "N" }, ValueCase { 2.7f, "A" },
                           ValueCase { 3.0f, "W" }, ValueCase { 4.0f, "T" }, ValueCase { 5.0f, "" },
                           ValueCase { -1.0f, "" } })
        EXPECT_EQ (nameForValue (typeNames, c.value), c.text) << c.value;

    struct TextCase
    {
        juce::RangedAudioParameter* parameter;
        const char* text;
        float value;
    };
    // The lookup is case-sensitive, and text it does not know reads as 0: "w", "16X" and the empty
    // text all give 0.
    for (const auto& c : { TextCase { &type, "W", 3.0f }, TextCase { &type, "w", 0.0f }, TextCase { &type, "T", 4.0f },
                           TextCase { &type, "", 0.0f }, TextCase { &oversample, "16x", 4.0f },
                           TextCase { &oversample, "16X", 0.0f }, TextCase { &oversample, "2x", 1.0f } })
        EXPECT_EQ (c.parameter->convertFrom0to1 (c.parameter->getValueForText (c.text)), c.value) << c.text;

    // Asked for at most two characters, the text still comes back whole as "16x".
    EXPECT_EQ (oversample.getText (oversample.convertTo0to1 (4.0f), 2), "16x");
}

TEST_F (ParameterTests, ChannelChoicesKeepTheTrailingBlankOfPairTen)
{
    auto& channel = parameter (channelID);
    const auto texts = channel.getAllValueStrings();

    ASSERT_EQ (texts.size(), 36);
    EXPECT_EQ (texts[0], "1 | 2");
    // Entry 9 alone ends in a blank, which is why the loop below skips it.
    EXPECT_EQ (texts[9], "19 | 20 ");
    EXPECT_EQ (texts[35], "71 | 72");

    for (int k = 0; k < 36; ++k)
    {
        if (k != 9)
        {
            // Entry k names channels 2k+1 and 2k+2; for example, k = 35 gives "71 | 72".
            EXPECT_EQ (texts[k], juce::String (2 * k + 1) + " | " + juce::String (2 * k + 2));
        }
    }

    // Only the exact text with its blank finds index 9; without the blank, the lookup falls back
    // to 0, the first pair.
    EXPECT_EQ (channel.convertFrom0to1 (channel.getValueForText ("19 | 20 ")), 9.0f);
    EXPECT_EQ (channel.convertFrom0to1 (channel.getValueForText ("19 | 20")), 0.0f);
}
