/*
 * Checks that StateFile::check takes a saved state apart layer by layer and refuses each kind of
 * bad input with its own message. Every case goes through the same check call with the plug-in's
 * tag. A case with a null refusal must pass, and any other case must fail with exactly that
 * message.
 */
#include "BundleState.h"
#include "StateFile.h"

#include <gtest/gtest.h>

namespace
{
/** A saved state as the tool writes it, around the plug-in's own part. */
juce::MemoryBlock hostState (const juce::MemoryBlock& pluginState)
{
    // Puts the plug-in's bytes as base64 inside the IComponent element, then wraps the whole XML
    // in pluginBlob, the same wrapper the plug-in's own part gets.
    return pluginBlob ("<VST3PluginState><IComponent>" + pluginState.toBase64Encoding() + "</IComponent></VST3PluginState>");
}
}

TEST (StateFileTests, EachLayerIsCheckedAndRefusedInItsOwnWords)
{
    const auto own = pluginBlob ("<PARAMETERS/>");
    // Keeps only the first 13 bytes of the plug-in's own blob, so its header still promises more
    // than is there; the expected message reports 13 against the 22 the header promises.
    const juce::MemoryBlock ownCutShort (own.getData(), 13);
    const juce::String text ("gain=3\n");

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* pluginTag;
        const char* refusal;
    } cases[] {
        { "text", { text.toRawUTF8(), text.getNumBytesAsUTF8() }, "PARAMETERS", "not a saved state" },
        { "a header without text", pluginBlob ({}), "PARAMETERS", "not a saved state (no text)" },
        { "no component", pluginBlob ("<VST3PluginState/>"), "PARAMETERS", "not a saved state of a VST3 plug-in" },
        { "a component that is no base64", pluginBlob ("<VST3PluginState><IComponent>-1</IComponent></VST3PluginState>"), "PARAMETERS",
          "damaged: its IComponent part is not the base64 text a save writes" },
        { "the plug-in's part cut short", hostState (ownCutShort), "PARAMETERS",
          "damaged: the plug-in's state inside is truncated (13 bytes; its header promises 22)" },
        { "another plug-in's state", hostState (pluginBlob ("<OTHER/>")), "PARAMETERS",
          "a state of another plug-in (its state is <OTHER>, this plug-in's <PARAMETERS>)" },
        { "this plug-in's state", hostState (own), "PARAMETERS", nullptr },
        { "any plug-in's state, when none is asked for", hostState (pluginBlob ("<OTHER/>")), "", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto result = StateFile::check (c.bytes.getData(), c.bytes.getSize(), c.pluginTag);

        // A null refusal marks a case that must pass; the error message is printed only to explain
        // a failure.
        if (c.refusal == nullptr)
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
        else
            EXPECT_EQ (result.getErrorMessage(), juce::String (c.refusal)) << c.what;
    }
}
