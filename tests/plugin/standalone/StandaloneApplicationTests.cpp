#include "RenderToolFixture.h"
#include <jack/jack.h>

#include <csignal>

// The Standalone in a JACK graph, as a studio runs it: a server with the dummy driver, the
// Standalone started as a user starts it, and a client of the test playing through it.
namespace
{
const juce::File standalone { MORVANE_STANDALONE };
constexpr auto standaloneClient = "Morvane Analog Console";
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

/** A program started for the test and stopped when the test ends, however it ends. */
class ChildProgram
{
public:
    ChildProgram (const juce::StringArray& arguments, const std::vector<std::string>& environment)
    {
        std::vector<std::string> strings;

        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());

        std::vector<char*> argv, envp;

        for (auto& string : strings)
            argv.push_back (string.data());

        argv.push_back (nullptr);
        auto environmentCopy = environment;

        for (auto& variable : environmentCopy)
            envp.push_back (variable.data());

        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~ChildProgram()
    {
        if (pid <= 0)
            return;

        ::kill (pid, SIGTERM);

        for (int i = 0; i < 100; ++i)
        {
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
                return;

            juce::Thread::sleep (50);
        }

        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    bool isRunning() const { return pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == 0; }

private:
    pid_t pid = -1;
};

/** Our environment with some variables replaced. */
std::vector<std::string> environmentWith (const std::map<std::string, std::string>& replaced)
{
    std::vector<std::string> variables;

    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string text { *variable };

        if (replaced.count (text.substr (0, text.find ('='))) == 0)
            variables.push_back (text);
    }

    for (const auto& [name, value] : replaced)
        variables.push_back (name + "=" + value);

    return variables;
}

template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

juce::String portName (const char* direction, int channel)
{
    return juce::String (standaloneClient) + ":" + direction + juce::String (channel + 1);
}

/** Plays a signal into the Standalone over and over and records what comes back, in
    JACK's process callback; the buffers are made beforehand. */
class RoundTripClient
{
public:
    RoundTripClient (const juce::AudioBuffer<float>& signalToPlay, int framesToRecord)
        : signal (signalToPlay), recording (numChannels, framesToRecord)
    {
        recording.clear();
    }

    ~RoundTripClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool open()
    {
        client = jack_client_open ("morvane-test", JackNoStartServer, nullptr);
        return client != nullptr;
    }

    std::vector<std::string> standalonePorts() const
    {
        std::vector<std::string> names;

        if (const auto** ports = jack_get_ports (client, "^Morvane Analog Console:", JACK_DEFAULT_AUDIO_TYPE, 0))
        {
            for (auto** port = ports; *port != nullptr; ++port)
                names.emplace_back (*port);

            jack_free (ports);
        }

        return names;
    }

    /** The test's outputs into the Standalone's inputs, and its outputs back. */
    bool connect()
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            outputs[channel] = jack_port_register (client, ("out_" + std::to_string (channel + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            inputs[channel] = jack_port_register (client, ("in_" + std::to_string (channel + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

            if (outputs[channel] == nullptr || inputs[channel] == nullptr)
                return false;
        }

        if (jack_set_process_callback (client, process, this) != 0 || jack_activate (client) != 0)
            return false;

        // Beside the server's silent capture ports, which the Standalone connected itself:
        // changing which of its ports are connected would restart its audio meanwhile.
        for (int channel = 0; channel < numChannels; ++channel)
            if (jack_connect (client, jack_port_name (outputs[channel]), portName ("in_", channel).toRawUTF8()) != 0
                || jack_connect (client, portName ("out_", channel).toRawUTF8(), jack_port_name (inputs[channel])) != 0)
                return false;

        return true;
    }

    /** True once the Standalone has opened its device: it connects its ports to the server's
        own as the last step. */
    bool standaloneIsPlaying() const
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (const auto* direction : { "in_", "out_" })
                if (jack_port_connected (jack_port_by_name (client, portName (direction, channel).toRawUTF8())) == 0)
                    return false;

        return true;
    }

    bool isConnected() const
    {
        for (int channel = 0; channel < numChannels; ++channel)
            if (! jack_port_connected_to (outputs[channel], portName ("in_", channel).toRawUTF8())
                || ! jack_port_connected_to (inputs[channel], portName ("out_", channel).toRawUTF8()))
                return false;

        return true;
    }

    void start() { playing.store (true); }
    bool isDone() const { return recordedFrames.load() == recording.getNumSamples(); }

    const juce::AudioBuffer<float>& getRecording() const { return recording; }

private:
    static int process (jack_nframes_t numFrames, void* self)
    {
        static_cast<RoundTripClient*> (self)->process ((int) numFrames);
        return 0;
    }

    void process (int numFrames)
    {
        const auto started = playing.load();

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (outputs[channel], (jack_nframes_t) numFrames));
            const auto* in = static_cast<const float*> (jack_port_get_buffer (inputs[channel], (jack_nframes_t) numFrames));

            for (int i = 0; i < numFrames; ++i)
            {
                const auto frame = position + i;
                out[i] = started ? signal.getSample (channel, frame % signal.getNumSamples()) : 0.0f;

                if (started && frame < recording.getNumSamples())
                    recording.setSample (channel, frame, in[i]);
            }
        }

        if (started)
        {
            position = std::min (position + numFrames, recording.getNumSamples());
            recordedFrames.store (position);
        }
    }

    const juce::AudioBuffer<float>& signal;
    juce::AudioBuffer<float> recording;
    jack_client_t* client = nullptr;
    jack_port_t* outputs[numChannels] {};
    jack_port_t* inputs[numChannels] {};
    std::atomic<bool> playing { false };
    std::atomic<int> recordedFrames { 0 };
    int position = 0;
};

/** Where in the recording, from the given frame on, the reference agrees best. */
int offsetOf (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& recording, int firstFrame)
{
    const auto length = reference.getNumSamples();
    auto bestLag = firstFrame;
    auto bestError = std::numeric_limits<double>::max();

    for (int lag = firstFrame; lag + length <= recording.getNumSamples(); ++lag)
    {
        double error = 0.0;

        for (int i = 0; i < length && error < bestError; ++i)
            error += std::abs (recording.getSample (0, lag + i) - reference.getSample (0, i));

        if (error < bestError)
        {
            bestError = error;
            bestLag = lag;
        }
    }

    return bestLag;
}
}

class JackTest : public RenderToolFixture
{
protected:
    const juce::String serverName = "morvane-test-" + juce::String (::getpid());
    const juce::File home = work.getChildFile ("home");

