#include "SessionFile.h"
#include "StateFile.h"

// Arbitrary bytes as the renderer's --state file or session file: the first byte chooses
// which (even: a state, odd: a session), the rest is the file. Checking and reading them
// must neither crash, hang nor touch memory it does not own, however deep they nest.
namespace
{
/** A folder holding one empty track, so that a session naming "t.wav" reads to its end. */
class TrackFolder
{
public:
    TrackFolder()
    {
        folder.createDirectory();
        folder.getChildFile ("t.wav").create();
    }

    ~TrackFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::createTempFile ("session-fuzzer");
};

// What the plug-in's own saves have at the root of its state.
const juce::String pluginTag ("PARAMETERS");
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const TrackFolder tracks;

    if (size == 0)
        return 0;

    if (data[0] % 2 == 0)
    {
        StateFile::check (data + 1, size - 1, pluginTag);
        return 0;
    }

    Session session;

    if (SessionFile::parse (data + 1, size - 1, tracks.folder, session).wasOk() && session.tracks.empty())
        std::abort();

    return 0;
}
