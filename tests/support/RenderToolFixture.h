#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// The renderer's test programs run the tool as a user runs it, on small files they write.

inline const juce::File bundle { MORVANE_TEST_BUNDLE };
inline const juce::File tool { MORVANE_RENDER_TOOL };

inline constexpr int toolTimeoutMs = 120000;

struct ToolRun
{
    int exitCode = -1;
    juce::String out, err;
};

struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitDepth = 0;
    bool isFloat = false;
    juce::String formatName;
};

using ParameterTexts = std::vector<std::pair<juce::String, juce::String>>;

inline std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
{
    if (extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();

    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();

    return std::make_unique<juce::WavAudioFormat>();
}

/** Two tones and a short burst, different on each channel, so that every stage of the
    chain has something to change. */
inline juce::AudioBuffer<float> makeSignal (int numChannels, double sampleRate, double seconds)
{
    juce::AudioBuffer<float> signal (numChannels, (int) (sampleRate * seconds));
    juce::Random random (7);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const auto time = i / sampleRate;
            const auto burst = i < 200 ? 0.3 * (random.nextDouble() - 0.5) : 0.0;
            const auto value = 0.2 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * channel) * time)
                               + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 2500.0 * time) + burst;
            signal.setSample (channel, i, (float) value);
        }
    }

    return signal;
}

inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate, int bitDepth,
                        const juce::StringPairArray& metadata = {})
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    const std::unique_ptr<juce::AudioFormatWriter> writer (formatFor (file.getFileExtension())
                                                               ->createWriterFor (stream.get(), sampleRate, (unsigned int) signal.getNumChannels(), bitDepth, metadata, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
}

inline AudioFile readAudio (const juce::File& file)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    // From the contents, as the manager reads files only by their extension.
    const std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file.createInputStream()));
    AudioFile audio;

    if (reader == nullptr)
        return audio;

    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bitDepth = (int) reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    audio.formatName = reader->getFormatName();
    return audio;
}

/** Runs morvane-render in a folder of its own, as a user runs it. */
/** Every file in a folder, hidden ones too, with its contents. */
inline std::map<juce::String, juce::MemoryBlock> folderContents (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock contents;
        struct stat status = {};

        // Only a regular file's contents: reading a FIFO would wait for a writer.
        if (::stat (entry.getFile().getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode))
            entry.getFile().loadFileAsData (contents);

        files[entry.getFile().getRelativePathFrom (folder)] = contents;
    }

    return files;
}

/** A silent 16-bit stereo WAV file of nearly 4 GiB, hours long, whose audio is a hole in
    the file: it takes no room, and a render of it at any speed is still running when a test
    stops it. */
inline bool writeEndlessInput (const juce::File& file, double sampleRate)
{
    constexpr std::uint32_t dataBytes = 0xffff0000u;
    const auto rate = (std::uint32_t) sampleRate;
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) (dataBytes + 36));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1);
    header.writeShort (2);
    header.writeInt ((int) rate);
    header.writeInt ((int) (rate * 4));
    header.writeShort (4);
    header.writeShort (16);
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);

    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto written = descriptor >= 0 && ::write (descriptor, header.getData(), header.getDataSize()) == (ssize_t) header.getDataSize()
                         && ::ftruncate (descriptor, (off_t) header.getDataSize() + (off_t) dataBytes) == 0;

    if (descriptor >= 0)
        ::close (descriptor);

    return written;
}

/** True once the process holds a file open in the folder: an output being written, named
    or not. */
inline bool isWritingIn (pid_t pid, const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/fd"), false, "*",
                                                            juce::File::findFilesAndDirectories))
        if (entry.getFile().getLinkedTarget().getFullPathName().startsWith (folder.getFullPathName() + "/"))
            return true;

    return false;
}

class RenderToolFixture : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File work = juce::File::createTempFile ("morvane-render-tests");
    const juce::File errors = juce::File::createTempFile ("stderr");

    void SetUp() override
    {
        ASSERT_TRUE (tool.existsAsFile()) << tool.getFullPathName();
        ASSERT_TRUE (work.createDirectory());
    }

    void TearDown() override
    {
        work.deleteRecursively();
        errors.deleteFile();
    }

    ToolRun run (const juce::StringArray& arguments)
    {
        // Through a shell only to keep stderr apart from stdout.
        juce::StringArray command { "/bin/sh", "-c", "cd '" + work.getFullPathName() + "' && exec \"$0\" \"$@\" 2>'" + errors.getFullPathName() + "'",
                                    tool.getFullPathName() };
        command.addArray (arguments);

        juce::ChildProcess process;
        ToolRun result;

        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return result;

        result.out = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (toolTimeoutMs));
        result.exitCode = (int) process.getExitCode();
        result.err = errors.loadFileAsString();
        return result;
    }

    /** Waits until the started tool is caught writing in the folder, with whatever else the
        test waits for. A tool that ends first, or is not caught within a minute, is ended and
        the wait fails: no render of an endless input outlives the test. */
    bool waitUntilWriting (
        pid_t pid, const juce::File& folder, const std::function<bool()>& alsoReady = [] { return true; })
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        int status = 0;

        while (! (isWritingIn (pid, folder) && alsoReady()))
        {
            if (::waitpid (pid, &status, WNOHANG) != 0)
            {
                ADD_FAILURE() << "the tool ended before it was caught writing: " << errors.loadFileAsString();
                return false;
            }

            if (juce::Time::getMillisecondCounter() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                ADD_FAILURE() << "the tool was not caught writing within a minute";
                return false;
            }

            juce::Thread::sleep (2);
        }

        return true;
    }

    /** Starts the tool without waiting for it, stdout dropped and stderr kept. */
    pid_t start (const juce::StringArray& arguments)
    {
        std::vector<std::string> strings { tool.getFullPathName().toStdString() };

        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());

        std::vector<char*> argv;

        for (auto& string : strings)
            argv.push_back (string.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errors.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np (&actions, work.getFullPathName().toRawUTF8());

        pid_t pid = -1;
        const auto started = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        return started == 0 ? pid : -1;
    }

    juce::File writeInput (const juce::String& name, int numChannels, double sampleRate, int bitDepth, double seconds = 0.1)
    {
        const auto file = work.getChildFile (name);
        writeAudio (file, makeSignal (numChannels, sampleRate, seconds), sampleRate, bitDepth);
        return file;
    }
};