    void SetUp() override
    {
        RenderToolFixture::SetUp();
        ASSERT_TRUE (standalone.existsAsFile()) << standalone.getFullPathName();
        ::setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);

        // The input unmuted, as a user does in the Standalone's settings; the rest is new.
        ASSERT_TRUE (home.getChildFile (".config").createDirectory());
        ASSERT_TRUE (home.getChildFile (".config/Morvane Analog Console.settings")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<PROPERTIES><VALUE name=\"shouldMuteInput\" val=\"0\"/></PROPERTIES>\n"));
    }

    std::unique_ptr<ChildProgram> startStandalone()
    {
        return std::make_unique<ChildProgram> (juce::StringArray { standalone.getFullPathName() },
                                               environmentWith ({ { "HOME", home.getFullPathName().toStdString() } }));
    }
};

TEST_F (JackTest, StandalonePlaysThroughAJackGraphAsTheRendererRenders)
{
    ChildProgram server ({ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256" }, environmentWith ({}));

    // Silence around the sound, so that each round starts from a settled chain.
    const auto sound = makeSignal (numChannels, sampleRate, 0.5);
    juce::AudioBuffer<float> signal (numChannels, sound.getNumSamples() + 4800 + 14400);
    signal.clear();

    for (int channel = 0; channel < numChannels; ++channel)
        signal.copyFrom (channel, 4800, sound, channel, 0, sound.getNumSamples());

    // The last of three rounds is compared: the Standalone restarts its audio when JACK's
    // graph changes around it, as it may while the test's client joins.
    constexpr auto rounds = 3;
    constexpr auto maximumLag = 8192;
    RoundTripClient client (signal, rounds * signal.getNumSamples() + maximumLag);
    ASSERT_TRUE (waitUntil ([&] { return client.open(); }, 10000)) << "no JACK server came up";

    const auto program = startStandalone();
    ASSERT_TRUE (waitUntil ([&] { return client.standalonePorts().size() == 2 * numChannels || ! program->isRunning(); }, 30000));
    ASSERT_TRUE (program->isRunning());

    auto ports = client.standalonePorts();
    std::sort (ports.begin(), ports.end());
    EXPECT_EQ (ports, (std::vector<std::string> { portName ("in_", 0).toStdString(), portName ("in_", 1).toStdString(),
                                                  portName ("out_", 0).toStdString(), portName ("out_", 1).toStdString() }));

    ASSERT_TRUE (waitUntil ([&] { return client.standaloneIsPlaying(); }, 10000));
    ASSERT_TRUE (client.connect());
    ASSERT_TRUE (waitUntil ([&] { return client.isConnected(); }, 10000));
    client.start();
    ASSERT_TRUE (waitUntil ([&] { return client.isDone(); }, 20000));

    writeAudio (work.getChildFile ("in.wav"), signal, sampleRate, 32);
    const auto result = run ({ "in.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto rendered = readAudio (work.getChildFile ("in-morvane.wav")).samples;
    ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());

    const auto& recording = client.getRecording();
    const auto offset = offsetOf (rendered, recording, (rounds - 1) * signal.getNumSamples());
    auto largestDifference = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            largestDifference = std::max (largestDifference, std::abs (recording.getSample (channel, offset + i) - rendered.getSample (channel, i)));

    EXPECT_GT (rendered.getMagnitude (0, rendered.getNumSamples()), 0.1f);
    // What the earlier rounds leave ringing in the chain stays under about -90 dB (the
    // renderer given the three rounds leaves 1.7e-5 in the last); a setting or a stage that
    // differs is off by orders of magnitude more.
    EXPECT_LT (largestDifference, 1.0e-4f) << "offset " << offset;
}
