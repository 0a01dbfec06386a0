#pragma once

#include <juce_core/juce_core.h>

/** A preset in the VST3 preset format (.vstpreset): a header with the plug-in's class ID,
    a "Comp" chunk holding the state the plug-in saves, an "Info" chunk with its name and
    description, and the list of chunks. Hosts list these files from the preset folders. */
struct PresetFile
{
    /** The class ID of the VST3 plug-in, as the preset's header writes it. */
    static constexpr const char* classId = "ABCDEF019182FAEB546573734D72766E";

    static constexpr const char* extension = ".vstpreset";

    /** A preset is a few kilobytes; anything near this is no preset. */
    static constexpr size_t largestFile = 1024 * 1024;

    juce::MemoryBlock state;
    juce::String name, description;

    /** The file's bytes. */
    juce::MemoryBlock toBytes() const;

    /** Reads the bytes of a preset of this plug-in; fails with why they are not one. The
        state inside is only located here: whoever restores it checks it. */
    static juce::Result parse (const void* data, size_t size, PresetFile& preset);

    /** Reads a file as parse() reads bytes; fails with one line that starts with the file's name.
        A file without a name in it is named after the file. */
    static juce::Result read (const juce::File& file, PresetFile& preset);

    /** Writes the file whole or not at all (a temporary file, then a rename). */
    juce::Result write (const juce::File& file) const;
};

/** Where the presets of this plug-in are: the user's folder, where new ones are saved, and
    the shared folders the package and the system put theirs in. */
struct PresetFolders
{
    static constexpr const char* company = "Tessivo";
    static constexpr const char* plugin = "Morvane Analog Console";

    /** $HOME/.vst3/presets/Tessivo/Morvane Analog Console */
    static juce::File user();

    /** The user's folder first, then /usr/share/... and /usr/local/share/... */
    static juce::Array<juce::File> all();

    /** A preset found in one of the folders. */
    struct Entry
    {
        juce::String name, description;
        juce::File file;
        bool isUsers = false;
    };

    /** The presets in the folders, the first of which is the user's, sorted by name; a name
        in an earlier folder hides the same name in a later one. Files that are no preset of
        this plug-in are left out. */
    static std::vector<Entry> list (const juce::Array<juce::File>& folders = all());

    /** The file a preset name stands for in the folders, the user's first; nothing when none has it. */
    static juce::File find (const juce::String& name, const juce::Array<juce::File>& folders = all());

    /** True when the name can be a file name as it stands: not empty, no path separators,
        no control characters, no leading dot, at most 100 characters. */
    static bool isUsableName (const juce::String& name);
};
